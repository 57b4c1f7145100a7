/*
 * Opens a TIFF file, copies the tags of its current directory into a PageLayout and judges from
 * that how the page can be decoded. OpenTiffInput supplies the handle and ReadPageLayout fills the
 * layout. RefusalReason should pass the layout before ShortStoredBlock sees it, since the latter
 * divides by a row count that is zero for a page without rows. ChooseDecoder needs only the layout
 * and no handle. ReopenPage stands apart: it makes a second handle on the same page and leaves the
 * page report as it was.
 */
#include "engine/decode/tiff_probe.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "engine/decode/page_messages.h"
#include "platform/file_descriptor.h"

namespace quarlin::engine {

namespace {

// T must be exactly the type libtiff stores for the tag: the pointer goes through a variable
// argument list, so the compiler cannot check it, and a type too small would have memory beyond it
// overwritten.
template <typename T>
T Field(TIFF* tiff, ttag_t tag, T fallback) {
  T value{};
  return TIFFGetField(tiff, tag, &value) == 1 ? value : fallback;
}

// Gives the TIFF default for an absent tag, such as 1 for bits per sample, and zero where libtiff
// has no default.
template <typename T>
T FieldDefaulted(TIFF* tiff, ttag_t tag) {
  T value{};
  TIFFGetFieldDefaulted(tiff, tag, &value);
  return value;
}

}  // namespace

TiffHandle OpenTiffInput(const std::string& path, std::string& problem) {
  platform::FileDescriptor file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  if (!file.valid()) {
    // Saved at once, because building the message may itself change errno.
    const int error = errno;
    problem = std::string("the file cannot be opened: ") + std::strerror(error);
    if (error == EACCES) problem += "; check that you may read it";
    return {};
  }
  struct stat info {};
  // Asking the descriptor rather than the path means the file examined is the very one libtiff
  // will read, even if the name is given to another file meanwhile.
  if (::fstat(file.get(), &info) != 0) {
    problem = std::string("the file cannot be examined: ") + std::strerror(errno);
    return {};
  }
  if (!S_ISREG(info.st_mode)) {
    problem = S_ISDIR(info.st_mode) ? "the input is a folder, not a file"
                                    : "the input is not a regular file";
    return {};
  }
  // Reads from a regular file never wait; the flag only kept the open itself from waiting.
  const int flags = ::fcntl(file.get(), F_GETFL);
  if (flags < 0 || ::fcntl(file.get(), F_SETFL, flags & ~O_NONBLOCK) != 0) {
    problem = std::string("the file cannot be read: ") + std::strerror(errno);
    return {};
  }
  // The "m" is what turns libtiff's memory-mapping off.
  TiffHandle tiff(TIFFFdOpen(file.get(), path.c_str(), "rm"));
  if (!tiff) {
    // libtiff leaves a descriptor it could not use to its caller.
    problem = "the file is not a TIFF file libtiff can read";
    if (info.st_size == 0) problem += ": it is empty";
    if (const PageReport& report = CurrentPageReport(); report.failed) {
      // libtiff names the file first; the caller names it already.
      std::string said = report.reason;
      if (said.starts_with(path + ": ")) said.erase(0, path.size() + 2);
      problem += " (libtiff: " + said + ")";
    }
    problem += "; check that it is a whole TIFF file";
    return {};
  }
  file.release();  // closed by TIFFClose from here on
  return tiff;
}

TiffHandle ReopenPage(TIFF* tiff) {
  // What libtiff says of the file and the directory it reads again was said, or not, when
  // they were first read: it is no news about the page.
  const PageReport report = CurrentPageReport();
  // Opening through /proc gives the second handle a file position of its own. A duplicated
  // descriptor would share one position, and two threads seeking through it would read each
  // other's data.
  const std::string again = "/proc/self/fd/" + std::to_string(TIFFFileno(tiff));
  platform::FileDescriptor file(::open(again.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
  struct stat info {};
  TiffHandle other;
  if (file.valid() && ::fstat(file.get(), &info) == 0 && S_ISREG(info.st_mode)) {
    // Named as the first handle is, for libtiff's messages.
    other.reset(TIFFFdOpen(file.get(), TIFFFileName(tiff), "rm"));
    if (other) file.release();  // closed by TIFFClose from here on
  }
  // TIFFFdOpen stands on the first directory, so the handle is moved by file offset to the page
  // the first one is on. If that fails the handle is closed and none is returned.
  if (other && TIFFSetSubDirectory(other.get(), TIFFCurrentDirOffset(tiff)) != 1) other.reset();
  // Reached on success and failure alike, so nothing said during the reopening stays in the
  // report.
  RestorePageReport(report);
  return other;
}

void ReadPageLayout(TIFF* tiff, PageLayout& layout) {
  // Clears what an earlier page left behind; a page without a colour profile, for example, must
  // not keep the last one's.
  layout = PageLayout{};
  // Width and height have no default in TIFF. Missing ones become 0, which RefusalReason turns
  // away.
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
  // Only the presence of the tag counts; the offset it holds is not used.
  layout.hasExifDirectory = TIFFGetField(tiff, TIFFTAG_EXIFIFD, &subdirectory) == 1 ||
                            TIFFGetField(tiff, TIFFTAG_GPSIFD, &subdirectory) == 1;
  std::uint32_t iccLength = 0;
  void* iccData = nullptr;
  if (TIFFGetField(tiff, TIFFTAG_ICCPROFILE, &iccLength, &iccData) == 1 && iccData != nullptr &&
      iccLength > 0) {
    const auto* bytes = static_cast<const std::uint8_t*>(iccData);
    // Copied because the data belongs to libtiff and goes when the handle moves to another
    // directory or is closed.
    layout.iccProfile.assign(bytes, bytes + iccLength);
  }
  if (layout.compression == COMPRESSION_OJPEG) {
    // The old-style JPEG codec answers these two as 64-bit values.
    layout.jpegOffset = Field<std::uint64_t>(tiff, TIFFTAG_JPEGIFOFFSET, 0);
    layout.jpegLength = Field<std::uint64_t>(tiff, TIFFTAG_JPEGIFBYTECOUNT, 0);
  }
}

std::string ShortStoredBlock(TIFF* tiff, const PageLayout& layout) {
  if (layout.compression != COMPRESSION_NONE) return {};
  const std::uint32_t blocks = layout.tiled ? TIFFNumberOfTiles(tiff) : TIFFNumberOfStrips(tiff);
  std::uint32_t rowsPerStrip = layout.height;
  if (!layout.tiled) {
    TIFFGetFieldDefaulted(tiff, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
    if (rowsPerStrip == 0 || rowsPerStrip > layout.height) rowsPerStrip = layout.height;
  }
  // Rounds up without adding to the height first, which could overflow: 100 rows in strips of 30
  // give 99 / 30 + 1 = 4.
  const std::uint32_t stripsPerPlane = (layout.height - 1) / rowsPerStrip + 1;
  for (std::uint32_t b = 0; b < blocks; ++b) {
    std::uint64_t needed = 0;
    if (layout.tiled) {
      // Tiles at the right and bottom edges are stored padded to full size, so each needs the same
      // number of bytes.
      needed = TIFFTileSize64(tiff);
    } else {
      // With separate planes the strips of one plane follow those of the one before, so the
      // remainder gives the place within a plane. At 4 strips of 30 rows a plane, strip 7 is place
      // 3, starts at row 90 and needs 10 rows of a 100-row page.
      const std::uint32_t first = (b % stripsPerPlane) * rowsPerStrip;
      needed = TIFFVStripSize64(tiff, std::min(rowsPerStrip, layout.height - first));
    }
    const std::uint64_t held = TIFFGetStrileByteCount(tiff, b);
    // Extra bytes do no harm; only a shortage is reported, and the first one found ends the
    // search.
    if (held < needed) {
      return std::string(layout.tiled ? "tile " : "strip ") + std::to_string(b) +
             " of the page holds " + std::to_string(held) + " bytes where the page needs " +
             std::to_string(needed);
    }
  }
  return {};
}

std::string RefusalReason(const PageLayout& layout, std::uint32_t maxSide) {
  if (layout.width == 0 || layout.height == 0) return "the page has no pixels";
  // These bounds are wider than any one decoder's. A 40-bit sample passes here, and ChooseDecoder
  // settles who gets it.
  if (layout.bitsPerSample == 0 || layout.bitsPerSample > 64 || layout.samplesPerPixel == 0) {
    return "the page declares an impossible sample layout";
  }
  // A `maxSide` of 0 means no limit.
  if (maxSide != 0 && (layout.width > maxSide || layout.height > maxSide)) {
    return "the page is larger than the output format allows (" + std::to_string(maxSide) +
           " pixels a side)";
  }
  return {};
}

namespace {

// Colour samples the photometric interpretation needs before any extra sample.
int ColourSamples(const PageLayout& layout) {
  switch (layout.photometric) {
    case PHOTOMETRIC_MINISBLACK:
    case PHOTOMETRIC_MINISWHITE:
    case PHOTOMETRIC_PALETTE:
    case PHOTOMETRIC_LOGL: return 1;
    case PHOTOMETRIC_RGB:
    case PHOTOMETRIC_CIELAB:
    case PHOTOMETRIC_ICCLAB: return 3;
    case PHOTOMETRIC_SEPARATED: return 4;
    // Zero marks a colour model the sample decoder does not take; SamplesDecodable refuses it at
    // once.
    default: return 0;
  }
}

// Samples of undefined format are treated like integers, and complex formats are refused.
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
bool CompressionGivesOwnColours(const PageLayout& layout) {
  switch (layout.compression) {
    case COMPRESSION_OJPEG: return true;
    // The JPEG codec converts YCbCr to RGB itself; other photometric interpretations come out
    // as stored.
    case COMPRESSION_JPEG: return layout.photometric == PHOTOMETRIC_YCBCR;
    // LogL decodes to plain 16-bit samples; LogLuv to XYZ.
    case COMPRESSION_SGILOG:
    case COMPRESSION_SGILOG24: return layout.photometric != PHOTOMETRIC_LOGL;
    default: return false;
  }
}

bool PlainUnsigned(const PageLayout& layout) {
  return layout.extraSamples == 0 &&
         (layout.sampleFormat == SAMPLEFORMAT_UINT || layout.sampleFormat == SAMPLEFORMAT_VOID);
}

}  // namespace

bool SamplesDecodable(const PageLayout& layout) {
  const int colour = ColourSamples(layout);
  // Further samples are allowed, but too few would leave a colour without data, such as an RGB
  // page with 2 samples a pixel.
  if (colour == 0 || layout.samplesPerPixel < colour) return false;
  if (CompressionGivesOwnColours(layout)) return false;
  if (!SampleEncodingDecodable(layout)) return false;
  switch (layout.photometric) {
    case PHOTOMETRIC_PALETTE:
      // A palette sample is an index into a colour map of 2^bits entries, which TIFF can hold up
      // to 16 bits; a fraction cannot be an index.
      return layout.bitsPerSample <= 16 && layout.sampleFormat != SAMPLEFORMAT_IEEEFP;
    // Four samples alone do not prove CMYK, so the ink set has to say so.
    case PHOTOMETRIC_SEPARATED: return layout.inkSet == INKSET_CMYK;
    case PHOTOMETRIC_CIELAB:
    case PHOTOMETRIC_ICCLAB:
      // Integer L*a*b* is limited to two depths, while floating point keeps every depth accepted
      // by SampleEncodingDecodable.
      return layout.bitsPerSample == 8 || layout.bitsPerSample == 16 ||
             layout.sampleFormat == SAMPLEFORMAT_IEEEFP;
    default: return true;
  }
}

bool PlainDecodable(const PageLayout& layout) {
  if (!PlainUnsigned(layout)) return false;
  const unsigned bits = layout.bitsPerSample;
  const unsigned samples = layout.samplesPerPixel;
  // Must come before CompressionGivesOwnColours, which answers true for YCbCr in JPEG and would
  // turn these pages away.
  if (layout.photometric == PHOTOMETRIC_YCBCR) {
    return layout.compression == COMPRESSION_JPEG && samples == 3 && bits == 8 &&
           layout.planar == PLANARCONFIG_CONTIG;
  }
  if (CompressionGivesOwnColours(layout)) return false;
  switch (layout.photometric) {
    case PHOTOMETRIC_MINISBLACK:
      return samples == 1 && (bits == 1 || bits == 4 || bits == 8 || bits == 16);
    // Narrower than min-is-black: inverted pages of 4 or 16 bits are left to the sample decoder.
    case PHOTOMETRIC_MINISWHITE: return samples == 1 && (bits == 1 || bits == 8);
    case PHOTOMETRIC_PALETTE: return samples == 1 && (bits == 1 || bits == 4 || bits == 8);
    case PHOTOMETRIC_RGB: return samples == 3 && (bits == 8 || bits == 16);
    default: return false;
  }
}

PageDecoder ChooseDecoder(const PageLayout& layout) {
  if (layout.photometric == PHOTOMETRIC_LOGLUV &&
      (layout.compression == COMPRESSION_SGILOG || layout.compression == COMPRESSION_SGILOG24) &&
      layout.planar == PLANARCONFIG_CONTIG) {
    return PageDecoder::kLogLuv;
  }
  // Many layouts satisfy both tests, 8-bit RGB for one, and the plain copy is preferred because it
  // has no samples to convert. 12-bit grey fails the first test and passes the second;
  // uncompressed YCbCr fails both and goes to libtiff's RGBA interface.
  if (PlainDecodable(layout)) return PageDecoder::kPlain;
  return SamplesDecodable(layout) ? PageDecoder::kSamples : PageDecoder::kLibtiffRgba;
}

}  // namespace quarlin::engine
