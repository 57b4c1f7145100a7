#pragma once

namespace quarlin::console {

// One console run: checks, debug echo, the worker on its own thread, the outcome lines.
// Returns the exit status: 0 converted, 1 after an "Error: " line, 2 nothing converted.
int ValidateAndRun(bool quiet);

}  // namespace quarlin::console
