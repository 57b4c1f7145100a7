#pragma once
// The console face's output: UTF-8 lines ending with a line feed, on standard output, and on
// standard error for error and warning lines.

#include <string>
#include <string_view>
#include <vector>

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

// While an object lives, the lines its thread writes are kept instead of written, so work done
// side by side can print its lines in the order a one-at-a-time run would. Captures do not
// nest: the innermost one on a thread takes the lines.
class LineCapture {
 public:
  struct Line {
    bool error;  // standard error rather than standard output
    std::string text;
  };
  LineCapture();
  ~LineCapture();
  LineCapture(const LineCapture&) = delete;
  LineCapture& operator=(const LineCapture&) = delete;
  // The lines kept so far, handed over and forgotten.
  std::vector<Line> Take();
  void Keep(bool error, std::string_view text) { lines_.push_back({error, std::string(text)}); }

 private:
  std::vector<Line> lines_;
  LineCapture* outer_;
};
// Writes kept lines as they were meant to go.
void WriteLines(const std::vector<LineCapture::Line>& lines);

// A line on standard error that updates in place (a progress line). Every line written
// meanwhile erases it first and draws it again after itself, so the two never mix. Only for a
// terminal: the caller checks IsErrorTerminal(). An empty text removes the line.
void SetStatusLine(std::string_view text);
bool IsErrorTerminal();

// Sets the terminal title, only when standard output is a terminal.
void SetConsoleTitle(std::string_view title);
// Waits for one key in raw mode; returns at once when standard input is not a terminal.
void WaitForKey();

}  // namespace quarlin::platform
