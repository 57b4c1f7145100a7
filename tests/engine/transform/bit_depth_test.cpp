/*
 * Tests which output depth is chosen for a format and how a picture is converted to it. The
 * fixture prepares a JPEG run in a temporary directory; the conversion tests build a PageContext
 * over that run, adjust its output settings or the page's source depth, and move a picture into
 * ConvertBitDepth. The results are then read from the returned bitmap and from the page's
 * outputBitDepth.
 */
#include "engine/transform/bit_depth.h"

#include <gtest/gtest.h>

#include "engine/engine_test_setup.h"
#include "engine/tiff_fixtures.h"
#include "support/test_support.h"

namespace quarlin::engine {
namespace {

class EncodingTest : public ::testing::Test {
 protected:
  void SetUp() override { run_ = test::PrepareJpegRun(dir_.path().string()); }
  test::TempDir dir_;
  RunContext run_;
  FileContext file_;
};

// A source deeper than the format allows gets the deepest one: jpg turns 64 into 24. Tiff turns 64
// into 96, the next allowed depth up, and an unknown format gives 0.
TEST_F(EncodingTest, AutomaticDepthTakesTheFirstAllowedDepthThatHoldsTheSource) {
  struct AutoCase {
    const char* format;
    int source, expected;
  };
  // clang-format off
  const AutoCase cases[] = {
    {"jpg", 1, 8}, {"jpg", 4, 8}, {"jpg", 8, 8}, {"jpg", 16, 24}, {"jpg", 24, 24}, {"jpg", 64, 24},
    {"tiff", 16, 24}, {"tiff", 64, 96}, {"nonsense", 8, 0},
  };
  // clang-format on
  for (const AutoCase& c : cases) {
    EXPECT_EQ(AutoBitDepth(c.format, c.source), c.expected) << c.format << " " << c.source;
  }
}

TEST_F(EncodingTest, TheDepthTable) {
  struct DepthCase {
    const char* format;
    int depth;
    unsigned bits;
  };
  // clang-format off
  const DepthCase cases[] = {
    {"jpg", 8, 8}, {"png", 8, 8}, {"bmp", 16, 16}, {"tga", 16, 16}, {"jpg", 24, 24},
    {"png", 32, 32}, {"tiff", 48, 48}, {"tiff", 96, 96}, {"png", 1, 1}, {"png", 4, 4},
  };
  // clang-format on
  run_.output.automaticDepth = false;
  for (const DepthCase& c : cases) {
    run_.output.formatName = c.format;
    run_.output.bitDepth = c.depth;
    // A new page each time, so an outputBitDepth left by the case before can't satisfy the check.
    PageContext page(run_, file_, 1, 0);
    const Bitmap out = ConvertBitDepth(
        test::MakeRgbPicture(4, 4, [](unsigned x, unsigned) { return x * 0x402010U; }), page);
    ASSERT_TRUE(out) << c.format << " " << c.depth;
    EXPECT_EQ(FreeImage_GetBPP(out.get()), c.bits) << c.format << " " << c.depth;
    EXPECT_EQ(page.outputBitDepth, c.depth);
  }
  // jpg at 8 bits is grey; png at 8 bits a quantized palette of the colours.
  run_.output.formatName = "jpg";
  run_.output.bitDepth = 8;
  PageContext page(run_, file_, 1, 0);
  Bitmap out = ConvertBitDepth(
      test::MakeRgbPicture(2, 1, [](unsigned, unsigned) { return 0xFF0000U; }), page);
  EXPECT_EQ(FreeImage_GetColorType(out.get()), FIC_MINISBLACK);
  // The page was built earlier but the new name is expected to take effect, so the page must refer
  // to run_ rather than hold a copy of it.
  run_.output.formatName = "png";
  out = ConvertBitDepth(test::MakeRgbPicture(2, 1, [](unsigned, unsigned) { return 0xFF0000U; }),
                        page);
  EXPECT_EQ(test::PixelAt(out.get(), 0, 0).red, 255);
  EXPECT_EQ(test::PixelAt(out.get(), 0, 0).green, 0);
  // 16 bits: 555 for tga, 565 for bmp.
  run_.output.bitDepth = 16;
  run_.output.formatName = "tga";
  out = ConvertBitDepth(test::MakeRgbPicture(2, 1, [](unsigned, unsigned) { return 0xFFFFFFU; }),
                        page);
  // Both layouts report 16 bits per pixel, so the masks are what tells them apart.
  EXPECT_EQ(FreeImage_GetGreenMask(out.get()), FI16_555_GREEN_MASK);
  run_.output.formatName = "bmp";
  out = ConvertBitDepth(test::MakeRgbPicture(2, 1, [](unsigned, unsigned) { return 0xFFFFFFU; }),
                        page);
  EXPECT_EQ(FreeImage_GetGreenMask(out.get()), FI16_565_GREEN_MASK);
  // A depth outside the table gives no picture.
  run_.output.bitDepth = 7;
  EXPECT_FALSE(
      ConvertBitDepth(test::MakeRgbPicture(2, 1, [](unsigned, unsigned) { return 0U; }), page));
}

TEST_F(EncodingTest, AutomaticDepthFollowsTheSourceAndKeepsPalettes) {
  PageContext page(run_, file_, 1, 0);
  page.sourceBitDepth = 1;
  Bitmap oneBit(FreeImage_Allocate(4, 4, 1));
  Bitmap out = ConvertBitDepth(std::move(oneBit), page);
  EXPECT_EQ(page.outputBitDepth, 8);
  EXPECT_EQ(FreeImage_GetBPP(out.get()), 8U);

  page.sourceBitDepth = 8;
  Bitmap palette = test::MakeGreyPicture(2, 2, [](unsigned, unsigned) { return 3; });
  // One coloured entry makes the palette more than a grey ramp. Getting the same bitmap back shows
  // that it was neither converted nor copied.
  FreeImage_GetPalette(palette.get())[3].rgbRed = 200;
  FIBITMAP* before = palette.get();
  out = ConvertBitDepth(std::move(palette), page);
  EXPECT_EQ(out.get(), before);
}

TEST_F(EncodingTest, CmykPixelsAreMixedNotReadAsRgb) {
  const std::string path = dir_ / "cmyk.tif";
  // No cyan or black with full magenta and yellow is pure red.
  ASSERT_TRUE(test::WriteTiff(path, {test::CmykPage(2, 2, 0, 255, 255, 0)}));
  // Without TIFF_CMYK FreeImage would convert to RGB while loading, and ConvertBitDepth would not
  // see ink values.
  Bitmap cmyk(FreeImage_Load(FIF_TIFF, path.c_str(), TIFF_CMYK));
  ASSERT_TRUE(cmyk);
  ASSERT_EQ(FreeImage_GetColorType(cmyk.get()), FIC_CMYK);
  PageContext page(run_, file_, 1, 0);
  page.sourceBitDepth = 32;
  const Bitmap rgb = ConvertBitDepth(std::move(cmyk), page);
  ASSERT_TRUE(rgb);
  const test::Pixel red = test::PixelAt(rgb.get(), 0, 0);
  EXPECT_EQ(red.red, 255);
  EXPECT_EQ(red.green, 0);
  EXPECT_EQ(red.blue, 0);
}

}  // namespace
}  // namespace quarlin::engine
