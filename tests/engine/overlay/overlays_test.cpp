/*
 * Draws frame borders and text or picture watermarks on small one-colour pages, then reads pixels
 * back to check position, colour and blending. The tests set the global settings, Run copies them
 * and the last loaded font into a run context, and Page adds the page's size; a setting therefore
 * has to be changed before the drawing call that should see it. Drawing functions take over the
 * bitmap given to them and return the page to go on with. Many checks measure where a colour
 * occurs, so bands, text and box have plain, fixed colours. The last test works on a layer
 * directly, without settings.
 */
#include "engine/overlay/overlays.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

#include "engine/overlay/overlays_layer.h"
#include "engine/page_context.h"
#include "engine/run_context.h"
#include "engine/tiff_fixtures.h"
#include "settings/settings.h"
#include "support/test_support.h"

namespace quarlin::engine {
namespace {

using settings::g_settings;

// Alpha is left out, so comparisons see only the three colour channels of a pixel.
struct Colour {
  int r = 0, g = 0, b = 0;
  bool operator==(const Colour&) const = default;
};
std::ostream& operator<<(std::ostream& out, const Colour& c) {
  return out << "(" << c.r << ", " << c.g << ", " << c.b << ")";
}

constexpr Colour kGrey{128, 128, 128};
constexpr Colour kWhite{255, 255, 255};
constexpr Colour kBlack{0, 0, 0};
constexpr Colour kRed{255, 0, 0};
constexpr Colour kGreen{0, 255, 0};
constexpr Colour kBlue{0, 0, 255};
constexpr Colour kYellow{255, 255, 0};

// A page of one colour; `bpp` 32 gives an opaque 32-bit page, 8 a grey one.
Bitmap MakePage(int width, int height, Colour colour, int bpp = 24) {
  Bitmap page(FreeImage_Allocate(width, height, bpp == 8 ? 8 : bpp, FI_RGBA_RED_MASK,
                                 FI_RGBA_GREEN_MASK, FI_RGBA_BLUE_MASK));
  if (!page) return page;
  if (bpp == 8) {
    // With a grey ramp as palette, index i shows as grey i, so the red value of `colour` can serve
    // as the index below. An 8-bit page therefore shows only that channel.
    RGBQUAD* palette = FreeImage_GetPalette(page.get());
    for (int i = 0; i < 256; ++i) {
      palette[i].rgbRed = palette[i].rgbGreen = palette[i].rgbBlue = static_cast<BYTE>(i);
    }
  }
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      if (bpp == 8) {
        BYTE index = static_cast<BYTE>(colour.r);
        FreeImage_SetPixelIndex(page.get(), x, y, &index);
      } else {
        // The first three values go in as blue, green, red, the order of RGBQUAD's fields. The 255
        // makes a 32-bit page opaque.
        RGBQUAD value{static_cast<BYTE>(colour.b), static_cast<BYTE>(colour.g),
                      static_cast<BYTE>(colour.r), 255};
        FreeImage_SetPixelColor(page.get(), x, y, &value);
      }
    }
  }
  return page;
}

// The colour at (x, y) counted from the top left corner.
Colour PixelAt(FIBITMAP* dib, int x, int y) {
  RGBQUAD value{};
  const int height = static_cast<int>(FreeImage_GetHeight(dib));
  // FreeImage counts rows from the bottom, so y = 0 on a page 300 high reads row 299. The call
  // fails on palettised pages, which is why 8-bit pages are compared only after drawing has made
  // them 24-bit.
  EXPECT_TRUE(FreeImage_GetPixelColor(dib, x, height - 1 - y, &value)) << x << "," << y;
  return {value.rgbRed, value.rgbGreen, value.rgbBlue};
}

bool Near(Colour a, Colour b, int tolerance) {
  return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance &&
         std::abs(a.b - b.b) <= tolerance;
}

// The smallest rectangle holding every pixel of `colour` (inclusive edges).
struct Box {
  // The edges start crossed so that the first match sets all four. Until then `right` stays -1 and
  // the width is meaningless, so Found comes first.
  int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
  bool Found() const { return right >= 0; }
  int Width() const { return right - left + 1; }
  int Height() const { return bottom - top + 1; }
};
// Only exact matches count, and a single stray pixel of the same colour stretches the box. The
// colour searched for must therefore appear nowhere but in the part being measured.
Box FindColour(FIBITMAP* dib, Colour colour) {
  Box box;
  const int width = static_cast<int>(FreeImage_GetWidth(dib));
  const int height = static_cast<int>(FreeImage_GetHeight(dib));
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      if (PixelAt(dib, x, y) == colour) {
        box.left = std::min(box.left, x);
        box.right = std::max(box.right, x);
        box.top = std::min(box.top, y);
        box.bottom = std::max(box.bottom, y);
      }
    }
  }
  return box;
}

bool SameAsColour(FIBITMAP* dib, Colour colour) {
  const int width = static_cast<int>(FreeImage_GetWidth(dib));
  const int height = static_cast<int>(FreeImage_GetHeight(dib));
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      if (!(PixelAt(dib, x, y) == colour)) return false;
    }
  }
  return true;
}

