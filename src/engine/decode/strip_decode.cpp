/*
 * Reads plain strip pages through libtiff straight into a FreeImage bitmap. PlainKind sorts the
 * layout into a Plain value, and that value then decides the bitmap's type, the bytes a row must
 * have and how a row is copied. DecodePlainStrips goes down the page strip by strip with one
 * reused buffer. PlainStripsDecodable also looks at the metadata tags, which DecodePlainStrips
 * does not, so it has to be asked first. A failure gives an empty Bitmap, never a half-filled one.
 */
#include "engine/decode/strip_decode.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

#if defined(__x86_64__) || defined(__i386__)
#include <tmmintrin.h>
#endif

namespace quarlin::engine {

namespace {

enum class Plain { kNone, kRgb8, kGrey1, kGrey8, kGrey16 };

// Min-is-white pages of 1 and 8 bits keep their stored samples, because the palette carries the
// inversion. A 16-bit picture has no palette to do that, so only min-is-black is accepted there.
Plain PlainKind(const PageLayout& layout) {
  if (layout.tiled || layout.extraSamples != 0 ||
      (layout.sampleFormat != SAMPLEFORMAT_UINT && layout.sampleFormat != SAMPLEFORMAT_VOID)) {
    return Plain::kNone;
  }
  // These schemes give back the samples as they were stored. Others, JPEG among them, fall to the
  // default.
  switch (layout.compression) {
    case COMPRESSION_NONE:
    case COMPRESSION_LZW:
    case COMPRESSION_ADOBE_DEFLATE:
    case COMPRESSION_DEFLATE:
    case COMPRESSION_PACKBITS:
    case COMPRESSION_CCITTRLE:
    case COMPRESSION_CCITTFAX3:
    case COMPRESSION_CCITTFAX4: break;
    default: return Plain::kNone;
  }
  const bool grey =
      layout.photometric == PHOTOMETRIC_MINISBLACK || layout.photometric == PHOTOMETRIC_MINISWHITE;
  if (layout.photometric == PHOTOMETRIC_RGB && layout.samplesPerPixel == 3 &&
      layout.bitsPerSample == 8 && layout.planar == PLANARCONFIG_CONTIG) {
    return Plain::kRgb8;
  }
  // The planar setting is not tested for grey: with one sample a pixel, both arrangements are the
  // same.
  if (!grey || layout.samplesPerPixel != 1) return Plain::kNone;
  switch (layout.bitsPerSample) {
    case 1: return Plain::kGrey1;
    case 8: return Plain::kGrey8;
    case 16: return layout.photometric == PHOTOMETRIC_MINISBLACK ? Plain::kGrey16 : Plain::kNone;
    default: return Plain::kNone;
  }
}

// FreeImage's reader gives grey pages a palette: black to white, or white to black for
// min-is-white pages, with as many entries as the depth has values.
void GreyPalette(FIBITMAP* picture, unsigned entries, bool minIsWhite) {
  RGBQUAD* palette = FreeImage_GetPalette(picture);
  for (unsigned i = 0; i < entries; ++i) {
    // With 2 entries the levels are 0 and 255; with 256, level equals i. Fewer than 2 entries
    // would divide by zero.
    const unsigned level = i * 255 / (entries - 1);
    palette[i].rgbRed = palette[i].rgbGreen = palette[i].rgbBlue =
        static_cast<BYTE>(minIsWhite ? 255 - level : level);
    palette[i].rgbReserved = 0;
  }
}

Bitmap Allocate(Plain kind, const PageLayout& layout) {
  const int width = static_cast<int>(layout.width), height = static_cast<int>(layout.height);
  const bool minIsWhite = layout.photometric == PHOTOMETRIC_MINISWHITE;
  switch (kind) {
    case Plain::kRgb8: return Bitmap(FreeImage_Allocate(width, height, 24));
    case Plain::kGrey16: return Bitmap(FreeImage_AllocateT(FIT_UINT16, width, height, 16));
    case Plain::kGrey1:
    case Plain::kGrey8: {
      const unsigned bits = kind == Plain::kGrey1 ? 1 : 8;
      Bitmap picture(FreeImage_Allocate(width, height, static_cast<int>(bits)));
      if (picture) GreyPalette(picture.get(), 1U << bits, minIsWhite);
      return picture;
    }
    case Plain::kNone: break;
  }
  return {};
}

// Both pointers are to the start of the row; `from` lets the wide version leave its last pixels to
// this loop.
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
  // The loop stops while at least one pixel is left, so the stray 16th byte is always overwritten
  // here. For width 13 it steps at x = 0 and 5, and this call does pixels 10 to 12.
  SwapRedBlue(in, out, x, width);
}

void SwapRedBlueRow(const std::uint8_t* in, BYTE* out, unsigned width) {
  // The processor is asked once, on the first row. The wide version must not run without SSSE3, as
  // its instructions would be illegal there.
  static const bool wide = __builtin_cpu_supports("ssse3");
  if (wide) {
    SwapRedBlueWide(in, out, width);
  } else {
    SwapRedBlue(in, out, 0, width);
  }
}
#else
// The indexed copy follows FreeImage's channel order whichever it is, while the shuffle above
// holds only for red at byte 2.
void SwapRedBlueRow(const std::uint8_t* in, BYTE* out, unsigned width) {
  SwapRedBlue(in, out, 0, width);
}
#endif

// One decoded row into the picture's row: samples in file order, except that FreeImage keeps
// RGB pixels as blue, green, red.
void CopyRow(Plain kind, const std::uint8_t* in, BYTE* out, std::size_t rowBytes, unsigned width) {
  if (kind == Plain::kRgb8) {
    SwapRedBlueRow(in, out, width);
  } else {
    // 1-bit rows stay packed, and 16-bit samples are already in the machine's byte order, as
    // libtiff swaps them while decoding.
    std::memcpy(out, in, rowBytes);
  }
}

}  // namespace

