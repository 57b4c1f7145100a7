/*
 * Source bits become the indices 0 and 255 unchanged, through a table built at compile time, and
 * the palette alone decides which colours they show. The palette is therefore set from the
 * source's colour type before the rows are expanded.
 */
#include "engine/decode/bilevel_expand.h"

#include <array>
#include <cstdint>
#include <cstring>

namespace quarlin::engine {

namespace {

// For each source byte, the eight target bytes it becomes, most significant bit first.
using Pattern = std::array<BYTE, 8>;
constexpr std::array<Pattern, 256> MakePatterns() {
  std::array<Pattern, 256> patterns{};
  for (unsigned byte = 0; byte < 256; ++byte) {
    for (unsigned bit = 0; bit < 8; ++bit) {
      // 0xA0 becomes 255, 0, 255 and five zeros.
      patterns[byte][bit] = (byte & (0x80U >> bit)) != 0 ? 255 : 0;
    }
  }
  return patterns;
}
constexpr std::array<Pattern, 256> kPatterns = MakePatterns();

void ExpandLine(BYTE* target, const BYTE* source, unsigned width) {
  const unsigned whole = width / 8;
  for (unsigned i = 0; i < whole; ++i)
    std::memcpy(target + std::size_t{i} * 8, kPatterns[source[i]].data(), 8);
  // A width of 10 leaves pixels 8 and 9, taken from the top bits of source[1]. With a multiple of
  // 8 the loop does not run, so no byte past the row is read.
  for (unsigned x = whole * 8; x < width; ++x) target[x] = kPatterns[source[whole]][x - whole * 8];
}

}  // namespace

Bitmap ExpandBilevelTo8Bits(FIBITMAP* dib) {
  if (!FreeImage_HasPixels(dib) || FreeImage_GetImageType(dib) != FIT_BITMAP ||
      FreeImage_GetBPP(dib) != 1) {
    return {};
  }
  const unsigned width = FreeImage_GetWidth(dib), height = FreeImage_GetHeight(dib);
  // FreeImage_Allocate gives 8-bit pictures a grey ramp, which the palette rules start from.
  Bitmap wide(FreeImage_Allocate(static_cast<int>(width), static_cast<int>(height), 8));
  if (!wide) return wide;
  FreeImage_CloneMetadata(wide.get(), dib);
  RGBQUAD* palette = FreeImage_GetPalette(wide.get());
  switch (FreeImage_GetColorType(dib)) {
    case FIC_PALETTE: {
      const RGBQUAD* old = FreeImage_GetPalette(dib);
      // The other entries keep the grey ramp, as no pixel uses them.
      palette[0] = old[0];
      palette[255] = old[1];
      break;
    }
    case FIC_MINISWHITE:
      for (unsigned i = 0; i < 256; ++i) {
        // A reversed ramp makes index 0 white and 255 black, so the pixels need no inverting.
        palette[i].rgbRed = palette[i].rgbGreen = palette[i].rgbBlue = static_cast<BYTE>(255 - i);
      }
      break;
    default: break;
  }
  for (unsigned y = 0; y < height; ++y) {
    ExpandLine(FreeImage_GetScanLine(wide.get(), static_cast<int>(y)),
               FreeImage_GetScanLine(dib, static_cast<int>(y)), width);
  }
  return wide;
}

}  // namespace quarlin::engine