class OverlaysTest : public ::testing::Test {
 protected:
  void SetUp() override {
    settings::ResetSettings(true);
    file_.inputPath = "/tmp/scan.tif";
  }

  // Loads the watermark font the settings name for the runs that follow.
  bool LoadFont() {
    font_ = LoadWatermarkFont(g_settings);
    return font_.has_value();
  }
  // A run of the settings as they are now, with the font last loaded.
  const RunContext& Run() {
    // Copies settings and font into the one `run_` member and returns a reference to it. Later
    // changes to the settings have no effect until the next call, which overwrites the same
    // object.
    run_.settings = g_settings;
    run_.watermarkFont = font_;
    return run_;
  }
  // Page 1 of /tmp/scan.tif at `width` x `height`, in a run of the current settings.
  PageContext Page(int width, int height) {
    PageContext page(Run(), file_, 1, 0);
    // The size must be that of the bitmap drawn on; the %width% and %height% tokens are filled
    // from here.
    page.width = width;
    page.height = height;
    return page;
  }

  // The four bands get different colours, so one pixel tells which band covers it. The opacity is
  // not set here and keeps its current value.
  void SetFrame(int left, int right, int top, int bottom) {
    g_settings.doFrame = 1;
    g_settings.solidLeft = left;
    g_settings.solidRight = right;
    g_settings.solidTop = top;
    g_settings.solidBottom = bottom;
    g_settings.solidLeftColor = "FF0000";
    g_settings.solidRightColor = "00FF00";
    g_settings.solidTopColor = "0000FF";
    g_settings.solidBottomColor = "FFFF00";
  }

  // A text watermark in a visible green box with black text, plain drawing, 4 px padding.
  void SetBoxedText(const std::string& text) {
    g_settings.doWatermark = 1;
    g_settings.text = text;
    g_settings.font = "Liberation Sans";
    g_settings.fontSize = 16;
    g_settings.fontColor = "000000";
    g_settings.backColor = "00FF00";
    g_settings.backOpacity = 255;
    g_settings.textOpacity = 255;
    // Plain drawing leaves only exact green and black, which FindColour needs.
    g_settings.textAntialiasing = 0;
    // The padding keeps letters off the box's rim, so the green pixels reach all four edges and
    // their extent is that of the box.
    g_settings.textPadding = 4;
    g_settings.textPosition = 0;
    g_settings.textXOffset = 10;
    g_settings.textYOffset = 10;
    ASSERT_TRUE(LoadFont());
  }

  // The green box the text watermark leaves on a white page.
  Box DrawnBox(int width = 400, int height = 300) {
    Bitmap page = DrawWatermark(MakePage(width, height, kWhite), Page(width, height));
    EXPECT_TRUE(page);
    if (!page) return {};
    return FindColour(page.get(), kGreen);
  }

  std::optional<WatermarkFont> font_;
  RunContext run_;
  FileContext file_;
};

// --- Frame borders ---------------------------------------------------------------------------

TEST_F(OverlaysTest, FrameBandsShowTheirColoursAtEveryEdgeAndJoinDiagonally) {
  // The right band starts at x = 800 - 10 = 790 and the bottom one at y = 600 - 40 = 560, so 789
  // and 559 are the last page pixels.
  SetFrame(20, 10, 20, 40);
  Bitmap page = DrawFrameBorders(MakePage(800, 600, kGrey), Run());
  ASSERT_TRUE(page);
  EXPECT_EQ(FreeImage_GetWidth(page.get()), 800u);
  EXPECT_EQ(FreeImage_GetHeight(page.get()), 600u);
  EXPECT_EQ(FreeImage_GetBPP(page.get()), 24u);
  // At a corner the bands meet on the line from the page's corner to the inner corner. At (798,
  // 570) the pixel lies 2 of 10 in from the right but 30 of 40 up from the bottom, so it belongs
  // to the right band.
  struct Probe {
    int x, y;
    Colour expected;
    const char* where;
  };
  // clang-format off
  const Probe probes[] = {
      {  5, 300, kRed,    "left band"},
      { 19, 300, kRed,    "left band, inner pixel"},
      { 20, 300, kGrey,   "just inside the left band"},
      {795, 300, kGreen,  "right band"},
      {789, 300, kGrey,   "just inside the right band"},
      {400,   5, kBlue,   "top band"},
      {400,  20, kGrey,   "just below the top band"},
      {400, 580, kYellow, "bottom band"},
      {400, 559, kGrey,   "just above the bottom band"},
      {400, 300, kGrey,   "middle of the page"},
      { 15,   3, kBlue,   "top-left join, above the diagonal"},
      {  3,  15, kRed,    "top-left join, below the diagonal"},
      {795,   2, kBlue,   "top-right join, top side"},
      {798,  16, kGreen,  "top-right join, right side"},
      {  1, 590, kRed,    "bottom-left join, left side"},
      { 15, 595, kYellow, "bottom-left join, bottom side"},
      {798, 570, kGreen,  "bottom-right join, right side"},
      {792, 598, kYellow, "bottom-right join, bottom side"},
  };
  // clang-format on
  for (const Probe& p : probes) {
    EXPECT_EQ(PixelAt(page.get(), p.x, p.y), p.expected) << p.where;
  }
}

