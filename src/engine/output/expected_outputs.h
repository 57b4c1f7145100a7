#pragma once
// The files an input would be written to, told before it is converted: how a batch run again
// after an interruption knows which inputs are done.

#include <optional>
#include <string>
#include <vector>

#include "engine/page_context.h"

namespace quarlin::settings {
struct Settings;
}

namespace quarlin::engine {

struct ExpectedOutput {
  int page = 0;  // 1-based
  std::string path;
};

// The output path of each selected page, for the file of `file.inputPath` as the run's mask
// and frame selection name them. None when a name depends on what only the conversion tells
// (the page's size or depth, the random number, the file counter) or the file cannot be read.
std::optional<std::vector<ExpectedOutput>> ExpectedOutputs(const RunContext& run,
                                                           const FileContext& file);

// Whether the name of a page rests on a token only the conversion can fill.
bool MaskNeedsConversion(const settings::Settings& s);

}  // namespace quarlin::engine