bool PlainStripsDecodable(TIFF* tiff, const PageLayout& layout) {
  if (tiff == nullptr || PlainKind(layout) == Plain::kNone) return false;
  std::uint32_t length = 0;
  void* data = nullptr;
  return TIFFGetField(tiff, TIFFTAG_XMLPACKET, &length, &data) != 1 &&
         TIFFGetField(tiff, TIFFTAG_RICHTIFFIPTC, &length, &data) != 1;
}

Bitmap DecodePlainStrips(TIFF* tiff, const PageLayout& layout) {
  const Plain kind = PlainKind(layout);
  if (tiff == nullptr || kind == Plain::kNone) return {};
  const std::uint32_t width = layout.width, height = layout.height;
  std::uint32_t rowsPerStrip = 0;
  TIFFGetFieldDefaulted(tiff, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
  // A page without the tag gets libtiff's huge default, meaning one strip for the whole page. The
  // clamp keeps the buffer to the page's size, and the zero case would otherwise never advance the
  // loop.
  if (rowsPerStrip == 0 || rowsPerStrip > height) rowsPerStrip = height;
  const auto rowBytes = static_cast<std::size_t>(TIFFScanlineSize64(tiff));
  const std::size_t pixelBytes = kind == Plain::kGrey1
                                     ? (std::size_t{width} + 7) / 8
                                     : std::size_t{width} * (kind == Plain::kRgb8     ? 3
                                                             : kind == Plain::kGrey16 ? 2
                                                                                      : 1);
  // CopyRow trusts this equality for both its reads and its writes. A 1-bit row of 10 pixels, for
  // instance, must be 2 bytes.
  if (rowBytes != pixelBytes) return {};

  Bitmap picture = Allocate(kind, layout);
  if (!picture) return picture;
  std::vector<std::uint8_t> strip;
  try {
    strip.resize(rowBytes * rowsPerStrip);
  } catch (const std::bad_alloc&) {
    return {};
  }
  for (std::uint32_t y = 0; y < height; y += rowsPerStrip) {
    // The last strip may be shorter: 100 rows in strips of 30 start at 0, 30, 60 and 90, and the
    // last has 10.
    const std::uint32_t rows = std::min(rowsPerStrip, height - y);
    const auto wanted = static_cast<tmsize_t>(rowBytes * rows);
    // Both an error (-1) and a short count differ from `wanted`, and either drops the whole
    // picture.
    if (TIFFReadEncodedStrip(tiff, TIFFComputeStrip(tiff, y, 0), strip.data(), wanted) != wanted) {
      return {};
    }
    for (std::uint32_t r = 0; r < rows; ++r) {
      // FreeImage keeps the bottom row first.
      BYTE* out = FreeImage_GetScanLine(picture.get(), static_cast<int>(height - 1 - (y + r)));
      CopyRow(kind, strip.data() + rowBytes * r, out, rowBytes, width);
    }
  }
  return picture;
}

}  // namespace quarlin::engine