TEST_F(OverlaysTest, HalfOpaqueFrameLetsThePageShowThrough) {
  SetFrame(20, 20, 20, 20);
  g_settings.solidOpacity = 128;
  Bitmap page = DrawFrameBorders(MakePage(100, 80, kGrey), Run());
  ASSERT_TRUE(page);
  // 128/255 of the band over 127/255 of the grey page.
  const Colour left = PixelAt(page.get(), 5, 40);
  // The red channel is 128 + 128 * 127 / 255 = 191.7 and the others are 63.7; the tolerance of 1
  // allows for either rounding.
  EXPECT_TRUE(Near(left, {191, 64, 64}, 1)) << left;
  const Colour top = PixelAt(page.get(), 50, 5);
  EXPECT_TRUE(Near(top, {64, 64, 191}, 1)) << top;
  EXPECT_EQ(PixelAt(page.get(), 50, 40), kGrey);
}

TEST_F(OverlaysTest, TransparentFrameLeavesThePageAsItWasButAtTwentyFourBits) {
  SetFrame(20, 20, 20, 20);
  g_settings.solidOpacity = 0;
  Bitmap page = DrawFrameBorders(MakePage(60, 50, kGrey, 8), Run());
  ASSERT_TRUE(page);
  EXPECT_EQ(FreeImage_GetBPP(page.get()), 24u);
  EXPECT_TRUE(SameAsColour(page.get(), kGrey));
}

TEST_F(OverlaysTest, OpacityOutsideItsRangeIsTakenAsTheNearerEnd) {
  SetFrame(10, 10, 10, 10);
  g_settings.solidOpacity = 1000;
  Bitmap opaque = DrawFrameBorders(MakePage(50, 50, kGrey), Run());
  ASSERT_TRUE(opaque);
  EXPECT_EQ(PixelAt(opaque.get(), 3, 25), kRed);
  g_settings.solidOpacity = -5;
  Bitmap clear = DrawFrameBorders(MakePage(50, 50, kGrey), Run());
  ASSERT_TRUE(clear);
  EXPECT_TRUE(SameAsColour(clear.get(), kGrey));
}

TEST_F(OverlaysTest, ColourTextOfTheWrongLengthReadsAsBlack) {
  SetFrame(10, 10, 10, 10);
  // Three and seven digits, one too short and one too long. The top band keeps its own colour, so
  // a bad text affects just its own side.
  g_settings.solidLeftColor = "FFF";
  g_settings.solidRightColor = "FF00000";
  Bitmap page = DrawFrameBorders(MakePage(50, 50, kGrey), Run());
  ASSERT_TRUE(page);
  EXPECT_EQ(PixelAt(page.get(), 3, 25), kBlack);
  EXPECT_EQ(PixelAt(page.get(), 46, 25), kBlack);
  EXPECT_EQ(PixelAt(page.get(), 25, 3), kBlue);
}

TEST_F(OverlaysTest, FrameSwitchedOffLeavesThePageUntouched) {
  Bitmap original = MakePage(40, 30, kGrey, 8);
  // The address is noted before the move, because `original` is empty afterwards. The same address
  // coming back shows that no copy or conversion was made.
  FIBITMAP* raw = original.get();
  Bitmap page = DrawFrameBorders(std::move(original), Run());
  EXPECT_EQ(page.get(), raw);
  EXPECT_EQ(FreeImage_GetBPP(page.get()), 8u);
}

TEST_F(OverlaysTest, OversizedAndNegativeBandsDoNotBreakThePage) {
  struct Case {
    int left, right, top, bottom;
  };
  // Bands wider than the whole page, negative bands, and two side bands whose 60 + 60 exceeds the
  // 100 pixels of width, so that their inner edges cross.
  const Case cases[] = {{1000, 1000, 1000, 1000}, {-50, 0, -3, 0}, {60, 60, 5, 5}};
  for (const Case& c : cases) {
    SetFrame(c.left, c.right, c.top, c.bottom);
    Bitmap page = DrawFrameBorders(MakePage(100, 80, kGrey), Run());
    ASSERT_TRUE(page);
    EXPECT_EQ(FreeImage_GetWidth(page.get()), 100u);
    EXPECT_EQ(FreeImage_GetBPP(page.get()), 24u);
  }
  // Negative widths draw no band at all.
  SetFrame(-50, 0, -3, 0);
  Bitmap page = DrawFrameBorders(MakePage(100, 80, kGrey), Run());
  EXPECT_TRUE(SameAsColour(page.get(), kGrey));
}

TEST_F(OverlaysTest, PagesLargerThanOneTileAreFramedEverywhere) {
  SetFrame(3, 3, 3, 3);
  Bitmap page = DrawFrameBorders(MakePage(5000, 40, kGrey), Run());
  ASSERT_TRUE(page);
  // Columns 2047 and 2048 are neighbours and 4100 lies just past 4096, so a band that broke off or
  // shifted at a step of 2048 would show. Column 4996 is the last before the right band.
  for (const int x : {100, 2047, 2048, 4100, 4996}) {
    EXPECT_EQ(PixelAt(page.get(), x, 1), kBlue) << x;
    EXPECT_EQ(PixelAt(page.get(), x, 38), kYellow) << x;
    EXPECT_EQ(PixelAt(page.get(), x, 20), kGrey) << x;
  }
  EXPECT_EQ(PixelAt(page.get(), 4998, 20), kGreen);
}

