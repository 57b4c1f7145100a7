/*
 * Writes a little-endian EXIF block directly from a page's simple tags, or returns an empty vector
 * as soon as a field, a resolution or the total size rules it out. PlainExifBlock gathers the
 * entries of both directories and works out their sizes before it writes a byte. DirectoryBytes
 * and PutDirectory both rely on ValueBytes, and the stored offset of the second directory is right
 * only while they agree on the layout.
 */
#include "engine/output/plain_exif.h"

#include <tiffio.h>

#include <algorithm>
#include <array>
#include <limits>

namespace quarlin::engine {

namespace {

constexpr std::uint16_t kExifIfd = 0x8769;
constexpr std::uint16_t kYCbCrPositioning = 0x0213;
constexpr std::uint16_t kExifVersion = 0x9000;
constexpr std::uint16_t kComponentsConfiguration = 0x9101;
constexpr std::uint16_t kFlashpixVersion = 0xA000;
constexpr std::uint16_t kColorSpace = 0xA001;
constexpr std::uint16_t kPixelXDimension = 0xA002;
constexpr std::uint16_t kPixelYDimension = 0xA003;

constexpr std::array<std::uint16_t, 7> kTextTags = {
    TIFFTAG_IMAGEDESCRIPTION, TIFFTAG_MAKE,   TIFFTAG_MODEL,     TIFFTAG_SOFTWARE,
    TIFFTAG_DATETIME,         TIFFTAG_ARTIST, TIFFTAG_COPYRIGHT,
};

// `count` is in units of `type`, not bytes: a SHORT has count 1 and a two-byte value.
struct Entry {
  std::uint16_t tag = 0;
  std::uint16_t type = 0;
  std::uint32_t count = 0;
  std::vector<std::uint8_t> value;  // little-endian
};

void PutLittle(std::vector<std::uint8_t>& out, std::uint32_t value, unsigned bytes) {
  for (unsigned i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

Entry Short(std::uint16_t tag, std::uint16_t value) {
  Entry entry{tag, TIFF_SHORT, 1, {}};
  PutLittle(entry.value, value, 2);
  return entry;
}

Entry Long(std::uint16_t tag, std::uint32_t value) {
  Entry entry{tag, TIFF_LONG, 1, {}};
  PutLittle(entry.value, value, 4);
  return entry;
}

// The denominator is fixed at 1. The eight bytes exceed an entry's four-byte value field, so they
// are stored behind the directory.
Entry Rational(std::uint16_t tag, std::uint32_t numerator) {
  Entry entry{tag, TIFF_RATIONAL, 1, {}};
  PutLittle(entry.value, numerator, 4);
  PutLittle(entry.value, 1, 4);
  return entry;
}

Entry Undefined(std::uint16_t tag, std::array<std::uint8_t, 4> bytes) {
  return Entry{tag, TIFF_UNDEFINED, 4, {bytes.begin(), bytes.end()}};
}

// Type, count and byte length must agree here, because PutDirectory later writes them as they are.
// An ASCII count is in bytes, so six bytes of text need a count of 6.
bool IsPlain(const ExifField& field) {
  if (field.directory != ExifField::Directory::kImage) return false;
  if (field.tag == TIFFTAG_ORIENTATION) {
    return field.type == TIFF_SHORT && field.count == 1 && field.bytes.size() == 2;
  }
  return field.type == TIFF_ASCII && field.count != 0 && field.bytes.size() == field.count &&
         std::find(kTextTags.begin(), kTextTags.end(), field.tag) != kTextTags.end();
}

// The room a value takes behind its directory, padding included: 0 for 4 bytes, which stay in the
// entry, 6 for 5 bytes, 8 for 8.
std::uint32_t ValueBytes(const Entry& entry) {
  const auto size = static_cast<std::uint32_t>(entry.value.size());
  return size > 4 ? size + (size & 1U) : 0;
}

// One directory at `offset` from the start of the TIFF structure, as exiv2 writes it: the
// entries by tag, a zero link to a next directory, then the values too long for their entry,
// each padded to an even length.
void PutDirectory(std::vector<Entry> entries, std::uint32_t offset,
                  std::vector<std::uint8_t>& out) {
  // TIFF wants ascending tags, while the caller appends in arrival order. The vector is taken by
  // value, so the caller's order stays as it was.
  std::sort(entries.begin(), entries.end(),
            [](const Entry& a, const Entry& b) { return a.tag < b.tag; });
  const auto count = static_cast<std::uint32_t>(entries.size());
  // Skips the count, the 12-byte entries and the link: three entries at offset 8 put the first
  // long value at 8 + 2 + 36 + 4 = 50.
  std::uint32_t valueAt = offset + 2 + 12 * count + 4;
  PutLittle(out, count, 2);
  for (const Entry& entry : entries) {
    PutLittle(out, entry.tag, 2);
    PutLittle(out, entry.type, 2);
    PutLittle(out, entry.count, 4);
    if (entry.value.size() > 4) {
      PutLittle(out, valueAt, 4);
      valueAt += ValueBytes(entry);
    } else {
      out.insert(out.end(), entry.value.begin(), entry.value.end());
      // Short values sit at the front of the four-byte field, so a SHORT of 1 becomes 01 00 00 00.
      out.insert(out.end(), 4 - entry.value.size(), 0);
    }
  }
  PutLittle(out, 0, 4);
  // Must run in the same order as the loop above, which has already handed out the offsets.
  for (const Entry& entry : entries) {
    if (entry.value.size() <= 4) continue;
    out.insert(out.end(), entry.value.begin(), entry.value.end());
    if ((entry.value.size() & 1U) != 0) out.push_back(0);
  }
}

std::uint32_t DirectoryBytes(const std::vector<Entry>& entries) {
  std::uint32_t size = 2 + 12 * static_cast<std::uint32_t>(entries.size()) + 4;
  for (const Entry& entry : entries) size += ValueBytes(entry);
  return size;
}

}  // namespace

std::vector<std::uint8_t> PlainExifBlock(const std::vector<const ExifField*>& fields,
                                         const WrittenPage& page) {
  constexpr double kLargest = std::numeric_limits<std::uint32_t>::max();
  // Converting a double beyond the 32-bit range is undefined, so such a resolution is turned away
  // before the casts below.
  if (page.dpiX > kLargest || page.dpiY > kLargest) return {};
  std::vector<Entry> image;
  for (const ExifField* field : fields) {
    if (field == nullptr || !IsPlain(*field)) return {};
    // A tag may appear only once in a directory. The tags added further down cannot collide, as
    // IsPlain admits none of them.
    const bool twice = std::any_of(image.begin(), image.end(),
                                   [&](const Entry& entry) { return entry.tag == field->tag; });
    if (twice) return {};
    image.push_back(Entry{field->tag, field->type, field->count, field->bytes});
  }
  // What the exiv2 path adds to every block: the resolution the JPEG states, the versions, the
  // colour space and the size the page is written with.
  if (page.dpiX > 0.0 && page.dpiY > 0.0) {
    // These four go in together or not at all; one known resolution is not enough.
    image.push_back(Rational(TIFFTAG_XRESOLUTION, static_cast<std::uint32_t>(page.dpiX)));
    image.push_back(Rational(TIFFTAG_YRESOLUTION, static_cast<std::uint32_t>(page.dpiY)));
    image.push_back(Short(TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH));
    image.push_back(Short(kYCbCrPositioning, 1));
  }
  const std::vector<Entry> photo = {
      Undefined(kExifVersion, {'0', '2', '3', '2'}),
      Undefined(kComponentsConfiguration, {1, 2, 3, 0}),
      Undefined(kFlashpixVersion, {'0', '1', '0', '0'}),
      Short(kColorSpace, page.srgb ? 1U : 0xFFFFU),
      Long(kPixelXDimension, page.width),
      Long(kPixelYDimension, page.height),
  };
  constexpr std::uint32_t kHeader = 8;
  // The pointer's own entry counts towards the directory's size, so a placeholder goes in before
  // measuring. Its value is four bytes either way, so replacing it moves nothing. With Orientation
  // alone and no resolution, photoAt is 8 + 2 + 24 + 4 = 38.
  image.push_back(Long(kExifIfd, 0));
  const std::uint32_t photoAt = kHeader + DirectoryBytes(image);
  image.back() = Long(kExifIfd, photoAt);
  // The six bytes of "Exif\0\0" precede the TIFF structure, so they count towards the segment but
  // not towards any offset.
  const std::size_t size = 6 + std::size_t{photoAt} + DirectoryBytes(photo);
  if (size > kJpegSegmentPayload) return {};

  std::vector<std::uint8_t> block = {'E', 'x', 'i', 'f', 0, 0, 'I', 'I', 0x2A, 0};
  block.reserve(size);
  PutLittle(block, kHeader, 4);
  PutDirectory(image, kHeader, block);
  PutDirectory(photo, photoAt, block);
  return block;
}

}  // namespace quarlin::engine
