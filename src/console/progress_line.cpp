/*
 * Turns a snapshot of batch counters into one line of text. The remaining time is extrapolated
 * from the average time per file so far; it and the elapsed time go through Duration, are joined
 * into one phrase, and that phrase fills the last placeholder of the progress text.
 */
#include "console/progress_line.h"

#include <cmath>

#include "resources/language.h"

namespace quarlin::console {

std::string Duration(std::int64_t ms) {
  // Negative times count as 0 and part seconds are dropped: 3,725,999 ms is 3725 s, shown as
  // "1:02:05".
  const std::int64_t seconds = ms < 0 ? 0 : ms / 1000;
  const std::int64_t hours = seconds / 3600;
  const std::int64_t minutes = seconds / 60 % 60;
  const auto two = [](std::int64_t value) {
    return (value < 10 ? "0" : "") + std::to_string(value);
  };
  const std::string tail = two(seconds % 60);
  if (hours > 0) return std::to_string(hours) + ":" + two(minutes) + ":" + tail;
  return std::to_string(minutes) + ":" + tail;
}

std::string ProgressText(const ProgressState& state) {
  std::string left = resources::LanguageText("Dialog", "Time Unknown");
  // The guard also prevents a division by zero. With 2.5 of 10 files done after 50,000 ms, a file
  // costs 20,000 ms and the other 7.5 give "2:30".
  if (state.filesProgress > 0.0 && state.filesTotal > 0) {
    const double rest = static_cast<double>(state.filesTotal) - state.filesProgress;
    const double perFile = static_cast<double>(state.elapsedMs) / state.filesProgress;
    left = Duration(static_cast<std::int64_t>(std::llround(std::max(0.0, rest) * perFile)));
  }
  const std::string time = resources::ExpandPlaceholders(
      resources::LanguageText("Msg", "Batch time"), Duration(state.elapsedMs), left);
  std::string text = resources::ExpandPlaceholders(
      resources::LanguageText("Msg", "Batch progress"), std::to_string(state.filesDone),
      std::to_string(state.filesTotal), std::to_string(state.pages), time);
  if (!state.current.empty()) {
    const auto slash = state.current.rfind('/');
    text += " - " + (slash == std::string::npos ? state.current : state.current.substr(slash + 1));
  }
  return text;
}

}  // namespace quarlin::console
