#pragma once
// Opening documents, web pages and mail links with the user's preferred program, outside the
// desktop window (which uses its toolkit's own way).

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

namespace quarlin::platform {

// Starts a program found on PATH with this argument vector (arguments[0] is the program),
// never through a shell, with the standard descriptors inherited. The process id, or nullopt
// when it could not be started. The caller waits for it.
std::optional<pid_t> SpawnProgram(const std::vector<std::string>& arguments);

// Hands a path or URL to xdg-open and returns at once; the child is reaped in the background.
// False when the target is empty or xdg-open could not be started. Failures of the opener
// itself are not reported (the shell open is silent by design).
bool ShellOpen(const std::string& target);

}  // namespace quarlin::platform
