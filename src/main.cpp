#include "console/desktop_program.h"
#include "console/program_start.h"
#include "engine/conversion_child.h"
#include "engine/preview_child.h"

int main(int argc, char** argv) {
  // The desktop converts each file in a child process of this program.
  if (quarlin::engine::IsConversionChildStart(argc, argv)) {
    return quarlin::engine::RunConversionChild();
  }
  // And renders the pages of its preview in one.
  if (quarlin::engine::IsPreviewChildStart(argc, argv)) {
    return quarlin::engine::RunPreviewChild();
  }
  quarlin::console::UseDesktopProgram(argv);
  return quarlin::console::ProgramStart(argc, argv);
}
