/*
 * Checks the setting table, the defaults and the conversion from text. The tests work on the
 * global g_settings, which the fixture resets to the console defaults before each one. A row of
 * SettingTable carries id, group, key and type; StorageOf turns the type into a storage kind, and
 * that decides which field function reaches the member in a given Settings object.
 */
#include "settings/settings.h"

#include <gtest/gtest.h>

#include <set>

#include "quarlin_build_config.h"
#include "settings/formats.h"

namespace quarlin::settings {
namespace {

class SettingsTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetSettings(true); }
};

TEST_F(SettingsTest, TableRowsAreIndexedByTheirIdAndUnique) {
  std::set<std::pair<Group, std::string_view>> seen;
  const auto table = SettingTable();
  for (std::size_t i = 0; i < table.size(); ++i) {
    // The numeric value of an id is its row number, so an enumerator and its row have to be added
    // or moved together.
    EXPECT_EQ(static_cast<std::size_t>(table[i].id), i);
    // A key alone may repeat: "Image Rotation" exists under both Transform and Watermark. Only the
    // pair of group and key is unique.
    EXPECT_TRUE(seen.insert({table[i].group, table[i].key}).second) << table[i].key;
  }
}

TEST_F(SettingsTest, ConsoleAndDesktopDefaultsDifferOnlyInKeepAspectRatio) {
  ResetSettings(true);
  EXPECT_EQ(g_settings.keepAspectRatio, 0);
  // A copy is needed, because the next reset overwrites the global.
  Settings console = g_settings;
  ResetSettings(false);
  EXPECT_EQ(g_settings.keepAspectRatio, 1);
  for (const auto& d : SettingTable()) {
    if (d.id == SettingId::keepAspectRatio || d.type == ValueType::DateTime) continue;
    // A new storage kind needs its own case here, or its rows go uncompared.
    switch (StorageOf(d.type)) {
      case Storage::Int8:
        EXPECT_EQ(Int8Field(console, d), Int8Field(g_settings, d)) << d.key;
        break;
      case Storage::Int32:
        EXPECT_EQ(Int32Field(console, d), Int32Field(g_settings, d)) << d.key;
        break;
      case Storage::Float:
        EXPECT_EQ(FloatField(console, d), FloatField(g_settings, d)) << d.key;
        break;
      case Storage::String:
        EXPECT_EQ(StringField(console, d), StringField(g_settings, d)) << d.key;
        break;
    }
  }
}

TEST_F(SettingsTest, NotableDefaults) {
  EXPECT_EQ(g_settings.jpgQuality, 95);
  EXPECT_EQ(g_settings.webpQuality, 100);
  EXPECT_EQ(g_settings.imageResizeAlgorithm, 3);
  EXPECT_EQ(g_settings.rawToneMapping, 2);
  EXPECT_EQ(g_settings.textPosition, 8);
  EXPECT_EQ(g_settings.imagePosition, 8);
  EXPECT_EQ(g_settings.backOpacity, 1);
  EXPECT_FLOAT_EQ(g_settings.imageGamma, 1.0F);
  EXPECT_EQ(g_settings.inputFormat, "tiff");
  EXPECT_EQ(g_settings.outputFormat, "jpg");
  EXPECT_EQ(g_settings.filenameMask, "%filename%.%ext%");
  EXPECT_EQ(g_settings.windowX, 100);  // no screen known
}

// A source build checks monthly; a distribution's build (QUARLIN_UPDATE_CHECK_DEFAULT off)
// schedules no check, in the desktop and console forms alike.
TEST_F(SettingsTest, UpdateRangeDefaultFollowsTheBuildOption) {
  const int expected = QUARLIN_UPDATE_CHECK_DEFAULT ? 2 : 5;
  for (const bool console : {false, true}) {
    ResetSettings(console);
    EXPECT_EQ(g_settings.updateRange, expected) << "console " << console;
  }
}

TEST_F(SettingsTest, WindowIsCentredOnAKnownScreen) {
  ResetSettings(false, {1920, 1080});
  EXPECT_EQ(g_settings.windowX, (1920 - 510) / 2);
  EXPECT_EQ(g_settings.windowY, (1080 - 260) / 2);
  // Centring would give (400 - 510) / 2 = -55 and (200 - 260) / 2 = -30. A screen smaller than the
  // window gets the fixed position 100, 100 instead.
  ResetSettings(false, {400, 200});
  EXPECT_EQ(g_settings.windowX, 100);
  EXPECT_EQ(g_settings.windowY, 100);
}

TEST_F(SettingsTest, FindSettingIgnoresCaseAndTellsGroupsApart) {
  const SettingDescriptor* transform = FindSetting("transform", "image rotation");
  const SettingDescriptor* watermark = FindSetting("WATERMARK", "Image Rotation");
  ASSERT_NE(transform, nullptr);
  ASSERT_NE(watermark, nullptr);
  EXPECT_EQ(transform->id, SettingId::imageRotation);
  EXPECT_EQ(watermark->id, SettingId::watermarkImageRotation);
  EXPECT_EQ(FindSetting("Output", "No Such Key"), nullptr);
}

TEST_F(SettingsTest, SetFromTextFollowsTheStorage) {
  SetFromText(g_settings, Descriptor(SettingId::outFoldersNumber), "200");
  // The field holds 8 signed bits, so 200 wraps to 200 - 256 = -56.
  EXPECT_EQ(g_settings.outFoldersNumber, -56);
  SetFromText(g_settings, Descriptor(SettingId::jpgQuality), "12px");
  // Reading stops at the first character that isn't a digit. Text without leading digits stores 0
  // and doesn't keep the former value.
  EXPECT_EQ(g_settings.jpgQuality, 12);
  SetFromText(g_settings, Descriptor(SettingId::jpgQuality), "abc");
  EXPECT_EQ(g_settings.jpgQuality, 0);
  SetFromText(g_settings, Descriptor(SettingId::imageGamma), "1.5");
  EXPECT_FLOAT_EQ(g_settings.imageGamma, 1.5F);
}

struct ColourCase {
  const char* text;
  Rgb expected;
};

TEST_F(SettingsTest, ParseColor) {
  const ColourCase cases[] = {
      {"FF8000", {255, 128, 0}}, {"ff8000", {255, 128, 0}}, {"FFF", {0, 0, 0}},
      {"", {0, 0, 0}},           {"00005G", {0, 0, 5}},     {"G01020", {0, 16, 32}},
  };
  // Each pair of digits is read separately up to its first invalid character: "5G" gives 5, and
  // "G0" gives 0 while the pairs after it still count as 16 and 32. The three-digit and the empty
  // text give black.
  for (const auto& c : cases) EXPECT_EQ(ParseColor(c.text), c.expected) << c.text;
  EXPECT_EQ(ParseColorAlpha("FF8000", 128), (Rgba{255, 128, 0, 128}));
}

}  // namespace
}  // namespace quarlin::settings
