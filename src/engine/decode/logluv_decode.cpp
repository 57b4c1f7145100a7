/*
 * Turns a LogLuv page into linear floating-point RGB, one band of rows at a time. DecodeLogLuv has
 * libtiff deliver XYZ float triples, BandReader fetches them, and XyzRowToRgb writes each row into
 * the FreeImage picture. The data format has to be set before the first read, because the row size
 * assumes three floats per pixel.
 */
#include "engine/decode/logluv_decode.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "engine/decode/band_reader.h"
#include "engine/decode/page_messages.h"

namespace quarlin::engine {

namespace {

void XyzRowToRgb(const std::uint8_t* in, FIRGBF* out, std::uint32_t width) {
  for (std::uint32_t x = 0; x < width; ++x, in += 3 * sizeof(float)) {
    float xyz[3];
    // Copied because a byte buffer need not be aligned for float.
    std::memcpy(xyz, in, sizeof xyz);
    const double cx = xyz[0], cy = xyz[1], cz = xyz[2];
    // Each row of weights sums to 1, so XYZ (1, 1, 1) gives RGB (1, 1, 1). Nothing is clamped:
    // negative values and values above 1 stay.
    out[x].red = static_cast<float>(2.690 * cx + -1.276 * cy + -0.414 * cz);
    out[x].green = static_cast<float>(-1.022 * cx + 1.978 * cy + 0.044 * cz);
    out[x].blue = static_cast<float>(0.061 * cx + -0.224 * cy + 1.163 * cz);
  }
}

}  // namespace

Bitmap DecodeLogLuv(TIFF* tiff, const PageLayout& layout) {
  if (tiff == nullptr || layout.tiled ||
      TIFFSetField(tiff, TIFFTAG_SGILOGDATAFMT, SGILOGDATAFMT_FLOAT) != 1) {
    FailPage("the LogLuv page cannot be decoded");
    return {};
  }
  const std::uint32_t width = layout.width, height = layout.height;
  const std::size_t rowBytes = std::size_t{width} * 3 * sizeof(float);
  BandReader reader(tiff, layout, rowBytes);
  if (!reader.Prepare()) return {};
  Bitmap picture(FreeImage_AllocateT(FIT_RGBF, static_cast<int>(width), static_cast<int>(height)));
  if (!picture) {
    FailPage("out of memory for the page");
    return {};
  }
  for (std::uint32_t y = 0; y < height; y += reader.BandRows()) {
    // The last band may be shorter: 10 rows in bands of 4 are read as 4, 4 and 2.
    const std::uint32_t rows = std::min(reader.BandRows(), height - y);
    const std::uint8_t* band = reader.Read(y, rows);
    if (band == nullptr) return {};
    for (std::uint32_t r = 0; r < rows; ++r) {
      // Bottom row first.
      auto* out = reinterpret_cast<FIRGBF*>(
          FreeImage_GetScanLine(picture.get(), static_cast<int>(height - 1 - (y + r))));
      XyzRowToRgb(band + rowBytes * r, out, width);
    }
  }
  return picture;
}

}  // namespace quarlin::engine
