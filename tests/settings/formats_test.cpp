/*
 * Checks the lookup tables for image formats and the step that turns settings into FreeImage save
 * flags. There are two levels to keep apart: the catalogues describe many formats, while the input
 * and output format lists admit far fewer, so an id can be known to a lookup and still not be
 * accepted or offered. Ids and extensions are matched whole and with their letter case. SaveFlags
 * takes only a format id and reads everything else from the global g_settings, which is why the
 * tests set fields there before calling it.
 */
#include "settings/formats.h"

#include <FreeImage.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>
#include <string>

#include "settings/settings.h"

namespace quarlin::settings::formats {
namespace {

// The settings and the catalogues are global, so each test resets the settings and builds the
// catalogues anew and does not depend on what ran before it.
class FormatsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetSettings(true);
    BuildFormatCatalogues();
  }
};

TEST_F(FormatsTest, BuildListsTheExtensionsOfTheInputFormatsOnce) {
  // A copy, not a reference, so the rebuilds below cannot change what the final comparison
  // expects.
  const std::vector<std::string> first = InputExtensionList();
  EXPECT_EQ(std::set<std::string>(first.begin(), first.end()),
            (std::set<std::string>{"tiff", "tif"}));
  // The comparison of sets above ignores order and repeats; the size rules out an extension listed
  // twice.
  EXPECT_EQ(first.size(), 2U);
  BuildFormatCatalogues();
  BuildFormatCatalogues();
  // Building again replaces the list instead of adding to it, and keeps its order.
  EXPECT_EQ(InputExtensionList(), first);
}

TEST_F(FormatsTest, InputCatalogueHasUniqueLowerCaseExtensions) {
  std::set<std::string_view> seen;
  for (const InputExtension& row : InputExtensionCatalogue()) {
    // The insert reports false when the extension is already in the set, which makes a duplicate
    // row fail under its own name.
    EXPECT_TRUE(seen.insert(row.extension).second) << row.extension;
    for (char c : row.extension) EXPECT_FALSE(c >= 'A' && c <= 'Z') << row.extension;
    EXPECT_FALSE(row.group.empty()) << row.extension;
    EXPECT_FALSE(row.description.empty()) << row.extension;
  }
  // Has to be changed together with the catalogue when an extension is added or removed.
  EXPECT_EQ(seen.size(), 79U);
}

// Most of the rows have an extension that differs from its group, such as rle in bmp or rwl in
// raw. The description can also be narrower than the group: apm and wmz share the wmf group but
// are described differently.
TEST_F(FormatsTest, InputDescriptionsBelongToTheExtension) {
  struct Case {
    std::string_view extension, group, description;
  };
  // clang-format off
  const Case cases[] = {
    {"tif",  "tiff", "Tagged Image File Format"},
    {"rle",  "bmp",  "Windows or OS/2 Bitmap"},
    {"apm",  "wmf",  "Aldus Placeable Metafile"},
    {"wmz",  "wmf",  "Windows Metafile Format"},
    {"3fr",  "raw",  "Hasselblad Camera RAW Image"},
    {"dcs",  "raw",  "Kodak Camera RAW Image"},
    {"qtk",  "raw",  "Apple Quicktake Camera RAW Image"},
    {"rwl",  "raw",  "Leica Camera RAW Image"},
    {"targa","tga",  "Truevision Targa"},
  };
  // clang-format on
  const auto catalogue = InputExtensionCatalogue();
  for (const Case& c : cases) {
    const auto row = std::find_if(catalogue.begin(), catalogue.end(), [&](const InputExtension& r) {
      return r.extension == c.extension;
    });
    // Stops the test before the row is dereferenced if the extension was not found.
    ASSERT_NE(row, catalogue.end()) << c.extension;
    EXPECT_EQ(row->group, c.group) << c.extension;
    EXPECT_EQ(row->description, c.description) << c.extension;
  }
  EXPECT_EQ(std::count_if(catalogue.begin(), catalogue.end(),
                          [](const InputExtension& r) { return r.extension == "jfif"; }),
            0);
}

// Acceptance follows the short list of tiff and tif, not the full catalogue. A part of an
// extension, such as "ti", is not enough.
TEST_F(FormatsTest, OnlyTheExtensionsOfTheInputFormatsAreAccepted) {
  EXPECT_TRUE(IsInputExtension("tif"));
  EXPECT_TRUE(IsInputExtension("tiff"));
  EXPECT_FALSE(IsInputExtension("TIF"));  // callers lower-case first
  EXPECT_FALSE(IsInputExtension("rle"));  // in the catalogue, but a bmp extension
  EXPECT_FALSE(IsInputExtension("jpg"));
  EXPECT_FALSE(IsInputExtension("jfif"));
  EXPECT_FALSE(IsInputExtension(""));
  EXPECT_FALSE(IsInputExtension("ti"));
}

