#pragma once
// A page's layout and tags as libtiff reads them, taken before the page is decoded: a file
// declares sizes and sample layouts it may not have, so the loader checks them here first and
// picks the decoder that reads the layout right.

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

// Opens `path` once, read-only and without memory-mapping it (a file cut short while mapped
// would end the process). The open does not wait: whatever is not a regular file (a FIFO
// swapped in for the input, a device, a folder) is refused before libtiff reads a byte. The
// handle owns the descriptor. None, with the reason in `problem`, when the file cannot be
// opened or libtiff cannot read its first directory.
TiffHandle OpenTiffInput(const std::string& path, std::string& problem);

// A second handle on the page `tiff` stands on, through the same open file whatever its name
// is now, for a second thread to decode other strips of it; none when it cannot be had.
TiffHandle ReopenPage(TIFF* tiff);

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

// Reads the layout of the directory `tiff` stands on.
void ReadPageLayout(TIFF* tiff, PageLayout& layout);

// Why an uncompressed page cannot be whole: a strip or tile that holds fewer bytes than its
// rows need (libtiff would read on into whatever follows it in the file). Empty when every
// one is long enough, and for compressed pages, whose codecs report data that runs out.
std::string ShortStoredBlock(TIFF* tiff, const PageLayout& layout);

// Why the page is not decoded at all; empty when it may be.
// (The memory it needs is counted by PageWorkingSet.)
std::string RefusalReason(const PageLayout& layout, std::uint32_t maxSide);

// Who decodes a page.
enum class PageDecoder {
  kPlain,        // rows copied straight into the picture (DecodePlain)
  kSamples,      // our own sample decoder (DecodeSamples)
  kLogLuv,       // LogLuv pages as floating-point RGB (DecodeLogLuv)
  kLibtiffRgba,  // libtiff's RGBA interface (subsampled YCbCr, old-style JPEG and the like)
};

// Samples whose colour model and encoding DecodeSamples understands.
bool SamplesDecodable(const PageLayout& layout);

// Layouts whose rows are stored as the picture keeps them: 1-, 4- and 8-bit grey and
// palette, 16-bit min-is-black grey, 24- and 48-bit RGB, any compression whose decoded rows
// are plain samples, in strips or tiles, one plane or three; JPEG pages stored as YCbCr, which
// the JPEG codec hands over as RGB.
bool PlainDecodable(const PageLayout& layout);

// The decoder for a page: a pure function of its layout.
PageDecoder ChooseDecoder(const PageLayout& layout);

}  // namespace quarlin::engine
