/*
 * Turns metadata blocks of a page into what the written file may hold, by way of exiv2: XMP
 * packets lose their places, EXIF fields become one block, and an IPTC record is found among
 * Photoshop resources or built anew. The four working functions are reached through one constant
 * table, which Codec() hands out. Each readies exiv2 before its first call into it and turns a
 * std::exception into a result value, so a bad block does not unwind into the caller. They share
 * no state of their own.
 */
#include "engine/output/exiv2/exiv2_codec.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <string_view>

// exiv2 0.27 declares std::auto_ptr in its headers.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include <exiv2/exiv2.hpp>
#pragma GCC diagnostic pop

#include "engine/output/exiv2/exiv2_setup.h"

namespace quarlin::engine::exiv2 {

namespace {

using Directory = ExifField::Directory;

// XMP properties that say where the picture was taken.
constexpr std::array<std::string_view, 9> kLocationPrefixes = {
    "Xmp.exif.GPS",         "Xmp.exifEX.GPS",        "Xmp.photoshop.City",
    "Xmp.photoshop.State",  "Xmp.photoshop.Country", "Xmp.iptc.Location",
    "Xmp.iptc.CountryCode", "Xmp.iptcExt.Location",  "Xmp.iptcExt.City",
};

// Dataset numbers are counted anew in each IPTC record, so a tag says "city" only together with
// this record number; IsLocation therefore compares both.
constexpr std::uint16_t kApplicationRecord = 2;
// Application record datasets that name a place: content location code and name (26, 27),
// city (90), sub-location (92), province or state (95), country code and name (100, 101).
constexpr std::array<std::uint16_t, 7> kLocationDatasets = {26, 27, 90, 92, 95, 100, 101};

// With 0 as its start, rfind looks at the front of the key only. One prefix thus covers a family:
// "Xmp.exif.GPS" takes in both "Xmp.exif.GPSLatitude" and "Xmp.exif.GPSLongitude". Letter case
// counts.
bool IsLocation(const std::string& key) {
  return std::any_of(kLocationPrefixes.begin(), kLocationPrefixes.end(),
                     [&](std::string_view prefix) { return key.rfind(prefix, 0) == 0; });
}

bool IsLocation(const Exiv2::Iptcdatum& datum) {
  return datum.record() == kApplicationRecord &&
         std::find(kLocationDatasets.begin(), kLocationDatasets.end(), datum.tag()) !=
             kLocationDatasets.end();
}

// False means the packet could not be parsed or written again; `result` is set only on the way to
// true, so the caller's string is untouched after a failure.
bool XmpWithoutLocation(const std::string& packet, std::string& result) {
  PrepareXmp();
  try {
    Exiv2::XmpData data;
    if (Exiv2::XmpParser::decode(data, packet) != 0) return false;
    bool changed = false;
    // Erasing invalidates the iterator and returns the next entry, so the loop steps forward
    // itself only when it keeps an entry.
    for (auto entry = data.begin(); entry != data.end();) {
      if (IsLocation(entry->key())) {
        entry = data.erase(entry);
        changed = true;
      } else {
        ++entry;
      }
    }
    // A packet that names no place goes back byte for byte instead of through exiv2's encoder,
    // which could lay it out differently.
    if (!changed) {
      result = packet;
      return true;
    }
    std::string encoded;
    if (Exiv2::XmpParser::encode(encoded, data) != 0) return false;
    result = encoded;
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

// The group names are exiv2's own spelling, which ExifKey needs beside the tag number; a value
// outside the enum falls back to "Image".
const char* GroupOf(Directory directory) {
  switch (directory) {
    case Directory::kImage: return "Image";
    case Directory::kPhoto: return "Photo";
    case Directory::kGps: return "GPSInfo";
  }
  return "Image";
}

// The lookup has to come first, because data[key] creates the entry when it is absent. A value
// taken over from the source fields therefore wins over the default.
void SetIfMissing(Exiv2::ExifData& data, const char* key, const Exiv2::Value& value) {
  if (data.findKey(Exiv2::ExifKey(key)) == data.end()) data[key] = value;
}

// The order decides who wins: the source fields go in first, the values of the written page then
// replace theirs, and the defaults fill only what is still absent. On an exception the result is
// empty and `problem` holds exiv2's message.
std::vector<std::uint8_t> EncodeExif(const std::vector<const ExifField*>& fields,
                                     const WrittenPage& page, std::string& problem) {
  PrepareExiv2();
  try {
    Exiv2::ExifData data;
    for (const ExifField* field : fields) {
      const Exiv2::ExifKey key(field->tag, GroupOf(field->directory));
      // Exiv2 hands the value out in a std::auto_ptr; it is owned by a unique_ptr at once.
      const std::unique_ptr<Exiv2::Value> value(
          Exiv2::Value::create(static_cast<Exiv2::TypeId>(field->type)).release());
      // The field's bytes are read as little-endian, so they must be stored that way whatever the
      // byte order of the source file; the block is encoded in the same order below.
      value->read(field->bytes.data(), static_cast<long>(field->bytes.size()), Exiv2::littleEndian);
      // exiv2 stores a copy of the value, so the unique_ptr still frees its own at the end of the
      // pass.
      data.add(key, value.get());
    }
    // The dimensions of the picture as it is written, not as it was scanned.
    data["Exif.Photo.PixelXDimension"] = static_cast<std::uint32_t>(page.width);
    data["Exif.Photo.PixelYDimension"] = static_cast<std::uint32_t>(page.height);
    // What every JPEG's EXIF holds; the resolution is the one the JPEG itself states.
    if (page.dpiX > 0.0 && page.dpiY > 0.0) {
      data["Exif.Image.XResolution"] = Exiv2::URational(static_cast<std::uint32_t>(page.dpiX), 1);
      data["Exif.Image.YResolution"] = Exiv2::URational(static_cast<std::uint32_t>(page.dpiY), 1);
      // In EXIF, unit 2 is the inch, matching the dots per inch above, and positioning 1 means
      // centred chroma samples.
      data["Exif.Image.ResolutionUnit"] = std::uint16_t{2};
      data["Exif.Image.YCbCrPositioning"] = std::uint16_t{1};
    }
    // EXIF knows 1 for sRGB and 0xFFFF for uncalibrated, which covers any other colour space.
    data["Exif.Photo.ColorSpace"] = static_cast<std::uint16_t>(page.srgb ? 1U : 0xFFFFU);
    // Versions are four characters of type "undefined" with no end mark, hence the explicit length
    // 4.
    SetIfMissing(data, "Exif.Photo.ExifVersion",
                 Exiv2::DataValue(reinterpret_cast<const Exiv2::byte*>("0232"), 4,
                                  Exiv2::invalidByteOrder, Exiv2::undefined));
    SetIfMissing(data, "Exif.Photo.FlashpixVersion",
                 Exiv2::DataValue(reinterpret_cast<const Exiv2::byte*>("0100"), 4,
                                  Exiv2::invalidByteOrder, Exiv2::undefined));
    // The channel order Y, Cb, Cr, with 0 for a fourth channel that does not exist.
    const Exiv2::byte components[4] = {1, 2, 3, 0};
    SetIfMissing(data, "Exif.Photo.ComponentsConfiguration",
                 Exiv2::DataValue(components, 4, Exiv2::invalidByteOrder, Exiv2::undefined));
    Exiv2::Blob blob;
    // The encoder yields the bare TIFF structure; the six-byte "Exif" signature is put before it,
    // and the JPEG row writer skips EXIF data that does not begin with it.
    Exiv2::ExifParser::encode(blob, Exiv2::littleEndian, data);
    std::vector<std::uint8_t> block = {'E', 'x', 'i', 'f', 0, 0};
    block.insert(block.end(), blob.begin(), blob.end());
    return block;
  } catch (const std::exception& error) {
    problem = error.what();
    return {};
  }
}

// Tells where the IPTC data lies within `resources`, without copying it. exiv2 writes `size`
// directly, so both outputs count only when the result is true.
bool LocateIptc(const std::uint8_t* resources, std::uint32_t length, std::uint32_t& offset,
                std::uint32_t& size) {
  PrepareExiv2();
  const Exiv2::byte* record = nullptr;
  std::uint32_t header = 0;
  try {
    if (Exiv2::Photoshop::locateIptcIrb(resources, static_cast<long>(length), &record, &header,
                                        &size) != 0 ||
        record == nullptr) {
      return false;
    }
  } catch (const std::exception&) {
    return false;
  }
  // exiv2 points at the start of the resource, so its header is added to reach the data: a
  // resource at byte 100 with a 12-byte header gives offset 112.
  offset = static_cast<std::uint32_t>(record - resources) + header;
  return true;
}

// Decodes the stored record and wraps its datasets in a fresh APP13 payload. A record that cannot
// be decoded or holds no dataset is kDamaged, and an exception is kFailed with its message. When
// removing places leaves nothing, the segment stays empty and the outcome keeps its initial value.
IptcRebuild RebuildIptc(const std::vector<std::uint8_t>& stored, bool withoutLocation) {
  PrepareExiv2();
  IptcRebuild rebuilt;
  try {
    Exiv2::IptcData data;
    const int damage =
        Exiv2::IptcParser::decode(data, stored.data(), static_cast<std::uint32_t>(stored.size()));
    if (damage != 0 || data.empty()) {
      rebuilt.outcome = IptcRebuild::Outcome::kDamaged;
      return rebuilt;
    }
    if (withoutLocation) {
      for (auto datum = data.begin(); datum != data.end();) {
        datum = IsLocation(*datum) ? data.erase(datum) : datum + 1;
      }
      if (data.empty()) return rebuilt;
    }
    // With no existing block passed in, the new one holds the IPTC resource alone.
    const Exiv2::DataBuf resource = Exiv2::Photoshop::setIptcIrb(nullptr, 0, data);
    if (resource.size_ <= 0) return rebuilt;
    // The end mark belongs to the signature: "Photoshop 3.0" is 13 characters, so 14 bytes are
    // copied.
    const std::size_t signature = std::strlen(Exiv2::Photoshop::ps3Id_) + 1;
    rebuilt.segment.assign(Exiv2::Photoshop::ps3Id_, Exiv2::Photoshop::ps3Id_ + signature);
    rebuilt.segment.insert(rebuilt.segment.end(), resource.pData_,
                           resource.pData_ + resource.size_);
    rebuilt.outcome = IptcRebuild::Outcome::kWritten;
  } catch (const std::exception& error) {
    // Starting over drops a half-built segment, so a failure carries only its message.
    rebuilt = IptcRebuild{};
    rebuilt.outcome = IptcRebuild::Outcome::kFailed;
    rebuilt.problem = error.what();
  }
  return rebuilt;
}

// Filled by position, so the order must follow the fields of MetadataCodec.
constexpr MetadataCodec kCodec = {XmpWithoutLocation, EncodeExif, LocateIptc, RebuildIptc};

}  // namespace

const MetadataCodec& Codec() { return kCodec; }

}  // namespace quarlin::engine::exiv2
