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
  std::uint16_t photometric = PHOTOMETRIC_MINISBLACK;
  std::uint16_t sampleFormat = SAMPLEFORMAT_UINT;
  std::uint16_t compression = COMPRESSION_NONE;
  std::uint16_t planar = PLANARCONFIG_CONTIG;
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

// FreeImage's reader copies the ICC profile from memory libtiff has freed once it has read an
// EXIF or GPS sub-directory; such pages are decoded by libtiff itself.
bool NeedsOwnDecoder(const PageLayout& layout);

}  // namespace quarlin::engine
