#pragma once
// The console face's output: UTF-8 lines ending with a line feed, on standard output, and on
// standard error for error and warning lines.

#include <string>
#include <string_view>

namespace quarlin::platform {

// The line as a terminal may show it: a control character (from a file name, say) could move
// the cursor, retitle the terminal or fake a line, so each one is written out instead: ESC as
// "\e", line feed "\n", carriage return "\r", tab "\t", any other C0 or C1 control and DEL as
// "\xHH" (a C1 control by both of its UTF-8 bytes). Every other byte is kept.
std::string PrintableLine(std::string_view text);

// Writes one line (made printable) and flushes, so lines from the worker thread and the main
// thread never mix.
void WriteLine(std::string_view text);
// The same on standard error, for "Error: ...", "[ERROR] ..." and "Warning: ..." lines.
void WriteErrorLine(std::string_view text);
// Sets the terminal title, only when standard output is a terminal.
void SetConsoleTitle(std::string_view title);
// Waits for one key in raw mode; returns at once when standard input is not a terminal.
void WaitForKey();

}  // namespace quarlin::platform
