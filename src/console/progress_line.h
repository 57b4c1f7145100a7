#pragma once
// The batch's progress line on a terminal: files done of all, pages written, time gone and
// time left, and the file being converted.

#include <cstdint>
#include <string>

namespace quarlin::console {

struct ProgressState {
  std::int32_t filesDone = 0;
  std::int32_t filesTotal = 0;
  std::int32_t pages = 0;
  double filesProgress = 0.0;  // files done plus the done part of those in flight
  std::int64_t elapsedMs = 0;
  std::string current;  // the input path of the file started last
};

// The line's text, from the language table; the time left is "unknown" until some work is
// done. The current file is shown by its name only.
std::string ProgressText(const ProgressState& state);

// "m:ss", or "h:mm:ss" from an hour on.
std::string Duration(std::int64_t ms);

}  // namespace quarlin::console