// --- Text watermark ----------------------------------------------------------------------------

TEST_F(OverlaysTest, WatermarkTextKeepsLoneAndMissingPercentSigns) {
  g_settings.text = "100% sure";
  EXPECT_EQ(WatermarkText(Page(640, 480)), "100% sure");
  g_settings.text = "plain";
  EXPECT_EQ(WatermarkText(Page(640, 480)), "plain");
  g_settings.text = "a%EOL%b";  // a line break is not a file-name token
  EXPECT_EQ(WatermarkText(Page(640, 480)), "a%EOL%b");
}

TEST_F(OverlaysTest, WatermarkTextExpandsFileNameTokens) {
  g_settings.text = "%FileName% %width%x%height%";
  // Token names match in any case, and the file's extension is dropped. The x between the two
  // tokens is ordinary text.
  EXPECT_EQ(WatermarkText(Page(640, 480)), "scan 640x480");
  // The input's name is shown as it is, even when it spells tokens.
  file_.inputPath = "/in/%height%-%EXT%.tif";
  // One pass only: a second would turn the %height% that came from the name into 480.
  g_settings.text = "%filename% at %width%";
  EXPECT_EQ(WatermarkText(Page(640, 480)), "%height%-%EXT% at 640");
}

TEST_F(OverlaysTest, TextBoxAtBottomRightEndsAtTheFrameLessTheOffsets) {
  SetBoxedText("Quarlin");
  SetFrame(20, 20, 20, 20);
  g_settings.textBoundary = 1;
  // Position 8 is the bottom right corner. Measured from the frame, the box ends before x = 400 -
  // 20 - 10 = 370 and y = 300 - 20 - 10 = 270, so (369, 269) is its last pixel.
  g_settings.textPosition = 8;
  Bitmap page = DrawFrameBorders(MakePage(400, 300, kWhite), Run());
  page = DrawWatermark(std::move(page), Page(400, 300));
  ASSERT_TRUE(page);
  const Box box = FindColour(page.get(), kGreen);
  ASSERT_TRUE(box.Found());
  // The right band is green too; look at the box's own corner instead.
  EXPECT_EQ(PixelAt(page.get(), 369, 269), kGreen);
  EXPECT_EQ(PixelAt(page.get(), 370, 269), kWhite);
  EXPECT_EQ(PixelAt(page.get(), 369, 270), kWhite);
  EXPECT_EQ(PixelAt(page.get(), 300, 269), kGreen);
}

TEST_F(OverlaysTest, TextBoxPositionsFollowTheTable) {
  SetBoxedText("Box");
  const Box topLeft = DrawnBox();
  ASSERT_TRUE(topLeft.Found());
  EXPECT_EQ(topLeft.left, 10);
  EXPECT_EQ(topLeft.top, 10);
  const int w = topLeft.Width(), h = topLeft.Height();
  // Centred positions ignore the offset on that axis, and a number outside the table, such as 42,
  // puts the box at (0, 0) without offsets.
  struct Case {
    int position, left, top;
  };
  const Case cases[] = {
      {1, (400 - w) / 2, 10}, {2, 400 - w - 10, 10},           {4, (400 - w) / 2, (300 - h) / 2},
      {6, 10, 300 - h - 10},  {8, 400 - w - 10, 300 - h - 10}, {42, 0, 0},
  };
  for (const Case& c : cases) {
    g_settings.textPosition = static_cast<std::int8_t>(c.position);
    const Box box = DrawnBox();
    ASSERT_TRUE(box.Found()) << c.position;
    EXPECT_EQ(box.left, c.left) << c.position;
    EXPECT_EQ(box.top, c.top) << c.position;
    EXPECT_EQ(box.Width(), w) << c.position;
  }
}

TEST_F(OverlaysTest, LineBreakTokenInAnyCaseGivesOneMoreLine) {
  SetBoxedText("Hello World");
  g_settings.fontLeading = 5;
  const Box one = DrawnBox();
  g_settings.text = "Hello%EOL%World";
  const Box two = DrawnBox();
  ASSERT_TRUE(one.Found());
  ASSERT_TRUE(two.Found());
  const int padding = 2 * g_settings.textPadding;
  // Two lines of the same height with the leading between them.
  EXPECT_EQ(two.Height() - padding, 2 * (one.Height() - padding) + 5);
  EXPECT_LT(two.Width(), one.Width());
}

TEST_F(OverlaysTest, LonePercentIsDrawnAsWritten) {
  SetBoxedText("50%");
  const Box withSign = DrawnBox();
  g_settings.text = "50";
  const Box without = DrawnBox();
  ASSERT_TRUE(withSign.Found());
  EXPECT_GT(withSign.Width(), without.Width());
  EXPECT_EQ(withSign.Height(), without.Height());
}

