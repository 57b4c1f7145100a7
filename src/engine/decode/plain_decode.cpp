#include "engine/decode/plain_decode.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "engine/decode/band_reader.h"
#include "engine/decode/page_messages.h"
#include "engine/decode/rows_to_srgb_beside.h"

#if defined(__x86_64__) || defined(__i386__)
#include <tmmintrin.h>
#endif

namespace quarlin::engine {

namespace {

// The palette the picture of a grey or palette page carries: grey levels spread evenly from
// black (white for min-is-white pages), or the page's colour map, whose 16-bit entries are
// scaled down unless all of them are 8-bit values already.
bool FillPalette(TIFF* tiff, const PageLayout& layout, FIBITMAP* picture) {
  RGBQUAD* palette = FreeImage_GetPalette(picture);
  const unsigned entries = 1U << layout.bitsPerSample;
  if (layout.photometric != PHOTOMETRIC_PALETTE) {
    const bool minIsWhite = layout.photometric == PHOTOMETRIC_MINISWHITE;
    const unsigned step = 255 / (entries - 1);
    for (unsigned i = 0; i < entries; ++i) {
      const auto level = static_cast<BYTE>(minIsWhite ? 255 - i * step : i * step);
      palette[i] = RGBQUAD{level, level, level, 0};
    }
    return true;
  }
  std::uint16_t *red = nullptr, *green = nullptr, *blue = nullptr;
  if (TIFFGetField(tiff, TIFFTAG_COLORMAP, &red, &green, &blue) != 1 || red == nullptr ||
      green == nullptr || blue == nullptr) {
    FailPage("the palette page has no colour map");
    return false;
  }
  bool sixteenBit = false;
  for (unsigned i = 0; i < entries; ++i) {
    sixteenBit = sixteenBit || red[i] >= 256 || green[i] >= 256 || blue[i] >= 256;
  }
  const auto scale = [sixteenBit](std::uint16_t v) {
    return static_cast<BYTE>(sixteenBit ? std::uint32_t{v} * 255 / 65535 : v);
  };
  for (unsigned i = 0; i < entries; ++i) {
    palette[i].rgbRed = scale(red[i]);
    palette[i].rgbGreen = scale(green[i]);
    palette[i].rgbBlue = scale(blue[i]);
    palette[i].rgbReserved = 0;
  }
  return true;
}

Bitmap Allocate(const PageLayout& layout) {
  const int width = static_cast<int>(layout.width), height = static_cast<int>(layout.height);
  const int bits = layout.bitsPerSample * layout.samplesPerPixel;
  switch (bits) {
    case 16: return Bitmap(FreeImage_AllocateT(FIT_UINT16, width, height, 16));
    case 48: return Bitmap(FreeImage_AllocateT(FIT_RGB16, width, height, 48));
    default: return Bitmap(FreeImage_Allocate(width, height, bits));
  }
}

void SwapRedBlue(const std::uint8_t* in, BYTE* out, unsigned from, unsigned width) {
  in += std::size_t{from} * 3;
  out += std::size_t{from} * 3;
  for (unsigned x = from; x < width; ++x, in += 3, out += 3) {
    out[FI_RGBA_RED] = in[0];
    out[FI_RGBA_GREEN] = in[1];
    out[FI_RGBA_BLUE] = in[2];
  }
}

#if (defined(__x86_64__) || defined(__i386__)) && FI_RGBA_RED == 2
// Five pixels a step with one byte shuffle: the swap runs at memory speed instead of at a
// third of it, which is a few per cent of a whole RGB page's conversion.
[[gnu::target("ssse3")]] void SwapRedBlueWide(const std::uint8_t* in, BYTE* out, unsigned width) {
  const __m128i order = _mm_setr_epi8(2, 1, 0, 5, 4, 3, 8, 7, 6, 11, 10, 9, 14, 13, 12, 15);
  unsigned x = 0;
  // Each step reads and writes 16 bytes and keeps 15; the 16th is written again by the next.
  for (; x + 6 <= width; x += 5) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + std::size_t{x} * 3));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + std::size_t{x} * 3),
                     _mm_shuffle_epi8(v, order));
  }
  SwapRedBlue(in, out, x, width);
}

void SwapRedBlueRow(const std::uint8_t* in, BYTE* out, unsigned width) {
  static const bool wide = __builtin_cpu_supports("ssse3");
  if (wide) {
    SwapRedBlueWide(in, out, width);
  } else {
    SwapRedBlue(in, out, 0, width);
  }
}
#else
void SwapRedBlueRow(const std::uint8_t* in, BYTE* out, unsigned width) {
  SwapRedBlue(in, out, 0, width);
}
#endif

}  // namespace

Bitmap DecodePlain(TIFF* tiff, const PageLayout& layout, PageColour* toSrgb) {
  if (tiff == nullptr || !PlainDecodable(layout)) {
    FailPage("the page's sample layout is not supported");
    return {};
  }
  // The JPEG codec turns YCbCr into RGB itself, subsampling and all.
  if (layout.photometric == PHOTOMETRIC_YCBCR &&
      TIFFSetField(tiff, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB) != 1) {
    FailPage("the JPEG page cannot be decoded as RGB");
    return {};
  }
  const std::uint32_t width = layout.width, height = layout.height;
  const std::size_t pixelBits = std::size_t{layout.bitsPerSample} * layout.samplesPerPixel;
  const std::size_t rowBytes = (std::size_t{width} * pixelBits + 7) / 8;
  BandReader reader(tiff, layout, rowBytes);
  if (!reader.Prepare()) return {};

  Bitmap picture = Allocate(layout);
  if (!picture) {
    FailPage("out of memory for the page");
    return {};
  }
  if (pixelBits <= 8 && !FillPalette(tiff, layout, picture.get())) return {};
  const bool rgb8 = pixelBits == 24;
  std::optional<RowsToSrgbBeside> converter;
  if (toSrgb != nullptr && pixelBits == 48) converter.emplace(picture.get(), layout.iccProfile);
  for (std::uint32_t y = 0; y < height; y += reader.BandRows()) {
    const std::uint32_t rows = std::min(reader.BandRows(), height - y);
    const std::uint8_t* band = reader.Read(y, rows);
    if (band == nullptr) return {};
    for (std::uint32_t r = 0; r < rows; ++r) {
      // FreeImage keeps the bottom row first, and RGB pixels as blue, green, red.
      BYTE* out = FreeImage_GetScanLine(picture.get(), static_cast<int>(height - 1 - (y + r)));
      const std::uint8_t* in = band + rowBytes * r;
      if (rgb8) {
        SwapRedBlueRow(in, out, width);
      } else {
        std::memcpy(out, in, rowBytes);
      }
    }
    if (converter) converter->Decoded(y + rows);
  }
  if (converter && converter->Finish()) *toSrgb = PageColour::kSrgb;
  return picture;
}

}  // namespace quarlin::engine