// The order counts, since rows are compared by position; it is also alphabetical by id. The codes
// are plain numbers, so a changed constant in the FreeImage header would show here instead of
// changing both sides alike.
TEST_F(FormatsTest, OutputCatalogueInCreationOrderWithFreeImageCodes) {
  struct Case {
    std::string_view id;
    int code;
    std::string_view description, depths;
  };
  // clang-format off
  const Case expected[] = {
    {"bmp",  0,  "Windows or OS/2 Bitmap",      "1,4,8,16,24,32"},
    {"exr",  29, "ILM OpenEXR",                 "96"},
    {"gif",  25, "Graphics Interchange Format", "8"},
    {"hdr",  26, "High Dynamic Range Image",    "96"},
    {"ico",  1,  "Windows Icon",                "1,4,8,16,24,32"},
    {"j2k",  30, "JPEG-2000 Codestream",        "8,24,32,48"},
    {"jng",  3,  "JPEG Network Graphics",       "24,32"},
    {"jp2",  31, "JPEG-2000 File Format",       "8,24,32,48"},
    {"jpg",  2,  "JPEG File Format",            "8,24"},
    {"jxr",  36, "JPEG XR Image Format",        "1,8,16,24,32,48,96"},
    {"pbm",  7,  "Portable Bitmap",             "1"},
    {"pfm",  32, "Portable Floatmap",           "96"},
    {"pgm",  11, "Portable Greymap",            "8"},
    {"png",  13, "Portable Network Graphics",   "1,4,8,24,32,48"},
    {"ppm",  14, "Portable Pixelmap",           "24,48"},
    {"tga",  17, "Truevision Targa",            "8,16,24,32"},
    {"tiff", 18, "Tagged Image File Format",    "1,4,8,24,32,48,96"},
    {"wbmp", 19, "Wireless Bitmap",             "1"},
    {"webp", 35, "Google WebP Image Format",    "24,32"},
    {"xpm",  23, "X11 Pixmap Format",           "24"},
  };
  // clang-format on
  const auto catalogue = OutputFormatCatalogue();
  // Must hold before the loop, which uses the same index for both tables.
  ASSERT_EQ(catalogue.size(), std::size(expected));
  for (std::size_t i = 0; i < catalogue.size(); ++i) {
    EXPECT_EQ(catalogue[i].id, expected[i].id);
    EXPECT_EQ(catalogue[i].freeImageFormat, expected[i].code) << expected[i].id;
    EXPECT_EQ(catalogue[i].description, expected[i].description) << expected[i].id;
    EXPECT_EQ(catalogue[i].bitDepths, expected[i].depths) << expected[i].id;
    // The lookup by id has to reach the same row as the walk by position.
    EXPECT_EQ(LookupOutputFormat(expected[i].id).freeImageFormat, expected[i].code);
  }
  EXPECT_EQ(LookupOutputFormat("jpg").freeImageFormat, FIF_JPEG);
}

TEST_F(FormatsTest, UnknownOutputIdGivesAnEmptyRecord) {
  for (std::string_view id : {"dds", "psd", "pcx", "JPG", "", "jpeg"}) {
    const OutputFormat record = LookupOutputFormat(id);
    // 0 is also the code of bmp, so the code alone cannot tell an unknown format from a bitmap.
    // The empty id is what marks an unknown one.
    EXPECT_EQ(record.freeImageFormat, 0) << id;
    EXPECT_TRUE(record.id.empty()) << id;
    EXPECT_TRUE(record.description.empty()) << id;
    EXPECT_TRUE(record.bitDepths.empty()) << id;
  }
  // Looking up unknown ids must not add rows, as an indexing lookup in a map would.
  EXPECT_EQ(OutputFormatCatalogue().size(), 20U);
}

// The catalogue describes png as well, but only ids from the output format list are offered, and
// the match is exact: neither "JPG" nor "jpeg" stands for "jpg".
TEST_F(FormatsTest, OnlyTheOutputFormatListIsOffered) {
  EXPECT_TRUE(IsOutputFormatOffered("jpg"));
  EXPECT_FALSE(IsOutputFormatOffered("JPG"));
  EXPECT_FALSE(IsOutputFormatOffered("png"));
  EXPECT_FALSE(IsOutputFormatOffered("jpeg"));
  EXPECT_FALSE(IsOutputFormatOffered(""));
}