TEST_F(OverlaysTest, OnlyAngleBetweenZeroAndFullTurnRotatesTheBox) {
  SetBoxedText("Hello World");
  const Box upright = DrawnBox();
  ASSERT_TRUE(upright.Found());
  // Turning can be seen only if the two sides differ, so this is checked before.
  ASSERT_GT(upright.Width(), upright.Height());
  struct Case {
    int angle;
    bool turned;
  };
  // Quarter turns swap width and height exactly. 360 and -90 lie outside the accepted range and
  // are left upright, not wrapped to 0 and 270.
  const Case cases[] = {{90, true}, {270, true}, {360, false}, {-90, false}, {0, false}};
  for (const Case& c : cases) {
    g_settings.textRotation = c.angle;
    const Box box = DrawnBox();
    ASSERT_TRUE(box.Found()) << c.angle;
    EXPECT_EQ(box.Width(), c.turned ? upright.Height() : upright.Width()) << c.angle;
    EXPECT_EQ(box.Height(), c.turned ? upright.Width() : upright.Height()) << c.angle;
  }
}

TEST_F(OverlaysTest, PlainTextHasHardEdgesAndVectorTextIsSmoothed) {
  SetBoxedText("Smooth Quarlin");
  g_settings.fontSize = 24;
  // Counts the pixels inside the box that are neither text nor box colour. With both parts opaque,
  // such pixels can come only from smoothed edges.
  const auto countBetween = [](FIBITMAP* dib, const Box& box) {
    int between = 0, black = 0;
    for (int y = box.top; y <= box.bottom; ++y) {
      for (int x = box.left; x <= box.right; ++x) {
        const Colour c = PixelAt(dib, x, y);
        if (c == kBlack)
          ++black;
        else if (!(c == kGreen))
          ++between;
      }
    }
    return std::pair{between, black};
  };
  Bitmap plain = DrawWatermark(MakePage(400, 300, kWhite), Page(400, 300));
  const Box plainBox = FindColour(plain.get(), kGreen);
  const auto [plainBetween, plainBlack] = countBetween(plain.get(), plainBox);
  EXPECT_EQ(plainBetween, 0);
  EXPECT_GT(plainBlack, 50);

  g_settings.textAntialiasing = 1;
  Bitmap smooth = DrawWatermark(MakePage(400, 300, kWhite), Page(400, 300));
  const Box smoothBox = FindColour(smooth.get(), kGreen);
  const auto [smoothBetween, smoothBlack] = countBetween(smooth.get(), smoothBox);
  EXPECT_GT(smoothBetween, 20);
  EXPECT_GT(smoothBlack, 0);
}

TEST_F(OverlaysTest, ZeroBackOpacityDrawsTextWithoutBox) {
  for (const int antialias : {0, 1}) {
    // SetBoxedText sets the background opacity and smoothing again in every round, so this round's
    // values must follow it.
    SetBoxedText("Quarlin");
    g_settings.textAntialiasing = static_cast<std::int8_t>(antialias);
    g_settings.backOpacity = 0;
    Bitmap page = DrawWatermark(MakePage(300, 200, kWhite), Page(300, 200));
    ASSERT_TRUE(page);
    EXPECT_FALSE(FindColour(page.get(), kGreen).Found()) << antialias;
    EXPECT_TRUE(FindColour(page.get(), kBlack).Found()) << antialias;
  }
}

TEST_F(OverlaysTest, HalfOpaqueBoxBlendsWithThePage) {
  SetBoxedText("Quarlin");
  g_settings.textAntialiasing = 1;
  g_settings.backOpacity = 128;
  Bitmap page = DrawWatermark(MakePage(300, 200, kBlack), Page(300, 200));
  ASSERT_TRUE(page);
  // Inside the padding, left of the text: half green over black.
  const Colour c = PixelAt(page.get(), 11, 11);
  // The box starts at 10, so (11, 11) is within its 4 px padding; 255 * 128 / 255 gives 128 green.
  EXPECT_TRUE(Near(c, {0, 128, 0}, 1)) << c;
}

TEST_F(OverlaysTest, UnderlineAddsARunOfTextColour) {
  SetBoxedText("Lined text");
  // Finds the longest unbroken black stretch in any row. Strokes of letters give short ones, while
  // an underline runs on below the words. The loop bounds match the 300 x 60 pages drawn below.
  const auto longestRun = [](FIBITMAP* dib) {
    int best = 0;
    for (int y = 0; y < 60; ++y) {
      int run = 0;
      for (int x = 0; x < 300; ++x) {
        run = PixelAt(dib, x, y) == kBlack ? run + 1 : 0;
        best = std::max(best, run);
      }
    }
    return best;
  };
  Bitmap plain = DrawWatermark(MakePage(300, 60, kWhite), Page(300, 60));
  g_settings.fontEffect = 1;
  // The font must be loaded again, as Run would otherwise pass on the one loaded without the
  // effect.
  ASSERT_TRUE(LoadFont());
  Bitmap underlined = DrawWatermark(MakePage(300, 60, kWhite), Page(300, 60));
  EXPECT_GT(longestRun(underlined.get()), longestRun(plain.get()) + 20);
}

