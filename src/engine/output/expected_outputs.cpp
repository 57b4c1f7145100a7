/*
 * Works out the output paths of an input by running the naming code on page contexts for which
 * nothing was decoded. It gives no answer when the mask holds a late token or the input shows no
 * pages.
 */
#include "engine/output/expected_outputs.h"

#include <array>
#include <string_view>

#include "engine/decode/loading.h"
#include "engine/output/naming.h"
#include "engine/run_context.h"
#include "settings/settings.h"
#include "util/text_util.h"

namespace quarlin::engine {

// A token counts in any letter case and anywhere in the mask.
bool MaskNeedsConversion(const settings::Settings& s) {
  constexpr std::array<std::string_view, 5> kKnownLate = {"%bpp%", "%width%", "%height%", "%rnd%",
                                                          "%n%"};
  for (const std::string_view token : kKnownLate) {
    if (util::FindIgnoreCase(s.filenameMask, token) != std::string::npos) {
      return true;
    }
  }
  return false;
}

std::optional<std::vector<ExpectedOutput>> ExpectedOutputs(const RunContext& run,
                                                           const FileContext& file) {
  if (MaskNeedsConversion(run.settings)) return std::nullopt;
  // Only the chain of pages is read, no page is decoded.
  InputHandle input = OpenInput(file.inputPath);
  const int pageCount = input.pageCount;
  CloseInput(input);
  if (pageCount <= 0) return std::nullopt;
  const PageSpan span = PageRange(pageCount, run.settings);
  std::vector<ExpectedOutput> outputs;
  // The span is 0-based with its last page included, while PageContext takes 1-based numbers: a
  // span of 0 to 2 gives pages 1, 2 and 3.
  for (int q = span.first; q <= span.last; ++q) {
    const PageContext page(run, file, q + 1, 0);
    std::string path = OutputPath(page);
    // The suffix depends on the pages of the whole file, not on how many are selected.
    if (NeedsFrameSuffix(run.settings, pageCount)) path = WithFrameSuffix(path, page.frameNumber);
    outputs.push_back({page.frameNumber, path});
  }
  return outputs;
}

}  // namespace quarlin::engine
