#include "engine/decode/tiff_probe.h"

#include <algorithm>

#include "engine/decode/colour_transform.h"

namespace quarlin::engine {

namespace {

template <typename T>
T Field(TIFF* tiff, ttag_t tag, T fallback) {
  T value{};
  return TIFFGetField(tiff, tag, &value) == 1 ? value : fallback;
}

template <typename T>
T FieldDefaulted(TIFF* tiff, ttag_t tag) {
  T value{};
  TIFFGetFieldDefaulted(tiff, tag, &value);
  return value;
}

}  // namespace

TiffHandle OpenTiffReadOnly(const std::string& path) {
  return TiffHandle(TIFFOpen(path.c_str(), "rm"));
}

bool ReadPageLayout(TIFF* tiff, int index, PageLayout& layout) {
  layout = PageLayout{};
  if (tiff == nullptr || index < 0) return false;
  if (TIFFSetDirectory(tiff, static_cast<tdir_t>(index)) != 1) return false;
  layout.width = Field<std::uint32_t>(tiff, TIFFTAG_IMAGEWIDTH, 0);
  layout.height = Field<std::uint32_t>(tiff, TIFFTAG_IMAGELENGTH, 0);
  layout.bitsPerSample = FieldDefaulted<std::uint16_t>(tiff, TIFFTAG_BITSPERSAMPLE);
  layout.samplesPerPixel = FieldDefaulted<std::uint16_t>(tiff, TIFFTAG_SAMPLESPERPIXEL);
  layout.sampleFormat = FieldDefaulted<std::uint16_t>(tiff, TIFFTAG_SAMPLEFORMAT);
  layout.compression = FieldDefaulted<std::uint16_t>(tiff, TIFFTAG_COMPRESSION);
  layout.planar = FieldDefaulted<std::uint16_t>(tiff, TIFFTAG_PLANARCONFIG);
  layout.tiled = TIFFIsTiled(tiff) != 0;
  // A page without the photometric tag is taken as FreeImage does: grey, or RGB for three
  // samples.
  layout.photometric =
      Field<std::uint16_t>(tiff, TIFFTAG_PHOTOMETRIC,
                           layout.samplesPerPixel >= 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK);
  std::uint16_t extraCount = 0;
  std::uint16_t* extraTypes = nullptr;
  if (TIFFGetField(tiff, TIFFTAG_EXTRASAMPLES, &extraCount, &extraTypes) == 1) {
    layout.extraSamples = extraCount;
    if (extraCount > 0 && extraTypes != nullptr) layout.firstExtraType = extraTypes[0];
  }
  layout.inkSet = FieldDefaulted<std::uint16_t>(tiff, TIFFTAG_INKSET);
  std::uint64_t subdirectory = 0;
  layout.hasExifDirectory = TIFFGetField(tiff, TIFFTAG_EXIFIFD, &subdirectory) == 1 ||
                            TIFFGetField(tiff, TIFFTAG_GPSIFD, &subdirectory) == 1;
  std::uint32_t iccLength = 0;
  void* iccData = nullptr;
  if (TIFFGetField(tiff, TIFFTAG_ICCPROFILE, &iccLength, &iccData) == 1 && iccData != nullptr &&
      iccLength > 0) {
    const auto* bytes = static_cast<const std::uint8_t*>(iccData);
    layout.iccProfile.assign(bytes, bytes + iccLength);
  }
  if (layout.compression == COMPRESSION_OJPEG) {
    // The old-style JPEG codec answers these two as 64-bit values.
    layout.jpegOffset = Field<std::uint64_t>(tiff, TIFFTAG_JPEGIFOFFSET, 0);
    layout.jpegLength = Field<std::uint64_t>(tiff, TIFFTAG_JPEGIFBYTECOUNT, 0);
  }
  return true;
}

std::uint64_t DecodedPageBytes(const PageLayout& layout) {
  const std::uint64_t bitsPerPixel =
      std::max<std::uint64_t>(std::uint64_t{layout.bitsPerSample} * layout.samplesPerPixel, 32);
  return std::uint64_t{layout.width} * layout.height * (bitsPerPixel / 8);
}

std::string RefusalReason(const PageLayout& layout, std::uint64_t maxDecodedBytes,
                          std::uint32_t maxSide) {
  if (layout.width == 0 || layout.height == 0) return "the page has no pixels";
  if (layout.bitsPerSample == 0 || layout.bitsPerSample > 64 || layout.samplesPerPixel == 0) {
    return "the page declares an impossible sample layout";
  }
  if (maxSide != 0 && (layout.width > maxSide || layout.height > maxSide)) {
    return "the page is larger than the output format allows (" + std::to_string(maxSide) +
           " pixels a side)";
  }
  if (DecodedPageBytes(layout) > maxDecodedBytes) {
    return "the page would need more memory than the limit allows";
  }
  return {};
}

namespace {

// Colour samples the photometric interpretation needs before any extra sample.
int ColourSamples(const PageLayout& layout) {
  switch (layout.photometric) {
    case PHOTOMETRIC_MINISBLACK:
    case PHOTOMETRIC_MINISWHITE:
    case PHOTOMETRIC_PALETTE: return 1;
    case PHOTOMETRIC_RGB:
    case PHOTOMETRIC_CIELAB:
    case PHOTOMETRIC_ICCLAB: return 3;
    case PHOTOMETRIC_SEPARATED: return 4;
    default: return 0;
  }
}

bool SampleEncodingDecodable(const PageLayout& layout) {
  const unsigned bits = layout.bitsPerSample;
  switch (layout.sampleFormat) {
    case SAMPLEFORMAT_UINT:
    case SAMPLEFORMAT_INT:
    case SAMPLEFORMAT_VOID: return bits >= 1 && bits <= 32;
    case SAMPLEFORMAT_IEEEFP: return bits == 16 || bits == 24 || bits == 32 || bits == 64;
    default: return false;
  }
}

// Compression schemes whose decoded strips are not plain samples of the stored photometric
// interpretation.
bool CompressionGivesOwnColours(std::uint16_t compression) {
  return compression == COMPRESSION_OJPEG || compression == COMPRESSION_JPEG ||
         compression == COMPRESSION_SGILOG || compression == COMPRESSION_SGILOG24 ||
         compression == COMPRESSION_PIXARLOG;
}

}  // namespace

bool SamplesDecodable(const PageLayout& layout) {
  const int colour = ColourSamples(layout);
  if (colour == 0 || layout.samplesPerPixel < colour) return false;
  if (CompressionGivesOwnColours(layout.compression)) return false;
  if (!SampleEncodingDecodable(layout)) return false;
  switch (layout.photometric) {
    case PHOTOMETRIC_PALETTE:
      return layout.bitsPerSample <= 16 && layout.sampleFormat != SAMPLEFORMAT_IEEEFP;
    case PHOTOMETRIC_SEPARATED: return layout.inkSet == INKSET_CMYK;
    case PHOTOMETRIC_CIELAB:
    case PHOTOMETRIC_ICCLAB:
      return layout.bitsPerSample == 8 || layout.bitsPerSample == 16 ||
             layout.sampleFormat == SAMPLEFORMAT_IEEEFP;
    default: return true;
  }
}

namespace {

bool FreeImageDecodesRight(const PageLayout& layout) {
  if (CompressionGivesOwnColours(layout.compression)) return true;
  if (layout.extraSamples != 0 || layout.sampleFormat == SAMPLEFORMAT_INT ||
      layout.sampleFormat == SAMPLEFORMAT_IEEEFP) {
    return false;
  }
  const unsigned bits = layout.bitsPerSample;
  const unsigned samples = layout.samplesPerPixel;
  switch (layout.photometric) {
    case PHOTOMETRIC_MINISBLACK:
      return samples == 1 && (bits == 1 || bits == 4 || bits == 8 || bits == 16);
    case PHOTOMETRIC_MINISWHITE: return samples == 1 && (bits == 1 || bits == 8);
    case PHOTOMETRIC_PALETTE: return samples == 1 && (bits == 1 || bits == 4 || bits == 8);
    case PHOTOMETRIC_RGB: return samples == 3 && (bits == 8 || bits == 16);
    case PHOTOMETRIC_SEPARATED: return samples == 4 && bits == 8 && layout.inkSet == INKSET_CMYK;
    default: return false;
  }
}

}  // namespace

PageDecoder ChooseDecoder(const PageLayout& layout) {
  const bool profileAtRisk = layout.hasExifDirectory && !layout.iccProfile.empty();
  // FreeImage's reader knows no colour management: CMYK pages whose profile can be used are
  // converted on libtiff.
  if (SamplesDecodable(layout) && DecoderConvertsToSrgb(layout.photometric, layout.iccProfile)) {
    return PageDecoder::kSamples;
  }
  if (!profileAtRisk && FreeImageDecodesRight(layout)) return PageDecoder::kFreeImage;
  return SamplesDecodable(layout) ? PageDecoder::kSamples : PageDecoder::kLibtiffRgba;
}

}  // namespace quarlin::engine
