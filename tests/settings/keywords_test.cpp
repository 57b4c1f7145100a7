/*
 * Checks both directions of the keyword tables: ParseKeyword turns a word into the integer code of
 * a vocabulary, and KeywordName turns a code back into its lower-case word. Case tables pin single
 * results, then a loop over selectors and codes checks that the two directions agree. A selector
 * picks the vocabulary; for compression codes KeywordName needs the file format as well. Zero is
 * both the code of words such as "auto" and the answer to unrecognised text, so callers can't tell
 * the two apart by the result.
 */
#include "settings/keywords.h"

#include <gtest/gtest.h>

#include <string>

namespace quarlin::settings::keywords {
namespace {

struct ParseCase {
  int selector;
  std::string_view text;
  int code;
};

// Letter case is folded before the lookup but nothing else is normalised: "48hs" gives 4, while
// "48 HS" with its space gives 0. The rows also fix exact spellings. "strikethrought", with the
// final "t", is the keyword for code 2, and "strikethrough" counts as unknown.
TEST(KeywordsTest, ParseFindsTheCodeOfTheUpperCasedText) {
  // clang-format off
  const ParseCase cases[] = {
    {kDdsLoad,         "auto",           0},
    {kDdsLoad,         "Auto",           0},
    {kDdsLoad,         "AUTO",           0},
    {kDdsLoad,         "bgra",           1},
    {kDdsLoad,         "RgBa",           2},
    {kDdsLoad,         " BGRA",          0},  // callers trim; the lookup does not
    {kDdsLoad,         "BGRA ",          0},
    {kRawLoad,         "48",             5},
    {kRawLoad,         "48HS",           4},
    {kRawLoad,         "48hs",           4},
    {kRawLoad,         "48 HS",          0},
    {kRawLoad,         "8",              1},
    {kRawLoad,         "16",             2},
    {kRawLoad,         "24",             3},
    {kFrameLoading,    "random",         4},
    {kFrameLoading,    "last",           3},
    {kToneMapping,     "gd",             4},
    {kToneMapping,     "drr",            3},
    {kColorTable,      "exact",          1},
    {kColorMode,       "lab",            2},
    {kChroma,          "high",           3},
    {kJpegSave,        "progressive",    3},
    {kJpegSave,        "optimized",      2},
    {kRotationType,    "advanced",       1},
    {kSizeUnit,        "percent",        1},
    {kResizeType,      "largeimages",    1},
    {kResizeType,      "large images",   0},
    {kResizeAlgorithm, "bicubic",        3},
    {kResizeAlgorithm, "lanczos",        5},
    {kDither,          "bayer16",        3},
    {kDither,          "cluster16",      6},
    {kFontStyle,       "bolditalic",     3},
    {kFontEffect,      "strikethrought", 2},
    {kFontEffect,      "strikethrough",  0},
    {kAlignment,       "right",          2},
    {kBoundary,        "frame",          1},
    {kPosition,        "bottomright",    8},
    {kPosition,        "middlecenter",   4},
    {kPosition,        "bottom-right",   0},
    {kSizeMode,        "fixed",          0},
    {kSizeMode,        "scaled",         0},
    {kTimestamp,       "custom",         2},
    {kTimestamp,       "original",       1},
    {kIccHandling,     "srgb",           1},
    {kIccHandling,     "Strip",          2},
    {kIccHandling,     "keep",           0},
    {kMetadata,        "NoGps",          1},
    {kMetadata,        "none",           2},
    {kMetadata,        "no-gps",         0},
    // A word of another vocabulary is no word of this one.
    {kChroma,          "bgra",           0},
    {kTimestamp,       "frame",          0},
  };
  // clang-format on
  for (const auto& c : cases) {
    // Every row fails at the same EXPECT line, so the trace is what identifies the row.
    SCOPED_TRACE(testing::Message() << "selector " << c.selector << " text '" << c.text << "'");
    EXPECT_EQ(ParseKeyword(c.selector, c.text), c.code);
  }
}

// ParseKeyword gets no format, so the compression words of all formats share one lookup. Codes
// repeat across formats: "rle", "zip", "zlib1" and "ccittfax3" all give 1, and a stored code has a
// meaning only together with its format.
TEST(KeywordsTest, EveryCompressionWordStoresItsCodeForAnyCompressionSetting) {
  // clang-format off
  const std::pair<std::string_view, int> words[] = {
    {"none", 0}, {"rle", 1}, {"zip", 1}, {"piz", 2}, {"pxr24", 3}, {"b44", 4},
    {"zlib1", 1}, {"zlib6", 2}, {"zlib9", 3}, {"ccittfax3", 1}, {"ccittfax4", 2},
    {"packbits", 3}, {"deflate", 4}, {"adobedeflate", 5}, {"lzw", 6}, {"jpeg", 7},
    {"logluv", 8},
  };
  // clang-format on
  for (const auto& [word, code] : words) {
    EXPECT_EQ(ParseKeyword(kCompression, word), code) << word;
  }
  // Whole words must match: "zlib" begins three known words but is none itself.
  EXPECT_EQ(ParseKeyword(kCompression, "zlib"), 0);
}

TEST(KeywordsTest, EmptyTextAndUnknownSelectorsParseToZero) {
  // Valid selectors run from 0 to kVocabularyCount - 1, so this range takes in each of them plus
  // one step outside at either end.
  for (int selector = -1; selector <= kVocabularyCount; ++selector) {
    EXPECT_EQ(ParseKeyword(selector, ""), 0) << selector;
  }
  // Under kDdsLoad this word gives 1, so the zero here comes from the selector and not from the
  // text.
  EXPECT_EQ(ParseKeyword(-1, "BGRA"), 0);
  EXPECT_EQ(ParseKeyword(kVocabularyCount, "FIRST"), 0);
  EXPECT_EQ(ParseKeyword(1000, "LAST"), 0);
}

// KeywordName knows these words, for instance "solid" for code 1 of kFrameType, but parsing them
// gives 0. The two vocabularies work in one direction only, which is why the round trip below
// leaves them out.
TEST(KeywordsTest, NameOnlyVocabulariesNeverParse) {
  EXPECT_EQ(ParseKeyword(kFrameType, "SOLID"), 0);
  EXPECT_EQ(ParseKeyword(kWatermarkType, "TEXT"), 0);
  EXPECT_EQ(ParseKeyword(kWatermarkType, "image"), 0);
}

struct NameCase {
  int selector;
  int code;
  // Filled in for kCompression rows only; the other vocabularies are named without it.
  std::string_view format;
  std::string_view name;
};

// An empty name is the answer for a negative code, a code without a keyword and a selector out of
// range. For compression the format chooses the row, in either letter case: code 1 is "ccittfax3"
// for tiff, "zip" for exr, "zlib1" for png and "rle" for bmp.
TEST(KeywordsTest, NameIsTheLowerCaseKeywordOfTheFirstMatchingCode) {
  // clang-format off
  const NameCase cases[] = {
    {kFrameType,       1,  "",     "solid"},
    {kFrameType,       0,  "",     "none"},
    {kFrameType,       2,  "",     ""},
    {kWatermarkType,   2,  "",     "image"},
    {kWatermarkType,   1,  "",     "text"},
    {kResizeAlgorithm, 9,  "",     ""},
    {kResizeAlgorithm, 3,  "",     "bicubic"},
    {kResizeAlgorithm, -1, "",     ""},
    {kPosition,        8,  "",     "bottomright"},
    {kRawLoad,         4,  "",     "48hs"},
    {kRawLoad,         5,  "",     "48"},
    {kDdsLoad,         0,  "",     "auto"},
    {kFontEffect,      2,  "",     "strikethrought"},
    {kSizeMode,        0,  "",     "fixed"},
    {kSizeMode,        1,  "",     ""},
    {kTimestamp,       2,  "",     "custom"},
    {kDither,          3,  "",     "bayer16"},
    {kIccHandling,     1,  "",     "srgb"},
    {kMetadata,        1,  "",     "nogps"},
    {kMetadata,        3,  "",     ""},
    {-1,               0,  "",     ""},
    {kVocabularyCount, 0,  "",     ""},
    // Compression codes are named by the format's own row.
    {kCompression,     4,  "tiff", "deflate"},
    {kCompression,     8,  "tiff", "logluv"},
    {kCompression,     9,  "tiff", ""},
    {kCompression,     1,  "exr",  "zip"},
    {kCompression,     2,  "exr",  "piz"},
    {kCompression,     5,  "exr",  ""},
    {kCompression,     3,  "png",  "zlib9"},
    {kCompression,     1,  "png",  "zlib1"},
    {kCompression,     1,  "bmp",  "rle"},
    {kCompression,     2,  "bmp",  ""},
    {kCompression,     1,  "tga",  "rle"},
    {kCompression,     0,  "tga",  "none"},
    {kCompression,     0,  "exr",  "none"},
    {kCompression,     1,  "TIFF", "ccittfax3"},
    // A format without compression setting has no names for the codes.
    {kCompression,     1,  "jpg",  ""},
    {kCompression,     1,  "",     ""},
  };
  // clang-format on
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "selector " << c.selector << " code " << c.code
                                    << " format '" << c.format << "'");
    EXPECT_EQ(KeywordName(c.selector, c.code, c.format), c.name);
  }
}

