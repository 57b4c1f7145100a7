#pragma once
// The keyword vocabularies that name the small codes of list-valued settings.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quarlin::settings::keywords {

// Selectors, in the numbering the option and echo tables use.
enum Vocabulary : int {
  kDdsLoad = 0,
  kRawLoad = 1,
  kFrameLoading = 2,
  kToneMapping = 3,
  kCompression = 4,
  kColorTable = 5,
  kColorMode = 6,
  kChroma = 7,
  kJpegSave = 8,
  kRotationType = 9,
  kSizeUnit = 10,
  kResizeType = 11,
  kResizeAlgorithm = 12,
  kDither = 13,
  kFrameType = 14,      // names only
  kWatermarkType = 15,  // names only
  kFontStyle = 16,
  kFontEffect = 17,
  kAlignment = 18,
  kBoundary = 19,
  kPosition = 20,
  kSizeMode = 21,
  kTimestamp = 22,
  kIccHandling = 23,
  kMetadata = 24,
};
inline constexpr int kVocabularyCount = 25;

// The code of the keyword equal to the upper-cased text, or 0; no blanks are removed.
int ParseKeyword(int selector, std::string_view text);
// The lower-case keyword of a code, or "". For kCompression `outputFormat` picks the
// format's own row (bmp, exr, png, tga, tiff).
std::string KeywordName(int selector, int code, std::string_view outputFormat = {});
// The lower-case words an option of the vocabulary accepts, in table order, each once.
std::vector<std::string> KeywordList(int selector);

}  // namespace quarlin::settings::keywords