// Depth 0 is accepted for any id, even an unknown one. Any other depth must equal a whole entry of
// the format's list: for jpg the list is "8,24", so 2 and 4 are refused although both digits occur
// in the text, and a plain substring search would let them through. Unknown ids have no list and
// so allow nothing but 0.
TEST_F(FormatsTest, BitDepthAllowedByTheFormatsList) {
  struct Case {
    std::string_view id;
    int depth;
    bool allowed;
  };
  // clang-format off
  const Case cases[] = {
    {"jpg",  0,  true},  {"jpg",  8,  true},  {"jpg",  24, true},
    {"jpg",  16, false}, {"jpg",  32, false}, {"jpg",  2,  false}, {"jpg", 4, false},
    {"tiff", 96, true},  {"tiff", 1,  true},  {"tiff", 16, false},
    {"bmp",  1,  true},  {"bmp",  32, true},  {"bmp",  48, false},
    {"xpm",  24, true},  {"xpm",  8,  false},
    {"dds",  0,  true},  {"dds",  8,  false},
    {"psd",  0,  true},  {"pcx",  24, false},
    {"nope", 0,  true},  {"nope", 8,  false},
    {"JPG",  8,  false},
    {"jpg",  -8, false},
  };
  // clang-format on
  for (const Case& c : cases) {
    EXPECT_EQ(IsBitDepthAllowed(c.id, c.depth), c.allowed) << c.id << " " << c.depth;
  }
}

// One row of the flag table. The function changes only the fields the row is about, on top of
// fresh console defaults, and flags is the complete expected value, not just the bits of interest.
struct FlagCase {
  std::string_view label;
  std::string_view id;
  std::function<void(Settings&)> set;
  int flags;
};

