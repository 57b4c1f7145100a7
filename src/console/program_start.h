#pragma once

namespace quarlin::console {

// The process entry: format lists, command line, then the desktop start. Returns the exit
// status.
int ProgramStart(int argc, char** argv);

}  // namespace quarlin::console
