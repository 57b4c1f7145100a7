/*
 * Turns the IPTC data of a TIFF directory into a JPEG segment in two steps that share no state.
 * ReadStoredIptc copies the bytes out of libtiff's buffers, turning to the Photoshop tag only when
 * the IPTC tag is absent or empty. BuildIptcSegment has the metadata codec rebuild those bytes and
 * returns an empty vector for every outcome without a usable segment, so a caller needs to test
 * only for emptiness.
 */
#include "engine/output/page_iptc.h"

#include <algorithm>
#include <string>
#include <utility>

#include "engine/decode/page_messages.h"
#include "engine/output/metadata_codec.h"
#include "engine/output/page_exif.h"

namespace quarlin::engine {

namespace {

constexpr std::uint8_t kTagMarker = 0x1C;  // every IPTC dataset starts with it

// Many writers store the block as 32-bit numbers. libtiff hands it over as bytes, but from a
// file of the other byte order it has turned each group of four around; the block's first
// byte tells, as every block starts with a dataset.
void UndoLongSwap(TIFF* tiff, std::vector<std::uint8_t>& block) {
  // Both ends of the first group must agree before anything is swapped: 1C 02 78 00 arrives as 00
  // 78 02 1C. The size tests come first because they keep block[3] in range.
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
  std::uint32_t offset = 0;
  std::uint32_t size = 0;
  const auto* resources = static_cast<const std::uint8_t*>(data);
  if (!Metadata().locateIptc(resources, length, offset, size) || offset > length) return {};
  const std::uint8_t* begin = resources + offset;
  // The size is cut to what the tag holds: length 100, offset 90 and size 40 give 10 bytes. The
  // offset check above keeps the subtraction from wrapping.
  return {begin, begin + std::min<std::size_t>(size, length - offset)};
}

}  // namespace

std::vector<std::uint8_t> ReadStoredIptc(TIFF* tiff) {
  if (tiff == nullptr) return {};
  std::uint32_t length = 0;
  void* data = nullptr;
  if (TIFFGetField(tiff, TIFFTAG_RICHTIFFIPTC, &length, &data) == 1 && data != nullptr &&
      length != 0) {
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    // Copied because the buffer belongs to libtiff and UndoLongSwap changes bytes in place.
    std::vector<std::uint8_t> block(bytes, bytes + length);
    UndoLongSwap(tiff, block);
    return block;
  }
  return FromPhotoshopResources(tiff);
}

std::vector<std::uint8_t> BuildIptcSegment(const std::vector<std::uint8_t>& stored, int metadata) {
  if (stored.empty() || metadata == kMetadataNone) return {};
  IptcRebuild rebuilt = Metadata().rebuildIptc(stored, metadata == kMetadataNoGps);
  switch (rebuilt.outcome) {
    case IptcRebuild::Outcome::kWritten: break;
    case IptcRebuild::Outcome::kEmpty: return {};
    case IptcRebuild::Outcome::kDamaged:
      NotePage("the page's IPTC block of " + std::to_string(stored.size()) +
               " bytes is damaged and cannot be read; it is left out");
      return {};
    case IptcRebuild::Outcome::kFailed:
      NotePage("the page's IPTC block cannot be written (" + rebuilt.problem + "); it is left out");
      return {};
  }
  std::vector<std::uint8_t> segment = std::move(rebuilt.segment);
  if (segment.size() > kJpegSegmentPayload) {
    NotePage("the page's IPTC block of " + std::to_string(segment.size()) +
             " bytes is larger than one JPEG segment holds; it is left out");
    return {};
  }
  return segment;
}

}  // namespace quarlin::engine
