#pragma once
// A page's layout and tags as libtiff reads them, taken before FreeImage decodes the page:
// FreeImage trusts what a file declares (sizes, sample layouts), so the loader checks it here
// first and refuses what the reader cannot take or would crash on.

#include <tiffio.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace quarlin::engine {

struct TiffCloser {
  void operator()(TIFF* tiff) const noexcept { TIFFClose(tiff); }
};
using TiffHandle = std::unique_ptr<TIFF, TiffCloser>;

// Opens `path` read-only without memory-mapping it (a file cut short while mapped would end
// the process); none when libtiff cannot read its first directory.
TiffHandle OpenTiffReadOnly(const std::string& path);

struct PageLayout {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint16_t bitsPerSample = 1;
  std::uint16_t samplesPerPixel = 1;
  std::uint16_t extraSamples = 0;
  std::uint16_t firstExtraType = EXTRASAMPLE_UNSPECIFIED;  // meaning of the first extra sample
  std::uint16_t photometric = PHOTOMETRIC_MINISBLACK;
  std::uint16_t sampleFormat = SAMPLEFORMAT_UINT;
  std::uint16_t compression = COMPRESSION_NONE;
  std::uint16_t planar = PLANARCONFIG_CONTIG;
  std::uint16_t inkSet = INKSET_CMYK;
  bool tiled = false;
  bool hasExifDirectory = false;  // EXIF or GPS sub-directory
  std::vector<std::uint8_t> iccProfile;
  std::uint64_t jpegOffset = 0;  // old-style JPEG: the page's interchange stream
  std::uint64_t jpegLength = 0;
};

// Reads page `index` (0-based) of the main directory chain; false when it cannot be read.
bool ReadPageLayout(TIFF* tiff, int index, PageLayout& layout);

// Bytes the page needs once decoded, as the larger of its own samples and a 32-bit picture.
std::uint64_t DecodedPageBytes(const PageLayout& layout);

// Why FreeImage must not be given this page; empty when it may.
std::string RefusalReason(const PageLayout& layout, std::uint64_t maxDecodedBytes,
                          std::uint32_t maxSide);

// Who decodes a page.
enum class PageDecoder {
  kFreeImage,    // FreeImage's reader: the layouts it decodes correctly
  kSamples,      // our own sample decoder on libtiff (DecodeSamples)
  kLibtiffRgba,  // libtiff's RGBA interface (subsampled YCbCr, LogLuv and the like)
};

// Samples whose colour model and encoding DecodeSamples understands.
bool SamplesDecodable(const PageLayout& layout);

// FreeImage takes the plain layouts it is known to decode right: 1-, 4- and 8-bit grey and
// palette, 16-bit grey, 24- and 48-bit RGB, 32-bit CMYK and JPEG-compressed pages, without
// extra samples. Everything else, and every page whose ICC profile FreeImage's reader would
// copy from memory libtiff has freed (an EXIF or GPS sub-directory besides the profile), and
// every CMYK page with a profile lcms2 can use, is decoded on libtiff.
PageDecoder ChooseDecoder(const PageLayout& layout);

}  // namespace quarlin::engine