// Flags are combined from independent parts, and a setting code outside its range adds nothing.
// For jpg the quality itself is one part: 50 with an unknown chroma and save code gives just 50.
// For png, no compression (256) with interlacing (512) gives 768. For tiff, LZW (16384) with
// colour mode 1 gives 16385, while colour mode 2 adds no flag. For webp, quality 100 gives 256 in
// place of the number, whereas 99 is passed on as 99. For jxr the result does not depend on the
// jpg quality.
TEST_F(FormatsTest, SaveFlagsFollowTheCurrentSettings) {
  // clang-format off
  const FlagCase cases[] = {
    {"bmp default",        "bmp",  [](Settings&) {},                            0},
    {"bmp rle",            "bmp",  [](Settings& s) { s.bmpCompression = 1; },   BMP_SAVE_RLE},
    {"bmp code 2",         "bmp",  [](Settings& s) { s.bmpCompression = 2; },   0},
    {"exr none",           "exr",  [](Settings& s) { s.exrCompression = 0; },   EXR_NONE},
    {"exr zip",            "exr",  [](Settings& s) { s.exrCompression = 1; },   EXR_ZIP},
    {"exr piz",            "exr",  [](Settings& s) { s.exrCompression = 2; },   EXR_PIZ},
    {"exr pxr24",          "exr",  [](Settings& s) { s.exrCompression = 3; },   EXR_PXR24},
    {"exr b44",            "exr",  [](Settings& s) { s.exrCompression = 4; },   EXR_B44},
    {"exr code 5",         "exr",  [](Settings& s) { s.exrCompression = 5; },   0},
    {"exr code -1",        "exr",  [](Settings& s) { s.exrCompression = -1; },  0},
    {"jpg defaults",       "jpg",  [](Settings&) {},                            95 | JPEG_SUBSAMPLING_444},
    {"jpg 95 none std",    "jpg",  [](Settings& s) { s.jpgQuality = 95; s.jpgChroma = 0; s.jpgSaveAs = 0; },
                                                                                 95 | 65536},
    {"jpg low baseline",   "jpg",  [](Settings& s) { s.jpgQuality = 80; s.jpgChroma = 1; s.jpgSaveAs = 1; },
                                                                                 80 | 32768 | 262144},
    {"jpg medium optim",   "jpg",  [](Settings& s) { s.jpgQuality = 70; s.jpgChroma = 2; s.jpgSaveAs = 2; },
                                                                                 70 | 16384 | 131072},
    {"jpg high progr",     "jpg",  [](Settings& s) { s.jpgQuality = 60; s.jpgChroma = 3; s.jpgSaveAs = 3; },
                                                                                 60 | 4096 | 8192},
    {"jpg bad codes",      "jpg",  [](Settings& s) { s.jpgQuality = 50; s.jpgChroma = 4; s.jpgSaveAs = 9; },
                                                                                 50},
    {"jxr any",            "jxr",  [](Settings& s) { s.jpgQuality = 10; },       JXR_LOSSLESS},
    {"png none interl.",   "png",  [](Settings& s) { s.pngCompression = 0; s.pngInterlaced = 1; },
                                                                                 768},
    {"png none",           "png",  [](Settings& s) { s.pngCompression = 0; },   PNG_Z_NO_COMPRESSION},
    {"png zlib1",          "png",  [](Settings& s) { s.pngCompression = 1; },   PNG_Z_BEST_SPEED},
    {"png zlib6",          "png",  [](Settings& s) { s.pngCompression = 2; },   PNG_Z_DEFAULT_COMPRESSION},
    {"png zlib9 interl.",  "png",  [](Settings& s) { s.pngCompression = 3; s.pngInterlaced = 1; },
                                                                                 9 | 512},
    {"png code 4",         "png",  [](Settings& s) { s.pngCompression = 4; },   0},
    {"tga rle",            "tga",  [](Settings& s) { s.tgaCompression = 1; },   TARGA_SAVE_RLE},
    {"tga none",           "tga",  [](Settings& s) { s.tgaCompression = 0; },   0},
    {"tiff lzw cmyk",      "tiff", [](Settings& s) { s.tiffCompression = 6; s.tiffColorMode = 1; },
                                                                                 16385},
    {"tiff lzw lab",       "tiff", [](Settings& s) { s.tiffCompression = 6; s.tiffColorMode = 2; },
                                                                                 16384},
    {"tiff none",          "tiff", [](Settings& s) { s.tiffCompression = 0; },  TIFF_NONE},
    {"tiff fax3",          "tiff", [](Settings& s) { s.tiffCompression = 1; },  TIFF_CCITTFAX3},
    {"tiff fax4",          "tiff", [](Settings& s) { s.tiffCompression = 2; },  TIFF_CCITTFAX4},
    {"tiff packbits",      "tiff", [](Settings& s) { s.tiffCompression = 3; },  TIFF_PACKBITS},
    {"tiff deflate",       "tiff", [](Settings& s) { s.tiffCompression = 4; },  TIFF_DEFLATE},
    {"tiff adobe",         "tiff", [](Settings& s) { s.tiffCompression = 5; },  TIFF_ADOBE_DEFLATE},
    {"tiff jpeg",          "tiff", [](Settings& s) { s.tiffCompression = 7; },  TIFF_JPEG},
    {"tiff logluv",        "tiff", [](Settings& s) { s.tiffCompression = 8; },  TIFF_LOGLUV},
    {"tiff code 9 cmyk",   "tiff", [](Settings& s) { s.tiffCompression = 9; s.tiffColorMode = 1; },
                                                                                 TIFF_CMYK},
    {"webp 100",           "webp", [](Settings& s) { s.webpQuality = 100; },    256},
    {"webp 99",            "webp", [](Settings& s) { s.webpQuality = 99; },     99},
    {"webp 80",            "webp", [](Settings& s) { s.webpQuality = 80; },     80},
  };
  // clang-format on
  for (const FlagCase& c : cases) {
    // The rows share g_settings, so each starts from the defaults again. Without this the colour
    // mode 1 of the "tiff lzw cmyk" row would still be set in "tiff none" and add its flag there.
    ResetSettings(true);
    c.set(g_settings);
    EXPECT_EQ(SaveFlags(c.id), c.flags) << c.label;
  }
}

// Covers three kinds of id: catalogue formats without save options, such as gif; ids missing from
// the output catalogue, such as dds and psd; and strings that are no format at all.
TEST_F(FormatsTest, FormatsWithoutOptionsSaveWithNoFlags) {
  // Settings that would change other formats' flags must not leak into these.
  g_settings.bmpCompression = 1;
  g_settings.tgaCompression = 1;
  g_settings.pngInterlaced = 1;
  g_settings.tiffColorMode = 1;
  for (std::string_view id : {"dds", "gif", "hdr", "ico", "j2k", "jng", "jp2", "pbm", "pcx", "pfm",
                              "pgm", "ppm", "psd", "wbmp", "xpm", "zzz", "", "JPG"}) {
    // "JPG" gives 0 as well: with the wrong letter case it is an unknown id, and not even the
    // quality is returned.
    EXPECT_EQ(SaveFlags(id), 0) << id;
  }
}

}  // namespace
}  // namespace quarlin::settings::formats
