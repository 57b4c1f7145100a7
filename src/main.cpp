#include "console/desktop_program.h"
#include "console/program_start.h"
#include "engine/conversion_child.h"

int main(int argc, char** argv) {
  // The desktop converts each file in a child process of this program.
  if (quarlin::engine::IsConversionChildStart(argc, argv)) {
    return quarlin::engine::RunConversionChild();
  }
  quarlin::console::UseDesktopProgram(argv);
  return quarlin::console::ProgramStart(argc, argv);
}
