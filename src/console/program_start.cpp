#include "console/program_start.h"

#include <cstdio>

#include "settings/identity.h"

namespace quarlin::console {

int ProgramStart(int argc, char** argv) {
  (void)argc;
  (void)argv;
  std::puts(settings::VersionText().c_str());
  return 0;
}

}  // namespace quarlin::console
