/*
 * Runs UseDesktopProgram before ProgramStart, whose result becomes the exit status.
 */
#include "console/desktop_program.h"
#include "console/program_start.h"

int main(int argc, char** argv) {
  quarlin::console::UseDesktopProgram(argv);
  return quarlin::console::ProgramStart(argc, argv);
}
