/*
 * Checks how a watermark font name and its numeric codes become a concrete font. ResolveFontFamily
 * turns a name into an installed family or nothing, LoadWatermarkFont adds size, style and effect
 * from the settings, and DescribeFont turns that result into a Pango description. PrepareRun
 * builds on this and yields no run when a text watermark has no usable font. The tests share the
 * global settings, and the expected families presume that the Liberation and DejaVu fonts are
 * installed.
 */
#include "engine/overlay/watermark_font.h"

#include <gtest/gtest.h>

#include "engine/run_context.h"
#include "settings/settings.h"

namespace quarlin::engine {
namespace {

using settings::g_settings;

class WatermarkFontTest : public ::testing::Test {
 protected:
  // The settings are global to the process, so each test starts from a reset; otherwise a font
  // name left by one test would reach the next.
  void SetUp() override { settings::ResetSettings(true); }
};

TEST_F(WatermarkFontTest, NamesResolveToInstalledFamiliesOrAliases) {
  struct Case {
    const char* name;
    const char* family;  // null: cannot be created
  };
  // clang-format off
  const Case cases[] = {
      {"Arial",           "Liberation Sans"},  // metric-compatible alias
      {"Liberation Sans", "Liberation Sans"},
      {"liberation sans", "Liberation Sans"},  // fontconfig ignores case
      {"DejaVu Sans",     "DejaVu Sans"},
      {"Tahoma",          "DejaVu Sans"},      // a sans-serif by the generic rules
      {"Verdana",         "DejaVu Sans"},
      {"Georgia",         "DejaVu Serif"},     // a serif, not the sans-serif fallback
      {"Sans Serif",      "DejaVu Sans"},      // an alias of the generic family
      {"monospace",       "DejaVu Sans Mono"},
      {"NoSuchFont123",   nullptr},            // not the default family it falls back to
      {"Tahoma Nosuch",   nullptr},            // a known name inside does not count
      {"",                nullptr},
  };
  // clang-format on
  for (const Case& c : cases) {
    const auto family = ResolveFontFamily(c.name);
    if (c.family == nullptr) {
      EXPECT_FALSE(family) << c.name << " resolved to " << family.value_or("");
    } else {
      ASSERT_TRUE(family) << c.name;
      EXPECT_EQ(*family, c.family) << c.name;
    }
  }
}

TEST_F(WatermarkFontTest, LoadFollowsTheSettings) {
  g_settings.font = "Arial";
  g_settings.fontSize = 20;
  g_settings.fontStyle = 3;
  g_settings.fontEffect = 2;
  const std::optional<WatermarkFont> font = LoadWatermarkFont(g_settings);
  ASSERT_TRUE(font);
  EXPECT_EQ(font->family, "Liberation Sans");
  EXPECT_DOUBLE_EQ(font->points, 20);
  EXPECT_TRUE(font->bold);
  EXPECT_TRUE(font->italic);
  EXPECT_FALSE(font->underline);
  EXPECT_TRUE(font->strikeOut);

  const auto description = DescribeFont(*font);
  ASSERT_TRUE(description);
  // Pango counts font sizes in 1/PANGO_SCALE of a point: with its scale of 1024, 20 points become
  // 20480.
  EXPECT_EQ(pango_font_description_get_size(description.get()), 20 * PANGO_SCALE);
  EXPECT_EQ(pango_font_description_get_weight(description.get()), PANGO_WEIGHT_BOLD);
  EXPECT_EQ(pango_font_description_get_style(description.get()), PANGO_STYLE_ITALIC);
}

TEST_F(WatermarkFontTest, StyleAndEffectCodes) {
  struct Case {
    int style, effect;
    bool bold, italic, underline, strikeOut;
  };
  // clang-format off
  const Case cases[] = {
      {0, 0, false, false, false, false},
      {1, 1, true,  false, true,  false},
      {2, 0, false, true,  false, false},
      {3, 2, true,  true,  false, true},
      {7, 9, false, false, false, false},
  };
  // clang-format on
  for (const Case& c : cases) {
    // Style 1 is bold, 2 italic and 3 both, yet the codes are not bit flags: 7 has both low bits
    // set and must still give a plain font, as effect 9 must give no line. An unknown code does
    // not make loading fail.
    g_settings.fontStyle = static_cast<std::int8_t>(c.style);
    g_settings.fontEffect = static_cast<std::int8_t>(c.effect);
    const std::optional<WatermarkFont> loaded = LoadWatermarkFont(g_settings);
    ASSERT_TRUE(loaded);
    const WatermarkFont& font = *loaded;
    EXPECT_EQ(font.bold, c.bold) << c.style;
    EXPECT_EQ(font.italic, c.italic) << c.style;
    EXPECT_EQ(font.underline, c.underline) << c.effect;
    EXPECT_EQ(font.strikeOut, c.strikeOut) << c.effect;
  }
}

TEST_F(WatermarkFontTest, ARunWithATextWatermarkHoldsItsFontOrIsNotPrepared) {
  EXPECT_TRUE(LoadWatermarkFont(g_settings));  // the default "Arial"
  const auto noWatermark = PrepareRun("jpg", "/out", ConsoleLines::kNone);
  ASSERT_TRUE(noWatermark);
  // The font name is loadable here, so the empty font shows that the watermark kind decides, not
  // the name.
  EXPECT_FALSE(noWatermark->watermarkFont);

  g_settings.doWatermark = 1;
  const auto withFont = PrepareRun("jpg", "/out", ConsoleLines::kNone);
  ASSERT_TRUE(withFont);
  ASSERT_TRUE(withFont->watermarkFont);
  EXPECT_EQ(withFont->watermarkFont->family, "Liberation Sans");

  g_settings.font = "NoSuchFont123";
  EXPECT_FALSE(LoadWatermarkFont(g_settings));
  EXPECT_FALSE(PrepareRun("jpg", "/out", ConsoleLines::kNone));
  // A picture watermark needs no font.
  g_settings.doWatermark = 2;
  // The unresolvable name is still set, so this run succeeds only if the name does not matter for
  // a picture.
  EXPECT_TRUE(PrepareRun("jpg", "/out", ConsoleLines::kNone));
}

TEST_F(WatermarkFontTest, SizesOutsideTheUsableRangeAreBounded) {
  // Zero, a negative and a huge size must all still load, brought into the range from
  // kMinFontPoints to kMaxFontPoints instead of being refused.
  const int sizes[] = {0, -12, 1000000};
  for (const int size : sizes) {
    g_settings.fontSize = size;
    const std::optional<WatermarkFont> font = LoadWatermarkFont(g_settings);
    ASSERT_TRUE(font) << size;
    const double points = font->points;
    EXPECT_GE(points, kMinFontPoints) << size;
    EXPECT_LE(points, kMaxFontPoints) << size;
  }
}

}  // namespace
}  // namespace quarlin::engine
