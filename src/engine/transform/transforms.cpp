/*
 * Applies the picture steps of the settings: rotation, resize, flips, colour correction,
 * greyscale, threshold and dither. Each page step takes over the Bitmap and hands it back as it
 * came when the step is switched off; otherwise it returns a replaced or edited picture. An empty
 * Bitmap marks a failure and passes unchanged through whatever step follows. The steps share
 * nothing but the run's settings and limits, which they only read, and several first bring depths
 * they cannot work on to 24 bits with ConvertToRgb24. ResizeTarget is plain arithmetic, so a
 * page's final size can be asked without a picture.
 */
#include "engine/transform/transforms.h"

#include <array>
#include <cmath>
#include <cstdint>

#include "engine/decode/loading.h"
#include "engine/run_context.h"
#include "engine/transform/bit_depth.h"
#include "settings/settings.h"

namespace quarlin::engine {

namespace {

// clang-format off
constexpr std::array<FREE_IMAGE_FILTER, 6> kResizeFilters{
  FILTER_BOX, FILTER_BILINEAR, FILTER_BSPLINE, FILTER_BICUBIC, FILTER_CATMULLROM, FILTER_LANCZOS3,
};
// The position in the table is the code held in the settings, here and in the filter table above,
// so reordering entries would change what existing settings select.
constexpr std::array<FREE_IMAGE_DITHER, 7> kDitherAlgorithms{
  FID_FS, FID_BAYER4x4, FID_BAYER8x8, FID_BAYER16x16, FID_CLUSTER6x6, FID_CLUSTER8x8, FID_CLUSTER16x16,
};
// clang-format on

template <typename T, std::size_t N>
T ByCode(const std::array<T, N>& table, int code, T fallback) {
  // The sign is tested before the cast, since a negative code would turn into a huge index. With
  // six resize filters, codes -1 and 6 both give the fallback.
  return code >= 0 && static_cast<std::size_t>(code) < N ? table[static_cast<std::size_t>(code)]
                                                         : fallback;
}

unsigned Bits(const Bitmap& picture) { return FreeImage_GetBPP(picture.get()); }

// One side of the target: pixels, or a percentage of the current side; 0 for another unit.
int TargetSide(int value, int unit, int current) {
  // Half of 333 pixels is 166.5 and rounds to 167. The 0 for an unknown unit makes ResizeTarget
  // keep the page's size.
  switch (unit) {
    case 0: return value;
    case 1: return static_cast<int>(std::lround(value / 100.0 * current));
    default: return 0;
  }
}

int RoundHalfAway(float value) { return static_cast<int>(std::lround(value)); }

}  // namespace

Bitmap RotatePage(Bitmap picture, const RunContext& run) {
  const int angle = run.settings.imageRotation;
  if (!picture || run.settings.doImageRotation == 0 || angle < 1 || angle > 359) return picture;
  const unsigned bits = Bits(picture);
  // Rotation blends neighbouring pixels, which palette indices do not allow, so 16 bits and fewer
  // become RGB, as do pictures above 32 bits.
  if (bits <= 16 || bits > 32) picture = ConvertToRgb24(std::move(picture));
  if (!picture) return picture;
  switch (run.settings.imageRotationType) {
    case 0: {
      const settings::Rgb colour = settings::ParseColor(run.settings.imageRotationBackColor);
      RGBQUAD background{};
      background.rgbRed = colour.red;
      background.rgbGreen = colour.green;
      background.rgbBlue = colour.blue;
      // This form enlarges the canvas to hold the turned page and fills the uncovered corners with
      // the background colour.
      return Replace(std::move(picture), [&](FIBITMAP* dib) {
        return FreeImage_Rotate(dib, static_cast<double>(angle), &background);
      });
    }
    case 1:
      // This form keeps the page's size and turns it about its centre, so corners can be cut off.
      // With the mask off, FreeImage fills the uncovered areas by mirroring the picture.
      return Replace(std::move(picture), [angle](FIBITMAP* dib) {
        return FreeImage_RotateEx(dib, static_cast<double>(angle), 0.0, 0.0,
                                  FreeImage_GetWidth(dib) / 2.0, FreeImage_GetHeight(dib) / 2.0,
                                  FALSE);
      });
    default: return picture;
  }
}

TargetSize ResizeTarget(int width, int height, const settings::Settings& s) {
  const TargetSize unchanged{width, height};
  if (s.doImageResize == 0) return unchanged;
  int tw = TargetSide(s.imageWidth, s.imageWidthUnit, width);
  int th = TargetSide(s.imageHeight, s.imageHeightUnit, height);
  // Both sides must come out positive, even when the aspect ratio is kept and one of them is about
  // to be replaced.
  if (tw <= 0 || th <= 0 || (tw == width && th == height)) return unchanged;
  // Type 1 does not enlarge a page that is smaller on both sides. A page of 800 by 600 with a
  // target of 1000 by 500 still goes on, because its height exceeds the target.
  if (s.imageResizeType == 1 && width < tw && height < th) return unchanged;
  // The target of the longer side stands and the other follows from the page's ratio: 2000 by 1000
  // into 500 by 500 gives 500 by 250, and 1000 by 2000 gives 250 by 500. For a square page the
  // height follows the width.
  if (s.keepAspectRatio != 0 && width > 0 && height > 0) {
    if (width < height) {
      tw = RoundHalfAway(static_cast<float>(th) /
                         (static_cast<float>(height) / static_cast<float>(width)));
    } else {
      th = RoundHalfAway(static_cast<float>(tw) /
                         (static_cast<float>(width) / static_cast<float>(height)));
    }
    // A very narrow page keeps at least one pixel across rather than failing.
    if (tw < 1) tw = 1;
    if (th < 1) th = 1;
  }
  return {tw, th};
}

Bitmap ResizePage(Bitmap picture, int width, int height, const RunContext& run) {
  if (!picture) return picture;
  // The target and the test for no change both rest on the width and height passed in, not on the
  // picture's own size.
  const TargetSize target = ResizeTarget(width, height, run.settings);
  if (target.width == width && target.height == height) return picture;
  // A target the page could not be held at fails the page instead of exhausting memory.
  const std::uint64_t bytes = std::uint64_t{static_cast<unsigned>(target.width)} *
                              static_cast<unsigned>(target.height) *
                              std::max(4U, Bits(picture) / 8);
  // At least four bytes a pixel are counted, so a target of 20,000 by 20,000 needs 1.6 billion
  // bytes even for a bilevel page.
  if (bytes > run.limits.maxDecodedPageBytes) return {};
  const FREE_IMAGE_FILTER filter =
      ByCode(kResizeFilters, run.settings.imageResizeAlgorithm, FILTER_BICUBIC);
  return Replace(std::move(picture), [&](FIBITMAP* dib) {
    return FreeImage_Rescale(dib, target.width, target.height, filter);
  });
}

Bitmap FlipPage(Bitmap picture, const RunContext& run) {
  if (!picture) return picture;
  // FreeImage flips in place, so the same bitmap is returned. A failed flip gives up the picture,
  // so a page is not saved unflipped.
  if (run.settings.doImageFlipHorizontal != 0 && !FreeImage_FlipHorizontal(picture.get()))
    return {};
  if (run.settings.doImageFlipVertical != 0 && !FreeImage_FlipVertical(picture.get())) return {};
  return picture;
}

Bitmap AdjustPageColours(Bitmap picture, const RunContext& run) {
  if (!picture || run.settings.doImageColorCorrection == 0) return picture;
  const unsigned bits = Bits(picture);
  if (bits < 8 || bits > 32) picture = ConvertToRgb24(std::move(picture));
  if (!picture) return picture;
  const BOOL invert = run.settings.imageInvert != 0 ? TRUE : FALSE;
  // FreeImage_AdjustColors answers FALSE both when it fails and when the values ask for no
  // change at all (brightness 0, contrast 0, gamma 1): only the first is a failure.
  std::array<BYTE, 256> table{};
  // The return value is the number of adjustments, and 0 means there is nothing to do; the table
  // itself is not used. The arguments must match those of FreeImage_AdjustColors below, or this
  // check would answer for different values.
  if (FreeImage_GetAdjustColorsLookupTable(table.data(), run.settings.imageBrightness,
                                           run.settings.imageContrast, run.settings.imageGamma,
                                           invert) == 0) {
    return picture;
  }
  if (!FreeImage_AdjustColors(picture.get(), run.settings.imageBrightness,
                              run.settings.imageContrast, run.settings.imageGamma, invert)) {
    return {};
  }
  return picture;
}

Bitmap GreyscalePage(Bitmap picture, const RunContext& run) {
  if (!picture || run.settings.doImageGreyscale == 0) return picture;
  // Deep and floating-point pages thus get the grey stretch or tone mapping of ConvertToRgb24
  // before their colour is dropped.
  if (Bits(picture) > 32) picture = ConvertToRgb24(std::move(picture));
  return Replace(std::move(picture), FreeImage_ConvertToGreyscale);
}

Bitmap ThresholdPage(Bitmap picture, const RunContext& run) {
  if (!picture || run.settings.doImageThreshold == 0) return picture;
  const unsigned bits = Bits(picture);
  if (bits > 32 || bits < 4) picture = ConvertToRgb24(std::move(picture));
  // The library takes one byte: the low eight bits of the setting.
  const auto level = static_cast<BYTE>(run.settings.imageThreshold & 0xFF);
  // A setting of 300 arrives as 44. The result has one bit a pixel: greys below the level turn
  // black, the others white.
  return Replace(std::move(picture),
                 [level](FIBITMAP* dib) { return FreeImage_Threshold(dib, level); });
}

Bitmap DitherPage(Bitmap picture, const RunContext& run) {
  if (!picture || run.settings.doImageDither == 0) return picture;
  const unsigned bits = Bits(picture);
  if (bits > 32 || bits < 4) picture = ConvertToRgb24(std::move(picture));
  const FREE_IMAGE_DITHER algorithm =
      ByCode(kDitherAlgorithms, run.settings.imageDitherAlgorithm, FID_FS);
  // The result has one bit a pixel, so ConvertBitDepth leaves it alone when its target is 1 and
  // does not dither it a second time.
  return Replace(std::move(picture),
                 [algorithm](FIBITMAP* dib) { return FreeImage_Dither(dib, algorithm); });
}

}  // namespace quarlin::engine
