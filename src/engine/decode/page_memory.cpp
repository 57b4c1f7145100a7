#include "engine/decode/page_memory.h"

#include <algorithm>

namespace quarlin::engine {

namespace {

constexpr std::uint64_t kMiB = std::uint64_t{1} << 20;

// Bits per pixel of the picture the decoder makes of the page.
unsigned PictureBits(const PageLayout& layout, PageDecoder decoder) {
  const unsigned bits = layout.bitsPerSample;
  const bool alpha = layout.extraSamples > 0;
  const bool real = layout.sampleFormat == SAMPLEFORMAT_IEEEFP;
  switch (decoder) {
    case PageDecoder::kPlain: return bits * layout.samplesPerPixel;
    case PageDecoder::kLogLuv: return 96;
    case PageDecoder::kLibtiffRgba: return alpha ? 32 : 24;
    case PageDecoder::kSamples: break;
  }
  switch (layout.photometric) {
    case PHOTOMETRIC_MINISBLACK:
    case PHOTOMETRIC_MINISWHITE:
    case PHOTOMETRIC_LOGL: return real ? 32 : bits > 8 ? 16 : 8;
    case PHOTOMETRIC_PALETTE: return bits > 8 ? 24 : 8;
    case PHOTOMETRIC_CIELAB:
    case PHOTOMETRIC_ICCLAB:
      if (bits > 8) return alpha ? 64 : 48;
      return alpha ? 32 : 24;
    default:
      if (real) return alpha ? 128 : 96;
      if (bits > 8) return alpha ? 64 : 48;
      return alpha ? 32 : 24;
  }
}

// Bits per pixel of what the steps after decoding turn a picture of `bits` into: deep grey
// becomes 8-bit grey, deep colour 24-bit (floating point through a floating-point copy of its
// own), alpha and palette pictures are brought to the JPEG writer's depths. Zero when the
// picture is written as it is.
unsigned ConvertedBits(unsigned bits, const PageLayout& layout) {
  const bool grey = layout.photometric == PHOTOMETRIC_MINISBLACK ||
                    layout.photometric == PHOTOMETRIC_MINISWHITE ||
                    layout.photometric == PHOTOMETRIC_LOGL;
  switch (bits) {
    case 8:
    case 24: return 0;
    case 16:
    case 32: return grey ? 8 : 24;
    case 96:
    case 128: return bits + 24;  // tone mapping's floating-point copy and its 24-bit result
    default: return grey || bits < 8 ? 8 : 24;
  }
}

std::uint64_t PictureBytes(const PageLayout& layout, unsigned bits) {
  // FreeImage rows are padded to 32 bits.
  const std::uint64_t pitch = (std::uint64_t{layout.width} * bits + 31) / 32 * 4;
  return pitch * layout.height;
}

// One strip or one row of tiles of every plane, as the decoders hold them.
std::uint64_t DecodeBuffers(TIFF* tiff, const PageLayout& layout, PageDecoder decoder) {
  if (decoder == PageDecoder::kLibtiffRgba) {
    return std::uint64_t{layout.width} * layout.height * 4;  // libtiff's RGBA raster
  }
  const std::uint64_t planes = layout.planar == PLANARCONFIG_SEPARATE ? layout.samplesPerPixel : 1;
  if (layout.tiled) {
    std::uint32_t tileLength = 0;
    TIFFGetField(tiff, TIFFTAG_TILELENGTH, &tileLength);
    return TIFFTileSize64(tiff) * planes +
           static_cast<std::uint64_t>(TIFFScanlineSize64(tiff)) * planes * tileLength;
  }
  std::uint32_t rows = layout.height;
  TIFFGetFieldDefaulted(tiff, TIFFTAG_ROWSPERSTRIP, &rows);
  rows = std::clamp<std::uint32_t>(rows, 1, layout.height);
  return static_cast<std::uint64_t>(TIFFScanlineSize64(tiff)) * planes * rows;
}

}  // namespace

std::uint64_t PageWorkingSet(TIFF* tiff, const PageLayout& layout, PageDecoder decoder,
                             const PageSteps& steps) {
  const unsigned bits = PictureBits(layout, decoder);
  const std::uint64_t picture = PictureBytes(layout, bits);
  std::uint64_t peak = picture + DecodeBuffers(tiff, layout, decoder);
  if (steps.rotates) peak = std::max(peak, 2 * picture);
  const unsigned converted = ConvertedBits(bits, layout);
  std::uint64_t written = picture;
  if (converted != 0) {
    peak = std::max(peak, picture + PictureBytes(layout, converted));
    written = PictureBytes(layout, converted > 96 ? 24 : converted);
  }
  if (steps.progressive) {
    // 16-bit coefficients of up to three components, beside the picture being written.
    const std::uint64_t components = bits == 8 || converted == 8 ? 1 : 3;
    peak = std::max(peak, written + std::uint64_t{layout.width} * layout.height * components * 2);
  }
  return peak;
}

std::string MemoryRefusal(const PageLayout& layout, std::uint64_t needed, std::uint64_t limit) {
  const auto mebibytes = [](std::uint64_t bytes) {
    return std::to_string((bytes + kMiB - 1) / kMiB);
  };
  return "the page (" + std::to_string(layout.width) + " x " + std::to_string(layout.height) +
         " pixels) would need " + mebibytes(needed) + " MiB of memory, more than the limit of " +
         mebibytes(limit) + " MiB; raise the limit with --max-page-memory=" + mebibytes(needed);
}

}  // namespace quarlin::engine