TEST_F(OverlaysTest, TextIsSkippedWithoutALoadedFont) {
  SetBoxedText("Quarlin");
  font_.reset();
  Bitmap page = DrawWatermark(MakePage(100, 50, kWhite, 32), Page(100, 50));
  ASSERT_TRUE(page);
  EXPECT_EQ(FreeImage_GetBPP(page.get()), 24u);
  EXPECT_TRUE(SameAsColour(page.get(), kWhite));
}

TEST_F(OverlaysTest, AbsurdTextSettingsStillGiveAPage) {
  const std::string longText(5000, 'W');
  struct Case {
    const char* what;
    std::string text;
    int size, padding, offset, leading, rotation, opacity;
  };
  const Case cases[] = {
      {"size zero", "Quarlin", 0, 4, 10, 0, 0, 255},
      {"negative size", "Quarlin", -40, 4, 10, 0, 0, 255},
      {"huge size", "Q", 100000, 0, 0, 0, 0, 255},
      {"padding beyond the page", "Quarlin", 16, 100000, 10, 0, 0, 255},
      {"negative padding", "Quarlin", 16, -1000, 10, 0, 0, 255},
      {"offset beyond the page", "Quarlin", 16, 4, 5000, 0, 0, 255},
      {"negative offset", "Quarlin", 16, 4, -30, 0, 0, 255},
      {"negative leading", "a%eol%b%eol%c", 16, 0, 0, -500, 0, 255},
      {"thousands of characters", longText, 16, 4, 10, 0, 0, 255},
      {"thousands of characters, turned", longText, 16, 4, 10, 0, 45, 255},
      {"many lines, turned",
       [] {
         std::string t;
         for (int i = 0; i < 2000; ++i) t += "line%eol%";
         return t;
       }(),
       16, 4, 10, 0, 30, 255},
      {"opacity beyond its range", "Quarlin", 16, 4, 10, 0, 0, 9999},
      {"invalid UTF-8", "\xff\xfe bad", 16, 4, 10, 0, 0, 255},
      {"empty", "", 16, 0, 10, 0, 0, 255},
  };
  for (const Case& c : cases) {
    // The order matters: SetBoxedText resets size, padding, offsets and opacity, so the case's
    // values follow it, and the size is set before the font is loaded again.
    SetBoxedText(c.text);
    g_settings.fontSize = c.size;
    ASSERT_TRUE(LoadFont()) << c.what;
    g_settings.textPadding = c.padding;
    g_settings.textXOffset = c.offset;
    g_settings.textYOffset = c.offset;
    g_settings.fontLeading = c.leading;
    g_settings.textRotation = c.rotation;
    g_settings.textOpacity = c.opacity;
    g_settings.textPosition = 8;
    Bitmap page = DrawWatermark(MakePage(200, 120, kWhite), Page(200, 120));
    ASSERT_TRUE(page) << c.what;
    EXPECT_EQ(FreeImage_GetWidth(page.get()), 200u) << c.what;
    EXPECT_EQ(FreeImage_GetHeight(page.get()), 120u) << c.what;
    EXPECT_EQ(FreeImage_GetBPP(page.get()), 24u) << c.what;
  }
}

TEST_F(OverlaysTest, LongTextIsCutAtThePageEdge) {
  // Far wider than the page, so the box is cut to 200 - 10 = 190 pixels and reaches column 199.
  // That pixel may be box or text, hence the test for not white.
  SetBoxedText(std::string(3000, 'W'));
  Bitmap page = DrawWatermark(MakePage(200, 100, kWhite), Page(200, 100));
  ASSERT_TRUE(page);
  // Cut to the page less the offset from its top left corner: it reaches the right edge.
  EXPECT_NE(PixelAt(page.get(), 199, 15), kWhite);
  EXPECT_EQ(PixelAt(page.get(), 9, 15), kWhite);
}

// --- Picture watermark -------------------------------------------------------------------------

class PictureWatermarkTest : public OverlaysTest {
 protected:
  // Writes a picture of one colour (with alpha for 32 bits) in `format`.
  std::string WritePicture(const std::string& name, FREE_IMAGE_FORMAT format, int width, int height,
                           Colour colour, int bpp = 24, int alpha = 255) {
    Bitmap picture(FreeImage_Allocate(width, height, bpp, FI_RGBA_RED_MASK, FI_RGBA_GREEN_MASK,
                                      FI_RGBA_BLUE_MASK));
    EXPECT_TRUE(picture);
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        RGBQUAD value{static_cast<BYTE>(colour.b), static_cast<BYTE>(colour.g),
                      static_cast<BYTE>(colour.r), static_cast<BYTE>(alpha)};
        FreeImage_SetPixelColor(picture.get(), x, y, &value);
      }
    }
    const std::string path = dir_ / name;
    EXPECT_TRUE(FreeImage_Save(format, picture.get(), path.c_str(), 0)) << path;
    return path;
  }
  void UsePicture(const std::string& path) {
    // 2 selects the picture watermark, where SetBoxedText sets 1 for text. Opacity, greyscale and
    // rotation are not touched, so a test that uses a second picture keeps the values set for the
    // first.
    g_settings.doWatermark = 2;
    g_settings.image = path;
    g_settings.imagePosition = 0;
    g_settings.imageXOffset = 10;
    g_settings.imageYOffset = 10;
  }
  Bitmap Draw(int width, int height, Colour background) {
    return DrawWatermark(MakePage(width, height, background), Page(width, height));
  }
  test::TempDir dir_;
};

