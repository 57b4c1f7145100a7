/*
 * Mirrors each pixel index of an 8-bit reversed-grey bitmap and rewrites the palette to match, so
 * the colours shown stay the same.
 */
#include "engine/output/writer_grey.h"

namespace quarlin::engine {

void ReverseMinIsWhiteForJpeg(FIBITMAP* picture) {
  if (picture == nullptr || !FreeImage_HasPixels(picture) ||
      FreeImage_GetImageType(picture) != FIT_BITMAP || FreeImage_GetBPP(picture) != 8 ||
      FreeImage_GetColorType(picture) != FIC_MINISWHITE) {
    return;
  }
  const unsigned width = FreeImage_GetWidth(picture), height = FreeImage_GetHeight(picture);
  for (unsigned y = 0; y < height; ++y) {
    BYTE* line = FreeImage_GetScanLine(picture, static_cast<int>(y));
    for (unsigned x = 0; x < width; ++x) line[x] = static_cast<BYTE>(255 - line[x]);
  }
  // Must go with the mirroring above: index 0, white until now, has become 255, which this rising
  // ramp shows as white.
  RGBQUAD* palette = FreeImage_GetPalette(picture);
  for (unsigned i = 0; i < 256; ++i) {
    palette[i].rgbRed = palette[i].rgbGreen = palette[i].rgbBlue = static_cast<BYTE>(i);
  }
}

}  // namespace quarlin::engine
