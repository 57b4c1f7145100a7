/*
 * Checks how an option's name and text turn into a stored setting, for the command line and for
 * profiles. ApplyOption finds the row for the name, reads the text by the row's kind, stores the
 * result in the global g_settings and may switch on the processing step the option belongs to. The
 * source matters: it decides which names are known and whether an empty value counts as missing.
 * Because the settings are global, the fixture resets them before each test, and loops whose cases
 * could hide one another reset them again for each case.
 */
#include "console/options.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "settings/settings.h"
#include "util/text_util.h"

namespace quarlin::console {
namespace {

using settings::g_settings;
using settings::SettingId;
constexpr OptionSource kCmd = OptionSource::kCommandLine;
constexpr OptionSource kProfile = OptionSource::kProfile;

// A numeric setting's stored value, whatever its width.
std::int64_t Number(SettingId id) {
  // Only the two integer widths can be read, and both widen to 64 bits without loss. For other
  // storage a failure is recorded and 0 returned, since ASSERT_ cannot be used in a function that
  // returns a value.
  const settings::SettingDescriptor& d = settings::Descriptor(id);
  switch (settings::StorageOf(d.type)) {
    case settings::Storage::Int8: return settings::Int8Field(g_settings, d);
    case settings::Storage::Int32: return settings::Int32Field(g_settings, d);
    default: ADD_FAILURE() << d.key << " is not numeric"; return 0;
  }
}

class OptionsTest : public ::testing::Test {
 protected:
  // Values stored by an earlier test would otherwise still be there, and the tests rely on
  // defaults such as a resize switch of 0.
  void SetUp() override { settings::ResetSettings(true); }
};

// Checks each row against the setting it writes to, so that a wrong target or kind shows here and
// not as a badly stored value. The counts are fixed on purpose: adding an option means raising
// both.
TEST_F(OptionsTest, TableHoldsEveryOptionOnceWithUsableRows) {
  const auto table = OptionTable();
  EXPECT_EQ(table.size(), 115u);
  std::set<std::string_view> names;
  for (const OptionRow& row : table) {
    EXPECT_TRUE(row.name.starts_with("--")) << row.name;
    // Names are kept in upper case in the table, while lookups accept any case.
    EXPECT_EQ(util::ToUpperAscii(row.name), row.name);
    EXPECT_TRUE(names.insert(row.name).second) << "twice: " << row.name;
    // The profile spelling goes into the same set, so it may not repeat the name of another option
    // either.
    if (!row.profileName.empty()) {
      EXPECT_TRUE(names.insert(row.profileName).second);
    }
    const settings::SettingDescriptor& target = settings::Descriptor(row.target);
    const settings::Storage storage = settings::StorageOf(target.type);
    switch (row.kind) {
      case OptionKind::kText: EXPECT_EQ(storage, settings::Storage::String) << row.name; break;
      case OptionKind::kReal: EXPECT_EQ(storage, settings::Storage::Float) << row.name; break;
      // A keyword is stored as a numeric code, so its target may not be text, and it needs a
      // selector of zero or more.
      case OptionKind::kKeyword:
        EXPECT_GE(row.selector, 0) << row.name;
        EXPECT_NE(storage, settings::Storage::String) << row.name;
        break;
      case OptionKind::kInteger:
      case OptionKind::kFlag:
        EXPECT_NE(storage, settings::Storage::String) << row.name;
        EXPECT_NE(storage, settings::Storage::Float) << row.name;
        break;
      // Run values and run flags belong to the command line alone: looking one up for a profile
      // has to find nothing.
      case OptionKind::kRunValue:
      case OptionKind::kRunFlag:
        EXPECT_GE(row.selector, 0) << row.name;
        EXPECT_EQ(FindOption(row.name, OptionSource::kProfile), nullptr) << row.name;
        break;
    }
  }
  // 115 rows and 116 names: the frame opacity has a second spelling for profiles.
  EXPECT_EQ(names.size(), 116u);
}

struct IntegerCase {
  std::string_view text;
  std::int64_t value;
};

// Blanks are skipped, a sign may follow, then $ for hexadecimal or % for binary, and digits are
// read up to the first character that does not fit. So "%102" reads the digits 10 and gives 2,
// "0x10" stops at the x and gives 0, and "-$10" is minus 16. No digits at all give 0, not an
// error. Sixty-four binary ones set every bit of the result, which as a signed number is -1.
TEST(OptionIntegerTest, ReadsDecimalHexadecimalAndBinary) {
  // clang-format off
  const IntegerCase cases[] = {
    {"95",       95},   {"$5F",     95},   {"$5f",   95},   {"95%",  95},
    {"12px",     12},   {"abc",      0},   {"",       0},   {"-",     0},
    {"%101",      5},   {"%102",     2},   {"%2",     0},   {"$",     0},
    {"$G1",       0},   {"-$10",   -16},   {"+%11",   3},   {"+7",    7},
    {" \t42",    42},   {"-50",    -50},   {"4 2",    4},   {"0x10",  0},
    {"1.9",       1},   {"--5",      0},   {"$FFFFFFFF", 4294967295},
    {"99999999999", 99999999999},
    {"18446744073709551617", 1},            // 2^64 + 1 wraps in 64 bits
    {"%1111111111111111111111111111111111111111111111111111111111111111", -1},
  };
  // clang-format on
  for (const IntegerCase& c : cases) {
    EXPECT_EQ(ParseOptionInteger(c.text), c.value) << '"' << c.text << '"';
  }
}

// One call to ApplyOption and the integer it should leave in the setting; used for numbers,
// keywords and flags alike.
struct ApplyCase {
  std::string_view name;
  std::string_view value;
  SettingId setting;
  std::int64_t expected;
};

// Numbers are cut to the width of a 32-bit setting and not limited to a sensible range: 4294967391
// is 2^32 + 95 and stores 95, and 2147483648 has just the top bit set and becomes the lowest
// negative number. Most flags store 1 whatever the text says, but --NO-SUBFOLDERS clears
// keepSubfolders.
TEST_F(OptionsTest, IntegerKeywordAndFlagOptionsStoreTheirValue) {
  // clang-format off
  const ApplyCase cases[] = {
    {"--JPG-QUALITY",          "95",          SettingId::jpgQuality,         95},
    {"--jpg-quality",          "95",          SettingId::jpgQuality,         95},
    {"--Jpg-Quality",          "$5F",         SettingId::jpgQuality,         95},
    {"--JPG-QUALITY",          "95%",         SettingId::jpgQuality,         95},
    {"--JPG-QUALITY",          "abc",         SettingId::jpgQuality,          0},
    {"--JPG-QUALITY",          "4294967391",  SettingId::jpgQuality,         95},  // low 32 bits
    {"--JPG-QUALITY",          "2147483648",  SettingId::jpgQuality, -2147483648},
    {"--WIDTH",                "12px",        SettingId::imageWidth,         12},
    {"--FILE-TIMESTAMP-CUSTOM","1700000000",  SettingId::customTimestamp, 1700000000},
    {"--RAW-WIDTH",            "%1000",       SettingId::rawImageWidth,       8},
    {"--WM-TEXT-X-OFFSET",     "-$A",         SettingId::textXOffset,       -10},
    {"--WM-IMAGE-ROTATION",    "45",          SettingId::watermarkImageRotation, 45},
    {"--ROTATION",             "90",          SettingId::imageRotation,      90},
    // Keywords: trimmed, any case; no keyword gives code 0. Code8 and Code32 targets.
    {"--DITHER",               "bayer8",      SettingId::imageDitherAlgorithm, 2},
    {"--DITHER",               " Bayer16\t",  SettingId::imageDitherAlgorithm, 3},
    {"--DITHER",               "nonsense",    SettingId::imageDitherAlgorithm, 0},
    {"--JPG-CHROMA",           "high",        SettingId::jpgChroma,           3},
    {"--WIDTH-UNIT",           "PERCENT",     SettingId::imageWidthUnit,      1},
    {"--WM-FONT-STYLE",        "BoldItalic",  SettingId::fontStyle,           3},
    {"--FILE-TIMESTAMP",       "custom",      SettingId::fileTimestamp,       2},
    {"--ICC",                  "srgb",        SettingId::iccHandling,         1},
    {"--icc",                  "STRIP",       SettingId::iccHandling,         2},
    {"--METADATA",             "nogps",       SettingId::metadata,            1},
    {"--METADATA",             "none",        SettingId::metadata,            2},
    // Flags ignore their value text.
    {"--KEEP-ASPECT-RATIO",    "0",           SettingId::keepAspectRatio,     1},
    {"--INVERT",               "0",           SettingId::imageInvert,         1},
    {"--PNG-INTERLACED",       "",            SettingId::pngInterlaced,       1},
    {"--FLIP-HORIZONTAL",      "--x",         SettingId::doImageFlipHorizontal, 1},
    {"--NO-SUBFOLDERS",        "1",           SettingId::keepSubfolders,      0},
    {"--WM-IMAGE-GREYSCALE",   "",            SettingId::imageGreyscale,      1},
    {"--FR-SOLID-OPACITY",     "128",         SettingId::solidOpacity,      128},
  };
  // clang-format on
  for (const ApplyCase& c : cases) {
    // Several cases in a row expect the same 95, so without a reset an option that stored nothing
    // would pass on the value of the one before.
    settings::ResetSettings(true);
    EXPECT_EQ(ApplyOption(c.name, c.value, kCmd), OptionResult::kApplied) << c.name;
    EXPECT_EQ(Number(c.setting), c.expected) << c.name << " = " << c.value;
  }
}

struct SideEffectCase {
  std::string_view name;
  std::string_view value;
  SettingId side;
  std::int64_t sideValue;
};

// Giving the option is what switches the step on, not its value: a rotation of 0 and a dither of
// none do it too. doWatermark holds a kind rather than a plain switch, 1 for text and 2 for an
// image.
TEST_F(OptionsTest, SideEffectsSwitchTheirStepOn) {
  // clang-format off
  const SideEffectCase cases[] = {
    {"--ROTATION",        "0",      SettingId::doImageRotation,        1},
    {"--WIDTH",           "800",    SettingId::doImageResize,          1},
    {"--HEIGHT",          "600",    SettingId::doImageResize,          1},
    {"--BRIGHTNESS",      "-50",    SettingId::doImageColorCorrection, 1},
    {"--CONTRAST",        "10",     SettingId::doImageColorCorrection, 1},
    {"--GAMMA",           "1.5",    SettingId::doImageColorCorrection, 1},
    {"--INVERT",          "",       SettingId::doImageColorCorrection, 1},
    {"--THRESHOLD",       "128",    SettingId::doImageThreshold,       1},
    {"--DITHER",          "none",   SettingId::doImageDither,          1},
    {"--FR-SOLID-LEFT",   "5",      SettingId::doFrame,                1},
    {"--FR-SOLID-RIGHT",  "5",      SettingId::doFrame,                1},
    {"--FR-SOLID-TOP",    "5",      SettingId::doFrame,                1},
    {"--FR-SOLID-BOTTOM", "5",      SettingId::doFrame,                1},
    {"--WM-TEXT",         "hello",  SettingId::doWatermark,            1},
    {"--WM-IMAGE",        "a.png",  SettingId::doWatermark,            2},
  };
  // clang-format on
  for (const SideEffectCase& c : cases) {
    settings::ResetSettings(true);
    // The switch has to be off beforehand, or finding it on after the call would prove nothing.
    ASSERT_EQ(Number(c.side), 0) << c.name;
    EXPECT_EQ(ApplyOption(c.name, c.value, kCmd), OptionResult::kApplied) << c.name;
    EXPECT_EQ(Number(c.side), c.sideValue) << c.name;
  }
  // Options without one leave the switches alone.
  settings::ResetSettings(true);
  ApplyOption("--FR-SOLID-LEFT-COLOR", "FF0000", kCmd);
  ApplyOption("--WIDTH-UNIT", "percent", kCmd);
  EXPECT_EQ(Number(SettingId::doFrame), 0);
  EXPECT_EQ(Number(SettingId::doImageResize), 0);
}

// A width by itself turns resizing on and leaves the height at 0, so the resize step has to cope
// with a side that was not given.
TEST_F(OptionsTest, WidthAloneLeavesTheHeightAtItsDefault) {
  ASSERT_EQ(ApplyOption("--WIDTH", "800", kCmd), OptionResult::kApplied);
  EXPECT_EQ(g_settings.imageWidth, 800);
  EXPECT_EQ(g_settings.doImageResize, 1);
  EXPECT_EQ(g_settings.imageHeight, 0);
}

// Only a point separates decimals, whatever the locale: "1,5" stops at the comma and gives 1. An
// exponent is read, leading blanks are skipped, text after the number is dropped, and a text
// without a number gives 0.
TEST_F(OptionsTest, RealOptionReadsPointDecimalsAndSpecialWords) {
  struct RealCase {
    std::string_view text;
    float value;
  };
  // clang-format off
  const RealCase cases[] = {
    {"1.5", 1.5f}, {"1,5", 1.0f}, {"abc", 0.0f}, {"2e-1", 0.2f}, {" 0.01", 0.01f},
    {"-0.5x", -0.5f},
  };
  // clang-format on
  for (const RealCase& c : cases) {
    ASSERT_EQ(ApplyOption("--GAMMA", c.text, kCmd), OptionResult::kApplied);
    EXPECT_FLOAT_EQ(g_settings.imageGamma, c.value) << c.text;
  }
  // The words for infinity are taken in either case and with a sign, and reach the setting as real
  // infinities, so code that uses the gamma can meet them.
  ApplyOption("--GAMMA", "+INFINITY", kCmd);
  EXPECT_EQ(g_settings.imageGamma, std::numeric_limits<float>::infinity());
  ApplyOption("--GAMMA", "-infinity", kCmd);
  EXPECT_EQ(g_settings.imageGamma, -std::numeric_limits<float>::infinity());
  ApplyOption("--GAMMA", "nan", kCmd);
  // A NaN is unequal even to itself, so it cannot be checked with an equality.
  EXPECT_TRUE(std::isnan(g_settings.imageGamma));
}

// Unlike keywords, text is neither trimmed nor unquoted: the blanks around the font name and the
// quotes in the mask stay. A colour is not checked for form either.
TEST_F(OptionsTest, TextOptionsAreStoredUnchanged) {
  ApplyOption("--WM-FONT-COLOR", "FF00", kCmd);
  EXPECT_EQ(g_settings.fontColor, "FF00");
  ApplyOption("--FILENAME-MASK", "\"%filename% x\".%ext%", kCmd);
  EXPECT_EQ(g_settings.filenameMask, "\"%filename% x\".%ext%");
  ApplyOption("--WM-FONT", " Liberation Sans ", kCmd);
  EXPECT_EQ(g_settings.font, " Liberation Sans ");
  ApplyOption("--ROTATION-BACK-COLOR", "-FFFFFF", kCmd);  // one "-" is a value
  EXPECT_EQ(g_settings.imageRotationBackColor, "-FFFFFF");
}

// One name for each kind that needs a value: integer, text, real and keyword. Flags are absent
// because they take an empty value or even "--x" without complaint.
TEST_F(OptionsTest, CommandLineValueThatIsEmptyOrBeginsWithTwoHyphensIsMissing) {
  const std::string_view names[] = {"--JPG-QUALITY", "--WM-TEXT", "--GAMMA", "--DITHER", "--WIDTH"};
  for (const std::string_view name : names) {
    settings::ResetSettings(true);
    // A full copy taken after the reset, to compare with once the refused calls are done.
    const settings::Settings before = g_settings;
    EXPECT_EQ(ApplyOption(name, "", kCmd), OptionResult::kMissingValue) << name;
    EXPECT_EQ(ApplyOption(name, "--x", kCmd), OptionResult::kMissingValue) << name;
    // A parameter written without "=" arrives with its whole text as the value.
    EXPECT_EQ(ApplyOption(name, name, kCmd), OptionResult::kMissingValue) << name;
    // Nothing changed, side effects included.
    EXPECT_EQ(g_settings.jpgQuality, before.jpgQuality);
    EXPECT_EQ(g_settings.text, before.text);
    EXPECT_EQ(g_settings.doWatermark, 0);
    EXPECT_EQ(g_settings.doImageColorCorrection, 0);
    EXPECT_EQ(g_settings.doImageDither, 0);
    EXPECT_EQ(g_settings.doImageResize, 0);
  }
  // A single hyphen does not make a value missing, or negative numbers could not be given.
  EXPECT_EQ(ApplyOption("--BRIGHTNESS", "-50", kCmd), OptionResult::kApplied);
  EXPECT_EQ(g_settings.imageBrightness, -50);
  EXPECT_EQ(g_settings.doImageColorCorrection, 1);
}

// A profile line with nothing after the name is still a value: a number becomes 0 and a text
// becomes empty. The side effect follows as usual, so an empty watermark text still sets
// doWatermark to 1.
TEST_F(OptionsTest, ProfileValuesAreNeverMissing) {
  // Set to a value other than 0 first, so that the 0 found afterwards must have been stored by the
  // call.
  g_settings.jpgQuality = 80;
  EXPECT_EQ(ApplyOption("--JPG-QUALITY", "", kProfile), OptionResult::kApplied);
  EXPECT_EQ(g_settings.jpgQuality, 0);
  EXPECT_EQ(ApplyOption("--WM-TEXT", "", kProfile), OptionResult::kApplied);
  EXPECT_EQ(g_settings.text, "");
  EXPECT_EQ(g_settings.doWatermark, 1);
  EXPECT_EQ(ApplyOption("--WM-TEXT", "--x", kProfile), OptionResult::kApplied);
  EXPECT_EQ(g_settings.text, "--x");
}

// The same setting is --FR-SOLID-OPACITY on the command line and --WM-SOLID-OPACITY in a profile,
// and each source refuses the other's name. After both refusals the default of 255 is untouched.
TEST_F(OptionsTest, FrameOpacityAnswersToOneNamePerSource) {
  EXPECT_EQ(ApplyOption("--WM-SOLID-OPACITY", "128", kCmd), OptionResult::kNotAnOption);
  EXPECT_EQ(g_settings.solidOpacity, 255);
  EXPECT_EQ(ApplyOption("--FR-SOLID-OPACITY", "128", kProfile), OptionResult::kNotAnOption);
  EXPECT_EQ(g_settings.solidOpacity, 255);
  EXPECT_EQ(ApplyOption("--WM-SOLID-OPACITY", "100", kProfile), OptionResult::kApplied);
  EXPECT_EQ(g_settings.solidOpacity, 100);
  EXPECT_EQ(ApplyOption("--FR-SOLID-OPACITY", "128", kCmd), OptionResult::kApplied);
  EXPECT_EQ(g_settings.solidOpacity, 128);
}

// Apart from case, a name has to match whole: a missing hyphen, a trailing blank or an extra
// letter makes it unknown. Names such as --INPUT are refused here as well, so the caller has to
// deal with them itself.
TEST_F(OptionsTest, NamesOutsideTheTableAreNotOptions) {
  const std::string_view names[] = {
      "--INPUT",     "--OUTPUT",     "--CONVERSION",   "--PROFILE",      "--",     "",
      "JPG-QUALITY", "-JPG-QUALITY", "--JPG-QUALITY ", "--JPG-QUALITYX", "--FONTS"};
  const settings::Settings before = g_settings;
  for (const std::string_view name : names) {
    EXPECT_EQ(ApplyOption(name, "5", kCmd), OptionResult::kNotAnOption) << name;
    EXPECT_EQ(ApplyOption(name, "5", kProfile), OptionResult::kNotAnOption) << name;
  }
  EXPECT_EQ(g_settings.jpgQuality, before.jpgQuality);
}

// Text and image share the one doWatermark setting, so the later option picks the kind. The
// other's value stays stored and is merely not chosen, as the text "hello" shows after the image
// is given.
TEST_F(OptionsTest, WatermarkKindFollowsTheLastOfTextAndImage) {
  ApplyOption("--WM-TEXT", "hello", kCmd);
  ApplyOption("--WM-IMAGE", "logo.png", kCmd);
  EXPECT_EQ(g_settings.doWatermark, 2);
  EXPECT_EQ(g_settings.text, "hello");
  EXPECT_EQ(g_settings.image, "logo.png");
  ApplyOption("--WM-TEXT", "again", kCmd);
  EXPECT_EQ(g_settings.doWatermark, 1);
}

// A repeated option is no error; the later value replaces the earlier, so the order of arguments
// counts.
TEST_F(OptionsTest, RepeatedOptionKeepsTheLastValue) {
  ApplyOption("--JPG-QUALITY", "10", kCmd);
  ApplyOption("--JPG-QUALITY", "20", kCmd);
  EXPECT_EQ(g_settings.jpgQuality, 20);
}

}  // namespace
}  // namespace quarlin::console