TEST(KeywordsTest, ParsingANameGivesItsCodeBack) {
  // Every code that has a name parses back to itself, except where a shared code was named by
  // an earlier keyword; the compression names go through each format's row.
  for (int selector = 0; selector < kVocabularyCount; ++selector) {
    // Frame and watermark types don't parse, and compression codes have no name without a format;
    // the second loop covers those.
    if (selector == kFrameType || selector == kWatermarkType || selector == kCompression) continue;
    // The bound lies above the highest code in the case tables, so the loop also runs past the end
    // of those vocabularies. Raise it if a vocabulary gets a code of 12 or more.
    for (int code = 0; code < 12; ++code) {
      const std::string name = KeywordName(selector, code);
      if (name.empty()) continue;
      // For example, kRawLoad with code 4 gives "48hs", which must parse to 4 again.
      EXPECT_EQ(ParseKeyword(selector, name), code) << selector << " " << name;
    }
  }
  // A format that gains compression names has to be added here, or its row isn't checked.
  for (std::string_view format : {"bmp", "exr", "png", "tga", "tiff"}) {
    for (int code = 0; code < 12; ++code) {
      const std::string name = KeywordName(kCompression, code, format);
      if (name.empty()) continue;
      // The format isn't passed back, so this holds only while a word has the same code in each
      // row that uses it, as "rle" has 1 for both bmp and tga.
      EXPECT_EQ(ParseKeyword(kCompression, name), code) << format << " " << name;
    }
  }
}

}  // namespace
}  // namespace quarlin::settings::keywords
