#pragma once
// The console program opens no window itself: it links no window toolkit, so a console run
// loads only what converting needs. When a window is asked for (no parameters, a file to
// open, -U, -T), it replaces itself by the desktop program installed beside it, which takes
// the same parameters and decides the same way.

namespace quarlin::console {

// The desktop program's path: "quarlin-desktop" in the folder of the running program.
const char* DesktopProgramName();

// Registers desktop hooks that hand the whole command line to the desktop program, when that
// program is present. `argv` must stay valid for the rest of the run (main's argv does).
// Without the desktop program, the hooks stay empty and the console falls back to its texts.
void UseDesktopProgram(char** argv);

}  // namespace quarlin::console
