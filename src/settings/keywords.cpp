/*
 * Translates between the words of option texts and the integer codes kept in the settings. One
 * constant table serves three scans: word to code, code to word, and the list of words a selector
 * accepts. A selector says which vocabulary a row belongs to, and the row's use says which scans
 * may see it. Compression is the special case: its words are parsed from one shared list but named
 * from rows tied to an output format. Nothing here changes state, so the functions can be called
 * in any order.
 */
#include "settings/keywords.h"

#include <algorithm>
#include <array>

#include "util/text_util.h"

namespace quarlin::settings::keywords {

namespace {

// How a row takes part in the two lookups.
enum class Use : std::uint8_t {
  // For compression these rows serve parsing and listing only; KeywordName skips them and takes
  // the kFormatName rows instead.
  kParseAndName,  // a word of the option texts, also printed by the echo
  // The frame and watermark types use this. ParseKeyword passes over such rows, so "SOLID" parses
  // to 0 and not to 1, and KeywordList gives an empty list for these selectors.
  kNameOnly,      // printed only: no option text sets these codes
  // Hidden from parsing and listing, so repeating a word such as "NONE" for five formats does not
  // affect either.
  kFormatName,    // the name of a compression code for one output format
};

// One word of one vocabulary. The same word may stand under several selectors with different
// codes: "NONE" is 0 for tone mapping but 2 for metadata.
struct Row {
  int selector;
  Use use;
  std::string_view format;  // for kFormatName rows, else ""
  // Has to be written in upper case, because ParseKeyword raises the user's text and then compares
  // exactly; a lower-case entry would not be found. The results of the other two functions are
  // lowered again.
  std::string_view keyword;
  // For compression this is also the code that formats.cpp turns into save flags: png "ZLIB9" is
  // 3, and index 3 of kPngCompressionFlags is PNG_Z_BEST_COMPRESSION. The two places have to
  // change together.
  int code;
};

// Every vocabulary, in lookup order: the first row with a matching keyword (parse) or code
// (name) wins. The compression words are one list shared by five settings; what a code means
// depends on the output format, so naming a code reads that format's own rows.
// clang-format off
constexpr std::array kRows = {
  Row{kDdsLoad,         Use::kParseAndName, "",     "AUTO",           0},
  Row{kDdsLoad,         Use::kParseAndName, "",     "BGRA",           1},
  Row{kDdsLoad,         Use::kParseAndName, "",     "RGBA",           2},

  Row{kRawLoad,         Use::kParseAndName, "",     "AUTO",           0},
  Row{kRawLoad,         Use::kParseAndName, "",     "8",              1},
  Row{kRawLoad,         Use::kParseAndName, "",     "16",             2},
  Row{kRawLoad,         Use::kParseAndName, "",     "24",             3},
  Row{kRawLoad,         Use::kParseAndName, "",     "48HS",           4},
  Row{kRawLoad,         Use::kParseAndName, "",     "48",             5},

  Row{kFrameLoading,    Use::kParseAndName, "",     "ALL",            0},
  Row{kFrameLoading,    Use::kParseAndName, "",     "FIRST",          1},
  Row{kFrameLoading,    Use::kParseAndName, "",     "MIDDLE",         2},
  Row{kFrameLoading,    Use::kParseAndName, "",     "LAST",           3},
  Row{kFrameLoading,    Use::kParseAndName, "",     "RANDOM",         4},

  Row{kToneMapping,     Use::kParseAndName, "",     "NONE",           0},
  Row{kToneMapping,     Use::kParseAndName, "",     "LINEAR",         1},
  Row{kToneMapping,     Use::kParseAndName, "",     "AL",             2},
  Row{kToneMapping,     Use::kParseAndName, "",     "DRR",            3},
  Row{kToneMapping,     Use::kParseAndName, "",     "GD",             4},

  Row{kCompression,     Use::kParseAndName, "",     "NONE",           0},
  Row{kCompression,     Use::kParseAndName, "",     "RLE",            1},
  Row{kCompression,     Use::kParseAndName, "",     "ZIP",            1},
  Row{kCompression,     Use::kParseAndName, "",     "PIZ",            2},
  Row{kCompression,     Use::kParseAndName, "",     "PXR24",          3},
  Row{kCompression,     Use::kParseAndName, "",     "B44",            4},
  Row{kCompression,     Use::kParseAndName, "",     "ZLIB1",          1},
  Row{kCompression,     Use::kParseAndName, "",     "ZLIB6",          2},
  Row{kCompression,     Use::kParseAndName, "",     "ZLIB9",          3},
  Row{kCompression,     Use::kParseAndName, "",     "CCITTFAX3",      1},
  Row{kCompression,     Use::kParseAndName, "",     "CCITTFAX4",      2},
  Row{kCompression,     Use::kParseAndName, "",     "PACKBITS",       3},
  Row{kCompression,     Use::kParseAndName, "",     "DEFLATE",        4},
  Row{kCompression,     Use::kParseAndName, "",     "ADOBEDEFLATE",   5},
  Row{kCompression,     Use::kParseAndName, "",     "LZW",            6},
  Row{kCompression,     Use::kParseAndName, "",     "JPEG",           7},
  Row{kCompression,     Use::kParseAndName, "",     "LOGLUV",         8},

  Row{kCompression,     Use::kFormatName,   "bmp",  "NONE",           0},
  Row{kCompression,     Use::kFormatName,   "bmp",  "RLE",            1},
  Row{kCompression,     Use::kFormatName,   "tga",  "NONE",           0},
  Row{kCompression,     Use::kFormatName,   "tga",  "RLE",            1},
  Row{kCompression,     Use::kFormatName,   "exr",  "NONE",           0},
  Row{kCompression,     Use::kFormatName,   "exr",  "ZIP",            1},
  Row{kCompression,     Use::kFormatName,   "exr",  "PIZ",            2},
  Row{kCompression,     Use::kFormatName,   "exr",  "PXR24",          3},
  Row{kCompression,     Use::kFormatName,   "exr",  "B44",            4},
  Row{kCompression,     Use::kFormatName,   "png",  "NONE",           0},
  Row{kCompression,     Use::kFormatName,   "png",  "ZLIB1",          1},
  Row{kCompression,     Use::kFormatName,   "png",  "ZLIB6",          2},
  Row{kCompression,     Use::kFormatName,   "png",  "ZLIB9",          3},
  Row{kCompression,     Use::kFormatName,   "tiff", "NONE",           0},
  Row{kCompression,     Use::kFormatName,   "tiff", "CCITTFAX3",      1},
  Row{kCompression,     Use::kFormatName,   "tiff", "CCITTFAX4",      2},
  Row{kCompression,     Use::kFormatName,   "tiff", "PACKBITS",       3},
  Row{kCompression,     Use::kFormatName,   "tiff", "DEFLATE",        4},
  Row{kCompression,     Use::kFormatName,   "tiff", "ADOBEDEFLATE",   5},
  Row{kCompression,     Use::kFormatName,   "tiff", "LZW",            6},
  Row{kCompression,     Use::kFormatName,   "tiff", "JPEG",           7},
  Row{kCompression,     Use::kFormatName,   "tiff", "LOGLUV",         8},

  Row{kColorTable,      Use::kParseAndName, "",     "AUTO",           0},
  Row{kColorTable,      Use::kParseAndName, "",     "EXACT",          1},

  Row{kColorMode,       Use::kParseAndName, "",     "RGB",            0},
  Row{kColorMode,       Use::kParseAndName, "",     "CMYK",           1},
  Row{kColorMode,       Use::kParseAndName, "",     "LAB",            2},

  Row{kChroma,          Use::kParseAndName, "",     "NONE",           0},
  Row{kChroma,          Use::kParseAndName, "",     "LOW",            1},
  Row{kChroma,          Use::kParseAndName, "",     "MEDIUM",         2},
  Row{kChroma,          Use::kParseAndName, "",     "HIGH",           3},

  Row{kJpegSave,        Use::kParseAndName, "",     "STANDARD",       0},
  Row{kJpegSave,        Use::kParseAndName, "",     "SIMPLE",         1},
  Row{kJpegSave,        Use::kParseAndName, "",     "OPTIMIZED",      2},
  Row{kJpegSave,        Use::kParseAndName, "",     "PROGRESSIVE",    3},

  Row{kRotationType,    Use::kParseAndName, "",     "SIMPLE",         0},
  Row{kRotationType,    Use::kParseAndName, "",     "ADVANCED",       1},

  Row{kSizeUnit,        Use::kParseAndName, "",     "PIXELS",         0},
  Row{kSizeUnit,        Use::kParseAndName, "",     "PERCENT",        1},

  Row{kResizeType,      Use::kParseAndName, "",     "ALLIMAGES",      0},
  Row{kResizeType,      Use::kParseAndName, "",     "LARGEIMAGES",    1},

  Row{kResizeAlgorithm, Use::kParseAndName, "",     "BOX",            0},
  Row{kResizeAlgorithm, Use::kParseAndName, "",     "BILINEAR",       1},
  Row{kResizeAlgorithm, Use::kParseAndName, "",     "BSPLINE",        2},
  Row{kResizeAlgorithm, Use::kParseAndName, "",     "BICUBIC",        3},
  Row{kResizeAlgorithm, Use::kParseAndName, "",     "CATMULLROM",     4},
  Row{kResizeAlgorithm, Use::kParseAndName, "",     "LANCZOS",        5},

  Row{kDither,          Use::kParseAndName, "",     "FS",             0},
  Row{kDither,          Use::kParseAndName, "",     "BAYER4",         1},
  Row{kDither,          Use::kParseAndName, "",     "BAYER8",         2},
  Row{kDither,          Use::kParseAndName, "",     "BAYER16",        3},
  Row{kDither,          Use::kParseAndName, "",     "CLUSTER6",       4},
  Row{kDither,          Use::kParseAndName, "",     "CLUSTER8",       5},
  Row{kDither,          Use::kParseAndName, "",     "CLUSTER16",      6},

  Row{kFrameType,       Use::kNameOnly,     "",     "NONE",           0},
  Row{kFrameType,       Use::kNameOnly,     "",     "SOLID",          1},

  Row{kWatermarkType,   Use::kNameOnly,     "",     "NONE",           0},
  Row{kWatermarkType,   Use::kNameOnly,     "",     "TEXT",           1},
  Row{kWatermarkType,   Use::kNameOnly,     "",     "IMAGE",          2},

  Row{kFontStyle,       Use::kParseAndName, "",     "REGULAR",        0},
  Row{kFontStyle,       Use::kParseAndName, "",     "BOLD",           1},
  Row{kFontStyle,       Use::kParseAndName, "",     "ITALIC",         2},
  Row{kFontStyle,       Use::kParseAndName, "",     "BOLDITALIC",     3},

  Row{kFontEffect,      Use::kParseAndName, "",     "NONE",           0},
  Row{kFontEffect,      Use::kParseAndName, "",     "UNDERLINE",      1},
  Row{kFontEffect,      Use::kParseAndName, "",     "STRIKETHROUGHT", 2},

  Row{kAlignment,       Use::kParseAndName, "",     "LEFT",           0},
  Row{kAlignment,       Use::kParseAndName, "",     "CENTER",         1},
  Row{kAlignment,       Use::kParseAndName, "",     "RIGHT",          2},

  Row{kBoundary,        Use::kParseAndName, "",     "IMAGE",          0},
  Row{kBoundary,        Use::kParseAndName, "",     "FRAME",          1},

  Row{kPosition,        Use::kParseAndName, "",     "TOPLEFT",        0},
  Row{kPosition,        Use::kParseAndName, "",     "TOPCENTER",      1},
  Row{kPosition,        Use::kParseAndName, "",     "TOPRIGHT",       2},
  Row{kPosition,        Use::kParseAndName, "",     "MIDDLELEFT",     3},
  Row{kPosition,        Use::kParseAndName, "",     "MIDDLECENTER",   4},
  Row{kPosition,        Use::kParseAndName, "",     "MIDDLERIGHT",    5},
  Row{kPosition,        Use::kParseAndName, "",     "BOTTOMLEFT",     6},
  Row{kPosition,        Use::kParseAndName, "",     "BOTTOMCENTER",   7},
  Row{kPosition,        Use::kParseAndName, "",     "BOTTOMRIGHT",    8},

  Row{kSizeMode,        Use::kParseAndName, "",     "FIXED",          0},

  Row{kTimestamp,       Use::kParseAndName, "",     "CURRENT",        0},
  Row{kTimestamp,       Use::kParseAndName, "",     "ORIGINAL",       1},
  Row{kTimestamp,       Use::kParseAndName, "",     "CUSTOM",         2},

  Row{kIccHandling,     Use::kParseAndName, "",     "KEEP",           0},
  Row{kIccHandling,     Use::kParseAndName, "",     "SRGB",           1},
  Row{kIccHandling,     Use::kParseAndName, "",     "STRIP",          2},

  Row{kMetadata,        Use::kParseAndName, "",     "ALL",            0},
  Row{kMetadata,        Use::kParseAndName, "",     "NOGPS",          1},
  Row{kMetadata,        Use::kParseAndName, "",     "NONE",           2},
};
// clang-format on

}  // namespace

// Matches whole words only, without trimming blanks or accepting abbreviations. Digits are words
// too: for kRawLoad the text "8" gives code 1 and "48" gives code 5, not the numbers themselves.
int ParseKeyword(int selector, std::string_view text) {
  // The keywords are ASCII, so an ASCII upper-casing finds every match a locale-aware one
  // would, and gives the same answer whatever locale the desktop toolkit installed.
  const std::string upper = util::ToUpperAscii(text);
  for (const Row& row : kRows) {
    if (row.selector == selector && row.use == Use::kParseAndName && row.keyword == upper) {
      // Different words may share a code. "RLE", "ZIP", "ZLIB1" and "CCITTFAX3" all return 1, and
      // the output format settles later which method is meant. The word is not checked against a
      // format here, so "LZW" returns 6 even when the target is png.
      return row.code;
    }
  }
  // An unknown word, an empty text and an unknown selector all give 0, which is also the code of
  // the first word in every vocabulary that can be parsed. A misspelt word therefore acts like
  // that first choice, and a caller who must tell the two apart can look the word up in
  // KeywordList.
  return 0;
}

// The reverse of ParseKeyword, with the word in lower case. The output format matters for
// compression alone: code 1 is "rle" for bmp, "zip" for exr, "zlib1" for png and "ccittfax3" for
// tiff. For other selectors the argument is ignored.
std::string KeywordName(int selector, int code, std::string_view outputFormat) {
  // A compression code means something else for every format, so only that format's row can
  // name it; without a known format there is no honest name.
  const bool byFormat = selector == kCompression;
  for (const Row& row : kRows) {
    // Selector and code are compared first because they apply to both kinds of lookup; what
    // remains is to decide whether the row's use allows it to give the name.
    if (row.selector != selector || row.code != code) continue;
    // The format is compared without regard to case, so "TIFF" finds the tiff rows. The other
    // branch admits kNameOnly rows, which is how watermark type 2 gets the name "image" although
    // no option text can set it.
    if (byFormat ? (row.use == Use::kFormatName && util::EqualsIgnoreCase(row.format, outputFormat))
                 : row.use != Use::kFormatName) {
      return util::ToLowerAscii(row.keyword);
    }
  }
  // Reached for a code outside the vocabulary and for compression with a format that has no rows,
  // such as "jpg" or an empty text. The empty result means that there is no name; it is different
  // from "none", which is a real keyword.
  return {};
}

// Gives the words ParseKeyword accepts for the selector, in table order and lower case. For
// compression that is the shared list, so words of all the formats come back together, from "none"
// and "rle" to "logluv", whatever the output format is.
std::vector<std::string> KeywordList(int selector) {
  std::vector<std::string> words;
  for (const Row& row : kRows) {
    // The same test of selector and use as in ParseKeyword; if one changes, the other has to
    // follow, or the list would offer words that do not parse.
    if (row.selector != selector || row.use != Use::kParseAndName) continue;
    std::string word = util::ToLowerAscii(row.keyword);
    // Keeps the first place of a word that two parse rows of a selector share. The order comes
    // from the table, so sorting to drop repeats would lose it; the lists are short enough for a
    // linear search.
    if (std::find(words.begin(), words.end(), word) == words.end()) words.push_back(word);
  }
  return words;
}

}  // namespace quarlin::settings::keywords
