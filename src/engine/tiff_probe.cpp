/*
 * Opens a TIFF through libtiff, copies one directory's tags into a PageLayout and judges from that
 * copy whether the page may be decoded and by which route. ReadPageLayout moves the handle to the
 * page's directory and fills the layout; the size, refusal and route checks then work on the plain
 * struct without touching the file. The layout has to be filled first: a default one has zero
 * sides and is refused as having no pixels.
 */
#include "engine/tiff_probe.h"

#include <algorithm>

namespace quarlin::engine {

namespace {

// TIFFGetField is variadic and writes through the pointer unchecked, so T must be exactly the type
// libtiff uses for the tag. An absent tag gives the fallback.
template <typename T>
T Field(TIFF* tiff, ttag_t tag, T fallback) {
  T value{};
  return TIFFGetField(tiff, tag, &value) == 1 ? value : fallback;
}

// For an absent tag libtiff supplies the TIFF default, such as 1 bit a sample; a tag without a
// default leaves the zero set here.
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
  // Cleared before the checks, so a failed read leaves defaults and not the values of the page
  // read before.
  layout = PageLayout{};
  if (tiff == nullptr || index < 0) return false;
  // The handle stays on this directory after the return, and the tag reads below all refer to it.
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
  }
  std::uint64_t subdirectory = 0;
  layout.hasExifDirectory = TIFFGetField(tiff, TIFFTAG_EXIFIFD, &subdirectory) == 1 ||
                            TIFFGetField(tiff, TIFFTAG_GPSIFD, &subdirectory) == 1;
  std::uint32_t iccLength = 0;
  void* iccData = nullptr;
  // The data belongs to libtiff, so the bytes are copied; the layout then stays valid when the
  // handle moves on or closes.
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
  // The floor of 32 bits counts a bilevel page of 1000 by 1000 as 4,000,000 bytes, while 16-bit
  // RGB counts 6 bytes a pixel. Multiplying in 64 bits keeps 70,000 by 70,000 from wrapping.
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
  // A maxSide of 0 means the output format sets no limit on the sides.
  if (maxSide != 0 && (layout.width > maxSide || layout.height > maxSide)) {
    return "the page is larger than the output format allows (" + std::to_string(maxSide) +
           " pixels a side)";
  }
  if (DecodedPageBytes(layout) > maxDecodedBytes) {
    return "the page would need more memory than the limit allows";
  }
  // The reader's CMYK path handles at most 16 bits a sample and asserts on more.
  if (layout.photometric == PHOTOMETRIC_SEPARATED &&
      (layout.bitsPerSample > 16 || layout.sampleFormat == SAMPLEFORMAT_IEEEFP)) {
    return "CMYK pages with more than 16 bits a sample are not supported";
  }
  return {};
}

bool NeedsOwnDecoder(const PageLayout& layout) {
  return layout.hasExifDirectory && !layout.iccProfile.empty();
}

}  // namespace quarlin::engine
