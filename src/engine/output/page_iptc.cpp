#include "engine/output/page_iptc.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <mutex>
#include <string>

#include "engine/decode/page_messages.h"
#include "engine/output/page_exif.h"

// exiv2 0.27 declares std::auto_ptr in its headers.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include <exiv2/exiv2.hpp>
#pragma GCC diagnostic pop

namespace quarlin::engine {

namespace {

constexpr std::uint8_t kTagMarker = 0x1C;  // every IPTC dataset starts with it
constexpr std::uint16_t kApplicationRecord = 2;

// Application record datasets that name a place: content location code and name (26, 27),
// city (90), sub-location (92), province or state (95), country code and name (100, 101).
constexpr std::array<std::uint16_t, 7> kLocationDatasets = {26, 27, 90, 92, 95, 100, 101};

// exiv2 would write its complaints about a damaged block to standard error; the page report
// says what became of the block instead.
void QuietenExiv2() {
  static std::once_flag once;
  std::call_once(once, [] { Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute); });
}

bool IsLocation(const Exiv2::Iptcdatum& datum) {
  return datum.record() == kApplicationRecord &&
         std::find(kLocationDatasets.begin(), kLocationDatasets.end(), datum.tag()) !=
             kLocationDatasets.end();
}

// Many writers store the block as 32-bit numbers. libtiff hands it over as bytes, but from a
// file of the other byte order it has turned each group of four around; the block's first
// byte tells, as every block starts with a dataset.
void UndoLongSwap(TIFF* tiff, std::vector<std::uint8_t>& block) {
  if (TIFFIsByteSwapped(tiff) == 0 || block.size() % 4 != 0 || block.empty() ||
      block[0] == kTagMarker || block[3] != kTagMarker) {
    return;
  }
  for (std::size_t i = 0; i < block.size(); i += 4) {
    std::swap(block[i], block[i + 3]);
    std::swap(block[i + 1], block[i + 2]);
  }
}

std::vector<std::uint8_t> FromPhotoshopResources(TIFF* tiff) {
  std::uint32_t length = 0;
  void* data = nullptr;
  if (TIFFGetField(tiff, TIFFTAG_PHOTOSHOP, &length, &data) != 1 || data == nullptr ||
      length == 0) {
    return {};
  }
  QuietenExiv2();
  const auto* resources = static_cast<const Exiv2::byte*>(data);
  const Exiv2::byte* record = nullptr;
  std::uint32_t header = 0;
  std::uint32_t size = 0;
  try {
    if (Exiv2::Photoshop::locateIptcIrb(resources, static_cast<long>(length), &record, &header,
                                        &size) != 0 ||
        record == nullptr) {
      return {};
    }
  } catch (const std::exception&) {
    return {};
  }
  const Exiv2::byte* begin = record + header;
  const Exiv2::byte* end = resources + length;
  if (begin > end) return {};
  return {begin, begin + std::min<std::size_t>(size, static_cast<std::size_t>(end - begin))};
}

}  // namespace

std::vector<std::uint8_t> ReadStoredIptc(TIFF* tiff) {
  if (tiff == nullptr) return {};
  std::uint32_t length = 0;
  void* data = nullptr;
  if (TIFFGetField(tiff, TIFFTAG_RICHTIFFIPTC, &length, &data) == 1 && data != nullptr &&
      length != 0) {
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    std::vector<std::uint8_t> block(bytes, bytes + length);
    UndoLongSwap(tiff, block);
    return block;
  }
  return FromPhotoshopResources(tiff);
}

std::vector<std::uint8_t> BuildIptcSegment(const std::vector<std::uint8_t>& stored, int metadata) {
  if (stored.empty() || metadata == kMetadataNone) return {};
  QuietenExiv2();
  std::vector<std::uint8_t> segment;
  try {
    Exiv2::IptcData data;
    const int damage =
        Exiv2::IptcParser::decode(data, stored.data(), static_cast<std::uint32_t>(stored.size()));
    if (damage != 0 || data.empty()) {
      NotePage("the page's IPTC block of " + std::to_string(stored.size()) +
               " bytes is damaged and cannot be read; it is left out");
      return {};
    }
    if (metadata == kMetadataNoGps) {
      for (auto datum = data.begin(); datum != data.end();) {
        datum = IsLocation(*datum) ? data.erase(datum) : datum + 1;
      }
      if (data.empty()) return {};
    }
    const Exiv2::DataBuf resource = Exiv2::Photoshop::setIptcIrb(nullptr, 0, data);
    if (resource.size_ <= 0) return {};
    const std::size_t signature = std::strlen(Exiv2::Photoshop::ps3Id_) + 1;
    segment.assign(Exiv2::Photoshop::ps3Id_, Exiv2::Photoshop::ps3Id_ + signature);
    segment.insert(segment.end(), resource.pData_, resource.pData_ + resource.size_);
  } catch (const std::exception& error) {
    NotePage(std::string("the page's IPTC block cannot be written (") + error.what() +
             "); it is left out");
    return {};
  }
  if (segment.size() > kJpegSegmentPayload) {
    NotePage("the page's IPTC block of " + std::to_string(segment.size()) +
             " bytes is larger than one JPEG segment holds; it is left out");
    return {};
  }
  return segment;
}

}  // namespace quarlin::engine
