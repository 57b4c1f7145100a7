#include "engine/output/page_exif.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/decode/page_messages.h"
#include "engine/output/metadata_codec.h"
#include "engine/output/page_iptc.h"
#include "engine/output/plain_exif.h"

namespace quarlin::engine {

namespace {

using Directory = ExifField::Directory;

// The tags of the page's own directory that describe its picture.
constexpr std::uint16_t kImageTags[] = {
    TIFFTAG_IMAGEDESCRIPTION, TIFFTAG_MAKE,     TIFFTAG_MODEL,  TIFFTAG_ORIENTATION,
    TIFFTAG_SOFTWARE,         TIFFTAG_DATETIME, TIFFTAG_ARTIST, TIFFTAG_COPYRIGHT,
};

constexpr std::uint16_t kExifImageWidth = 0xA002;   // PixelXDimension
constexpr std::uint16_t kExifImageHeight = 0xA003;  // PixelYDimension
constexpr std::uint16_t kInteroperabilityIfd = 0xA005;

std::string Hex(std::uint16_t tag) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string text = "0x";
  for (int shift = 12; shift >= 0; shift -= 4) text += kDigits[(tag >> shift) & 0xF];
  return text;
}

void PutLittle(std::vector<std::uint8_t>& out, std::uint64_t value, unsigned bytes) {
  for (unsigned i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// A rational as a decimal fraction of seven significant digits (libtiff keeps rationals as
// floats, which hold no more), in 32-bit numerator and denominator: 1/125 stays 8/1000, 2.8
// becomes 28/10.
void PutRational(std::vector<std::uint8_t>& out, double value, bool isSigned) {
  std::int64_t numerator = 0;
  std::int64_t denominator = 1;
  if (std::isfinite(value)) {
    const double limit = isSigned ? 2147483647.0 : 4294967295.0;
    constexpr double kDigits = 1.0e7;
    while (denominator < 1000000000 &&
           std::abs(value * static_cast<double>(denominator) * 10.0) < kDigits) {
      denominator *= 10;
    }
    const double scaled = std::clamp(std::round(value * static_cast<double>(denominator)),
                                     isSigned ? -limit : 0.0, limit);
    numerator = static_cast<std::int64_t>(scaled);
    // Trailing zeros make no fraction more exact.
    while (denominator > 1 && numerator % 10 == 0) {
      numerator /= 10;
      denominator /= 10;
    }
  }
  PutLittle(out, static_cast<std::uint64_t>(numerator), 4);
  PutLittle(out, static_cast<std::uint64_t>(denominator), 4);
}

unsigned TypeBytes(TIFFDataType type) {
  switch (type) {
    case TIFF_BYTE:
    case TIFF_SBYTE:
    case TIFF_UNDEFINED:
    case TIFF_ASCII: return 1;
    case TIFF_SHORT:
    case TIFF_SSHORT: return 2;
    case TIFF_LONG:
    case TIFF_SLONG:
    case TIFF_FLOAT: return 4;
    case TIFF_RATIONAL:
    case TIFF_SRATIONAL:
    case TIFF_DOUBLE: return 8;
    default: return 0;  // 64-bit integers and sub-directory offsets have no place in EXIF
  }
}

// libtiff's values (`count` of them at `data`, each `size` bytes as libtiff keeps them) as the
// little-endian TIFF values of `type`.
bool Encode(TIFFDataType type, const void* data, std::uint32_t count, int size,
            std::vector<std::uint8_t>& out) {
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::uint8_t* value = bytes + std::size_t{i} * static_cast<unsigned>(size);
    switch (type) {
      case TIFF_BYTE:
      case TIFF_SBYTE:
      case TIFF_UNDEFINED:
      case TIFF_ASCII: out.push_back(value[0]); break;
      case TIFF_SHORT:
      case TIFF_SSHORT: {
        std::uint16_t v = 0;
        std::memcpy(&v, value, 2);
        PutLittle(out, v, 2);
        break;
      }
      case TIFF_LONG:
      case TIFF_SLONG:
      case TIFF_FLOAT: {
        std::uint32_t v = 0;
        std::memcpy(&v, value, 4);
        PutLittle(out, v, 4);
        break;
      }
      case TIFF_DOUBLE: {
        std::uint64_t v = 0;
        std::memcpy(&v, value, 8);
        PutLittle(out, v, 8);
        break;
      }
      case TIFF_RATIONAL:
      case TIFF_SRATIONAL: {
        double v = 0.0;
        if (size == 8) {
          std::memcpy(&v, value, 8);
        } else {
          float f = 0.0F;
          std::memcpy(&f, value, 4);
          v = f;
        }
        PutRational(out, v, type == TIFF_SRATIONAL);
        break;
      }
      default: return false;
    }
  }
  return true;
}

// One tag of the current directory, when it holds values EXIF can carry.
bool ReadField(TIFF* tiff, std::uint16_t tag, Directory directory, ExifField& field) {
  const TIFFField* info = TIFFFieldWithTag(tiff, tag);
  if (info == nullptr) return false;
  const TIFFDataType type = TIFFFieldDataType(info);
  if (TypeBytes(type) == 0) return false;
  const void* data = nullptr;
  std::uint32_t count = 0;
  alignas(8) std::uint8_t single[8] = {};
  int size = TIFFFieldSetGetSize(info);
  if (TIFFFieldPassCount(info) != 0) {
    void* values = nullptr;
    if (TIFFFieldSetGetCountSize(info) == 4) {
      std::uint32_t n = 0;
      if (TIFFGetField(tiff, tag, &n, &values) != 1) return false;
      count = n;
    } else {
      std::uint16_t n = 0;
      if (TIFFGetField(tiff, tag, &n, &values) != 1) return false;
      count = n;
    }
    data = values;
  } else if (type == TIFF_ASCII) {
    const char* text = nullptr;
    if (TIFFGetField(tiff, tag, &text) != 1 || text == nullptr) return false;
    data = text;
    count = static_cast<std::uint32_t>(std::strlen(text) + 1);
    size = 1;
  } else if (TIFFFieldReadCount(info) > 1) {
    void* values = nullptr;
    if (TIFFGetField(tiff, tag, &values) != 1) return false;
    data = values;
    count = static_cast<std::uint32_t>(TIFFFieldReadCount(info));
  } else {
    if (size <= 0 || size > 8 || TIFFGetField(tiff, tag, single) != 1) return false;
    data = single;
    count = 1;
  }
  if (data == nullptr || count == 0 || size <= 0) return false;
  field.directory = directory;
  field.tag = tag;
  field.type = static_cast<std::uint16_t>(type);
  field.count = count;
  field.bytes.clear();
  return Encode(type, data, count, size, field.bytes);
}

// Every tag of the EXIF or GPS directory at `offset`, then back to the page's own directory.
void ReadSubDirectory(TIFF* tiff, std::uint64_t offset, Directory directory, PageExif& exif) {
  const std::uint64_t page = TIFFCurrentDirOffset(tiff);
  const char* name = directory == Directory::kGps ? "GPS" : "EXIF";
  // libtiff's complaints about the directory must not fail the page: they are its own.
  const PageReport before = CurrentPageReport();
  const bool read = directory == Directory::kGps ? TIFFReadGPSDirectory(tiff, offset) == 1
                                                 : TIFFReadEXIFDirectory(tiff, offset) == 1;
  std::vector<ExifField> found;
  if (read) {
    const int tags = TIFFGetTagListCount(tiff);
    for (int i = 0; i < tags; ++i) {
      const auto tag = static_cast<std::uint16_t>(TIFFGetTagListEntry(tiff, i));
      if (tag == kInteroperabilityIfd) continue;
      ExifField field;
      if (ReadField(tiff, tag, directory, field)) found.push_back(std::move(field));
    }
  }
  const bool complained = CurrentPageReport().failed && !before.failed;
  const std::string complaint = CurrentPageReport().reason;
  RestorePageReport(before);
  TIFFSetSubDirectory(tiff, page);
  if (!read) {
    NotePage(std::string("the page's ") + name + " directory cannot be read; it is left out");
    return;
  }
  if (complained) {
    NotePage(std::string("the page's ") + name + " directory is damaged (" + complaint +
             "); what could be read of it is kept");
  }
  for (ExifField& field : found) exif.fields.push_back(std::move(field));
}

// Bytes the fields take in the block: their directory entries and the values too long to
// stand in an entry, with room for the tags the block adds of its own.
std::size_t EncodedSize(const std::vector<const ExifField*>& fields) {
  constexpr std::size_t kOwnTags = 512;
  std::size_t size = 6 + 8 + 3 * 6 + kOwnTags;
  for (const ExifField* field : fields) {
    size += 12;
    if (field->bytes.size() > 4) size += field->bytes.size() + (field->bytes.size() & 1U);
  }
  return size;
}

}  // namespace

PageExif ReadPageExif(TIFF* tiff) {
  PageExif exif;
  if (tiff == nullptr) return exif;
  exif.iptc = ReadStoredIptc(tiff);
  for (const std::uint16_t tag : kImageTags) {
    ExifField field;
    if (ReadField(tiff, tag, Directory::kImage, field)) exif.fields.push_back(std::move(field));
  }
  std::uint64_t offset = 0;
  if (TIFFGetField(tiff, TIFFTAG_EXIFIFD, &offset) == 1 && offset != 0) {
    ReadSubDirectory(tiff, offset, Directory::kPhoto, exif);
  }
  offset = 0;
  if (TIFFGetField(tiff, TIFFTAG_GPSIFD, &offset) == 1 && offset != 0) {
    ReadSubDirectory(tiff, offset, Directory::kGps, exif);
  }
  return exif;
}

std::vector<std::uint8_t> BuildExifBlock(const PageExif& exif, int metadata,
                                         const WrittenPage& page) {
  if (metadata == kMetadataNone || exif.fields.empty()) return {};
  std::vector<const ExifField*> fields;
  for (const ExifField& field : exif.fields) {
    if (metadata == kMetadataNoGps && field.directory == Directory::kGps) continue;
    // The written page's own dimensions take their place.
    if (field.directory == Directory::kPhoto &&
        (field.tag == kExifImageWidth || field.tag == kExifImageHeight)) {
      continue;
    }
    fields.push_back(&field);
  }
  if (fields.empty()) return {};
  // Too long for the one segment EXIF has: the longest tags go, each with a note, until the
  // block fits; no tag is ever cut short.
  const auto dropLongest = [&fields] {
    const auto longest = std::max_element(
        fields.begin(), fields.end(),
        [](const ExifField* a, const ExifField* b) { return a->bytes.size() < b->bytes.size(); });
    NotePage("the EXIF tag " + Hex((*longest)->tag) + " of " +
             std::to_string((*longest)->bytes.size()) +
             " bytes does not fit the JPEG's EXIF segment; it is left out");
    fields.erase(longest);
  };
  while (!fields.empty() && EncodedSize(fields) > kJpegSegmentPayload) dropLongest();
  // Most pages carry only the plain tags, whose block needs no exiv2 to be loaded.
  std::vector<std::uint8_t> block = PlainExifBlock(fields, page);
  if (!block.empty()) return block;
  std::string problem;
  block = Metadata().encodeExif(fields, page, problem);
  while (!block.empty() && block.size() > kJpegSegmentPayload && !fields.empty()) {
    dropLongest();
    block = Metadata().encodeExif(fields, page, problem);
  }
  if (block.empty()) {
    NotePage("the page's EXIF tags cannot be written (" + problem + "); they are left out");
  }
  return block;
}

}  // namespace quarlin::engine
