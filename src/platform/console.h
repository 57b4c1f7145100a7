#pragma once
// The console face's output: standard output, UTF-8 lines ending with a line feed.

#include <string_view>

namespace quarlin::platform {

// Writes one line and flushes, so lines from the worker thread and the main thread never mix.
void WriteLine(std::string_view text);
// Sets the terminal title, only when standard output is a terminal.
void SetConsoleTitle(std::string_view title);
// Waits for one key in raw mode; returns at once when standard input is not a terminal.
void WaitForKey();

}  // namespace quarlin::platform
