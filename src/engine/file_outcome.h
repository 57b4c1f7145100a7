#pragma once
// What became of one input file and each of its pages: what a batch reports and counts.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quarlin::engine {

enum class Outcome : std::uint8_t { kConverted, kFailed, kSkipped };

// "converted", "failed", "skipped".
std::string_view OutcomeName(Outcome outcome);

struct PageOutcome {
  std::optional<int> page;  // 1-based; none for a file none of whose pages could be told
  std::string output;       // the file written, or the one that would have been
  Outcome outcome = Outcome::kFailed;
  std::string reason;  // why it was not converted
  int width = 0;       // of the picture written
  int height = 0;
  std::uint64_t bytes = 0;  // of the file written
  std::int64_t ms = 0;      // from taking the page to its save
  int outputBitDepth = 0;   // what the next page's "%bpp%" shows before its own depth is known
};

struct FileOutcome {
  std::string input;
  Outcome outcome = Outcome::kFailed;
  std::string reason;  // for a file not converted: the first reason met
  std::vector<PageOutcome> pages;
};

}  // namespace quarlin::engine