TEST_F(PictureWatermarkTest, PictureLargerThanThePageIsCutAtTheAreaLessOffsets) {
  // From the offset of 10 the page leaves 190 x 90 pixels, so the picture covers columns 10 to 199
  // and rows 10 to 99.
  UsePicture(WritePicture("big.png", FIF_PNG, 300, 300, kRed));
  Bitmap topLeft = Draw(200, 100, kWhite);
  ASSERT_TRUE(topLeft);
  EXPECT_EQ(PixelAt(topLeft.get(), 5, 5), kWhite);
  EXPECT_EQ(PixelAt(topLeft.get(), 10, 10), kRed);
  EXPECT_EQ(PixelAt(topLeft.get(), 199, 99), kRed);

  // At the bottom right the cut picture (190 x 90) starts at the top left corner.
  g_settings.imagePosition = 8;
  Bitmap bottomRight = Draw(200, 100, kWhite);
  ASSERT_TRUE(bottomRight);
  EXPECT_EQ(FindColour(bottomRight.get(), kRed).left, 0);
  EXPECT_EQ(FindColour(bottomRight.get(), kRed).right, 189);
  EXPECT_EQ(FindColour(bottomRight.get(), kRed).bottom, 89);
  EXPECT_EQ(PixelAt(bottomRight.get(), 190, 50), kWhite);
}

TEST_F(PictureWatermarkTest, InsideTheFrameThePictureIsInsetAndCut) {
  UsePicture(WritePicture("big.png", FIF_PNG, 300, 300, kRed));
  SetFrame(20, 20, 20, 20);
  // The frame leaves the area from 20 to 180 across and 20 to 80 down. Offsets of 10 move the
  // start to (30, 30), and the cut picture ends at (179, 79). Draw calls only DrawWatermark, so
  // the frame counts here through the settings.
  g_settings.imageBoundary = 1;
  Bitmap page = Draw(200, 100, kWhite);
  ASSERT_TRUE(page);
  const Box red = FindColour(page.get(), kRed);
  // The left band is red as well: check the cut picture's far corner and its start.
  EXPECT_EQ(PixelAt(page.get(), 30, 30), kRed);
  EXPECT_EQ(PixelAt(page.get(), 25, 25), kWhite);
  EXPECT_EQ(PixelAt(page.get(), 179, 79), kRed);
  EXPECT_EQ(red.bottom, 79);
}

TEST_F(PictureWatermarkTest, GreyValuesFollowTheWeightedFormula) {
  UsePicture(WritePicture("colour.bmp", FIF_BMP, 8, 6, {200, 100, 50}));
  // The sum is 31850, and 31850 / 256 = 124.4 is cut to 124. The weights add up to 256, so white
  // stays 255. BMP keeps the colours exactly, which allows an exact comparison.
  g_settings.imageGreyscale = 1;
  Bitmap page = Draw(40, 30, kWhite);
  ASSERT_TRUE(page);
  // (77 * 200 + 150 * 100 + 29 * 50) / 256 = 124.
  EXPECT_EQ(PixelAt(page.get(), 12, 12), (Colour{124, 124, 124}));
  g_settings.imageGreyscale = 0;
  Bitmap colour = Draw(40, 30, kWhite);
  EXPECT_EQ(PixelAt(colour.get(), 12, 12), (Colour{200, 100, 50}));
}

TEST_F(PictureWatermarkTest, OpacityAndThePicturesOwnAlphaBothApply) {
  UsePicture(WritePicture("white.bmp", FIF_BMP, 8, 8, kWhite));
  g_settings.imageOpacity = 128;
  Bitmap half = Draw(40, 30, kBlack);
  const Colour c = PixelAt(half.get(), 12, 12);
  EXPECT_TRUE(Near(c, {128, 128, 128}, 1)) << c;

  UsePicture(WritePicture("glass.png", FIF_PNG, 8, 8, kWhite, 32, 128));
  // Full opacity is set again so that the half tone can come only from the picture's own alpha of
  // 128.
  g_settings.imageOpacity = 255;
  Bitmap glass = Draw(40, 30, kBlack);
  const Colour g = PixelAt(glass.get(), 12, 12);
  EXPECT_TRUE(Near(g, {128, 128, 128}, 1)) << g;
  g_settings.imageOpacity = 0;
  Bitmap clear = Draw(40, 30, kBlack);
  EXPECT_TRUE(SameAsColour(clear.get(), kBlack));
}

TEST_F(PictureWatermarkTest, RotationTurnsThePicture) {
  UsePicture(WritePicture("bar.png", FIF_PNG, 30, 6, kRed));
  g_settings.watermarkImageRotation = 90;
  Bitmap page = Draw(100, 100, kWhite);
  const Box box = FindColour(page.get(), kRed);
  EXPECT_EQ(box.Width(), 6);
  EXPECT_EQ(box.Height(), 30);
  g_settings.watermarkImageRotation = 360;
  Bitmap upright = Draw(100, 100, kWhite);
  EXPECT_EQ(FindColour(upright.get(), kRed).Width(), 30);
}

