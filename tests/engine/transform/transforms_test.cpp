/*
 * Tests rotation, resizing, flipping and the colour steps on small generated pictures. A test
 * changes the global g_settings and then calls Run(), which copies them into the run context that
 * the step receives. Settings pile up within a test, since nothing clears them between steps, so
 * later checks run with the earlier switches still on. Where a step should leave the bitmap alone
 * or work in place, the pointer from before the move is compared with the one returned.
 */
#include "engine/transform/transforms.h"

#include <gtest/gtest.h>

#include "engine/engine_test_setup.h"
#include "engine/tiff_fixtures.h"
#include "support/test_support.h"

namespace quarlin::engine {
namespace {

using settings::g_settings;

class TransformsTest : public ::testing::Test {
 protected:
  void SetUp() override { run_ = test::PrepareJpegRun(dir_.path().string()); }
  // The run with the settings as they are now.
  const RunContext& Run() {
    // The copy is taken at the call, so a setting changed afterwards needs another Run(). Every
    // call returns the same object.
    run_.settings = g_settings;
    return run_;
  }
  test::TempDir dir_;
  RunContext run_;
};

// Two red columns on the left and blue elsewhere, so left and right differ once w is above 2.
Bitmap Picture(unsigned w, unsigned h) {
  return test::MakeRgbPicture(w, h,
                              [](unsigned x, unsigned) { return x < 2 ? 0xFF0000U : 0x0000FFU; });
}

TEST_F(TransformsTest, RotationBySimpleAndAdvancedRules) {
  g_settings.doImageRotation = 1;
  g_settings.imageRotation = 90;
  Bitmap turned = RotatePage(Picture(10, 4), Run());
  ASSERT_TRUE(turned);
  EXPECT_EQ(FreeImage_GetWidth(turned.get()), 4U);
  EXPECT_EQ(FreeImage_GetHeight(turned.get()), 10U);

  // A square of side 20 turned by 45 degrees needs about 20 * 1.41 = 28 pixels, and the uncovered
  // corners show the back colour.
  g_settings.imageRotation = 45;
  g_settings.imageRotationBackColor = "00FF00";
  turned = RotatePage(Picture(20, 20), Run());
  ASSERT_TRUE(turned);
  EXPECT_GT(FreeImage_GetWidth(turned.get()), 20U);
  const test::Pixel corner = test::PixelAt(turned.get(), 0, 0);
  EXPECT_EQ(corner.green, 255);
  EXPECT_EQ(corner.red, 0);

  // Type 1 keeps the original size, with the angle still at 45.
  g_settings.imageRotationType = 1;
  turned = RotatePage(Picture(20, 12), Run());
  EXPECT_EQ(FreeImage_GetWidth(turned.get()), 20U);
  EXPECT_EQ(FreeImage_GetHeight(turned.get()), 12U);

  // Out of range angles change nothing, not even the depth.
  for (int angle : {0, 360}) {
    g_settings.imageRotation = angle;
    Bitmap oneBit(FreeImage_Allocate(8, 8, 1));
    FIBITMAP* before = oneBit.get();
    oneBit = RotatePage(std::move(oneBit), Run());
    EXPECT_EQ(oneBit.get(), before);
    EXPECT_EQ(FreeImage_GetBPP(oneBit.get()), 1U);
  }
}

TEST_F(TransformsTest, ResizeTargets) {
  // Unit 1 is a percentage: 50 of 1000x500 gives 500x250. With keep set, the source's longer side
  // fixes the scale in these rows: 400x800 with targets 100 and 400 is scaled by 400 / 800 to
  // 200x400. Type 1 leaves 500x400 alone when both targets are larger, yet 450x600 still applies.
  // A target of 0 or unit 2 also leaves the size unchanged.
  struct ResizeCase {
    int w, h, tw, wu, th, hu, keep, type, ew, eh;
  };
  // clang-format off
  const ResizeCase cases[] = {
    {1000, 500,  50, 1,  50, 1, 0, 0, 500, 250},
    {1000, 500, 800, 0, 800, 0, 1, 0, 800, 400},
    { 500, 400, 800, 0, 600, 0, 0, 1, 500, 400},
    { 500, 400, 450, 0, 600, 0, 0, 1, 450, 600},
    { 500, 400, 450, 0, 600, 0, 1, 1, 450, 360},
    { 500, 400,   0, 0, 600, 0, 0, 0, 500, 400},
    { 500, 400, 300, 2, 600, 0, 0, 0, 500, 400},
    { 400, 800, 100, 0, 400, 0, 1, 0, 200, 400},
  };
  // clang-format on
  g_settings.doImageResize = 1;
  for (const ResizeCase& c : cases) {
    g_settings.imageWidth = c.tw;
    g_settings.imageWidthUnit = static_cast<std::int8_t>(c.wu);
    g_settings.imageHeight = c.th;
    g_settings.imageHeightUnit = static_cast<std::int8_t>(c.hu);
    g_settings.keepAspectRatio = static_cast<std::int8_t>(c.keep);
    g_settings.imageResizeType = static_cast<std::int8_t>(c.type);
    const TargetSize t = ResizeTarget(c.w, c.h, g_settings);
    EXPECT_EQ(t.width, c.ew) << c.w << "x" << c.h << " to " << c.tw << "x" << c.th;
    EXPECT_EQ(t.height, c.eh) << c.w << "x" << c.h << " to " << c.tw << "x" << c.th;
  }
  g_settings.imageWidth = 5;
  g_settings.imageWidthUnit = 0;
  // imageHeightUnit isn't set here; it is still 0 from the last row of the table.
  g_settings.imageHeight = 2;
  g_settings.keepAspectRatio = 0;
  g_settings.imageResizeType = 0;
  g_settings.imageResizeAlgorithm = 99;  // falls back to bicubic
  const Bitmap small = ResizePage(Picture(10, 4), 10, 4, Run());
  ASSERT_TRUE(small);
  EXPECT_EQ(FreeImage_GetWidth(small.get()), 5U);
  EXPECT_EQ(FreeImage_GetHeight(small.get()), 2U);
}

TEST_F(TransformsTest, FlipsWorkInPlace) {
  g_settings.doImageFlipHorizontal = 1;
  Bitmap picture = Picture(4, 2);
  FIBITMAP* before = picture.get();
  picture = FlipPage(std::move(picture), Run());
  EXPECT_EQ(picture.get(), before);
  EXPECT_EQ(test::PixelAt(picture.get(), 0, 0).blue, 255);
  EXPECT_EQ(test::PixelAt(picture.get(), 3, 0).red, 255);
}

TEST_F(TransformsTest, ColourStepsAndTheirDepthRules) {
  g_settings.doImageColorCorrection = 1;
  g_settings.imageInvert = 1;
  Bitmap oneBit(FreeImage_Allocate(4, 4, 1));
  // Only entry 1 is made white; the new bitmap's pixels are all index 0, which is black.
  RGBQUAD* palette = FreeImage_GetPalette(oneBit.get());
  palette[1].rgbRed = palette[1].rgbGreen = palette[1].rgbBlue = 255;
  oneBit = AdjustPageColours(std::move(oneBit), Run());
  ASSERT_TRUE(oneBit);
  EXPECT_EQ(FreeImage_GetBPP(oneBit.get()), 24U);
  EXPECT_EQ(test::PixelAt(oneBit.get(), 0, 0).red, 255);  // black inverted

  g_settings.doImageGreyscale = 1;
  const Bitmap grey = GreyscalePage(Picture(4, 2), Run());
  EXPECT_EQ(FreeImage_GetBPP(grey.get()), 8U);

  g_settings.doImageThreshold = 1;
  g_settings.imageThreshold = 300;  // the low byte, 44, is the level
  // The levels lie on either side of 44. A threshold limited to 255 instead would turn both pixels
  // black.
  const Bitmap levels =
      test::MakeGreyPicture(2, 1, [](unsigned x, unsigned) { return x ? 45 : 43; });
  const Bitmap split = ThresholdPage(Bitmap(FreeImage_Clone(levels.get())), Run());
  ASSERT_TRUE(split);
  EXPECT_EQ(FreeImage_GetBPP(split.get()), 1U);
  EXPECT_EQ(test::PixelAt(split.get(), 0, 0).red, 0);
  EXPECT_EQ(test::PixelAt(split.get(), 1, 0).red, 255);

  g_settings.doImageDither = 1;
  g_settings.imageDitherAlgorithm = 42;  // falls back to Floyd-Steinberg
  const Bitmap dithered = DitherPage(Picture(8, 8), Run());
  ASSERT_TRUE(dithered);
  EXPECT_EQ(FreeImage_GetBPP(dithered.get()), 1U);
}

}  // namespace
}  // namespace quarlin::engine
