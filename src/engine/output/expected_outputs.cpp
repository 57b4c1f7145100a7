#include "engine/output/expected_outputs.h"

#include <array>
#include <string_view>

#include "engine/decode/loading.h"
#include "engine/output/naming.h"
#include "settings/settings.h"
#include "util/text_util.h"

namespace quarlin::engine {

bool MaskNeedsConversion() {
  constexpr std::array<std::string_view, 5> kKnownLate = {"%bpp%", "%width%", "%height%", "%rnd%",
                                                          "%n%"};
  for (const std::string_view token : kKnownLate) {
    if (settings::FindIgnoreCase(settings::g_settings.filenameMask, token) != std::string::npos) {
      return true;
    }
  }
  return false;
}

std::optional<std::vector<std::string>> ExpectedOutputs(const PageContext& file) {
  if (MaskNeedsConversion()) return std::nullopt;
  // Only the chain of pages is read, no page is decoded.
  InputHandle input = OpenInput(file.inputPath);
  const int pageCount = input.pageCount;
  CloseInput(input);
  if (pageCount <= 0) return std::nullopt;
  const PageSpan span = PageRange(pageCount);
  std::vector<std::string> outputs;
  PageContext page = file;
  for (int q = span.first; q <= span.last; ++q) {
    page.frameNumber = q + 1;
    std::string path = OutputPath(page);
    if (NeedsFrameSuffix(pageCount)) path = WithFrameSuffix(path, page.frameNumber);
    outputs.push_back(path);
  }
  return outputs;
}

}  // namespace quarlin::engine