TEST_F(PictureWatermarkTest, UnusablePicturesAreSkipped) {
  const std::string empty = dir_ / "empty.png";
  test::WriteFile(empty, "");
  const std::string text = dir_ / "notes.png";
  test::WriteFile(text, "this is not a picture at all");
  // A BMP header that declares 20000 x 20000 pixels and carries none of them.
  std::string header(54, '\0');
  const auto put32 = [&header](std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) header[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
  };
  header[0] = 'B';
  header[1] = 'M';
  // The BMP fields in order: file size, start of the pixels, header size, width and height, with
  // one plane and 24 bits set below. At three bytes a pixel the file claims 1.2 billion bytes but
  // ends after 54.
  put32(2, 54);
  put32(10, 54);
  put32(14, 40);
  put32(18, 20000);
  put32(22, 20000);
  header[26] = 1;
  header[28] = 24;
  const std::string huge = dir_ / "huge.bmp";
  test::WriteFile(huge, header);
  const std::string tiff = dir_ / "page.tif";
  {
    Bitmap picture = MakePage(8, 8, kRed);
    // A readable picture in a format that is not accepted as a watermark; it is refused for its
    // kind, not for its content.
    ASSERT_TRUE(FreeImage_Save(FIF_TIFF, picture.get(), tiff.c_str(), 0));
  }
  const std::string paths[] = {dir_ / "missing.png", empty, text, huge, tiff,
                               dir_.path().string(), ""};
  for (const std::string& path : paths) {
    UsePicture(path);
    Bitmap page = DrawWatermark(MakePage(40, 30, kWhite, 8), Page(40, 30));
    ASSERT_TRUE(page) << path;
    EXPECT_EQ(FreeImage_GetBPP(page.get()), 24u) << path;
    EXPECT_TRUE(SameAsColour(page.get(), kWhite)) << path;
  }
}

TEST_F(PictureWatermarkTest, OffsetsBeyondThePageLeaveItAsItIs) {
  UsePicture(WritePicture("small.png", FIF_PNG, 10, 10, kRed));
  // With -5 part of the picture would still overlap the page, but a negative offset leaves it out
  // altogether.
  for (const int offset : {1000, -5}) {
    g_settings.imageXOffset = offset;
    g_settings.imageYOffset = offset;
    Bitmap page = Draw(40, 30, kWhite);
    ASSERT_TRUE(page) << offset;
    EXPECT_TRUE(SameAsColour(page.get(), kWhite)) << offset;
  }
}

TEST_F(PictureWatermarkTest, JpegPicturesAreLaid) {
  UsePicture(WritePicture("photo.jpg", FIF_JPEG, 16, 16, kBlue));
  Bitmap page = Draw(60, 40, kWhite);
  ASSERT_TRUE(page);
  // JPEG is lossy, so blue may be off by a few steps; (18, 18) is near the middle of the 16-pixel
  // picture, away from its edges.
  EXPECT_TRUE(Near(PixelAt(page.get(), 18, 18), kBlue, 8));
  EXPECT_EQ(PixelAt(page.get(), 5, 5), kWhite);
}

TEST(OverlayLayerTest, ColourCountsOnlyWhereTheLayerShows) {
  // Colour means that red, green and blue are not all equal, by as little as 10, 10, 11, and that
  // alpha is above 0.
  struct Case {
    const char* name;
    BYTE red, green, blue, alpha;
    bool colour;
  };
  // clang-format off
  const Case cases[] = {
    {"transparent red",   255,   0,   0,   0, false},
    {"opaque grey",       128, 128, 128, 255, false},
    {"faint grey",        200, 200, 200,   1, false},
    {"opaque red",        255,   0,   0, 255, true},
    {"faint red",         255,   0,   0,   1, true},
    {"almost grey",        10,  10,  11, 255, true},
  };
  // clang-format on
  for (const Case& c : cases) {
    Bitmap layer = NewLayer(6, 4);
    ASSERT_TRUE(layer);
    EXPECT_FALSE(LayerHasColour(layer.get())) << "empty";
    BYTE* pixel = FreeImage_GetScanLine(layer.get(), 2) + 4 * 4;
    pixel[FI_RGBA_RED] = c.red;
    pixel[FI_RGBA_GREEN] = c.green;
    pixel[FI_RGBA_BLUE] = c.blue;
    pixel[FI_RGBA_ALPHA] = c.alpha;
    EXPECT_EQ(LayerHasColour(layer.get()), c.colour) << c.name;

    // The composite reports it, and never takes a mark back.
    bool laid = false;
    // The grey picture underneath has no colour of its own, so the mark can come only from the
    // layer.
    Bitmap grey = CompositeOver(
        layer, test::MakeRgbPicture(6, 4, [](unsigned, unsigned) { return 0x404040U; }), &laid);
    EXPECT_TRUE(grey);
    EXPECT_EQ(laid, c.colour) << c.name;
    laid = true;
    // The mark starts as true this time and must stay so even where the layer has no colour.
    grey = CompositeOver(layer, std::move(grey), &laid);
    EXPECT_TRUE(laid) << c.name;
  }
}

}  // namespace
}  // namespace quarlin::engine
