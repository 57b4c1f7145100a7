/*
 * Keeps the IPTC payload on the picture as a custom FreeImage tag and reads it back as a copy.
 */
#include "engine/output/iptc_segment.h"

namespace quarlin::engine {

namespace {
// Kept among the picture's own tags, which no FreeImage writer reads.
constexpr char kKey[] = "IptcSegment";
}  // namespace

void SetIptcSegment(FIBITMAP* picture, const std::vector<std::uint8_t>& payload) {
  if (picture == nullptr) return;
  // A null tag deletes the key, so an early return below leaves no old segment behind.
  FreeImage_SetMetadata(FIMD_CUSTOM, picture, kKey, nullptr);
  if (payload.empty()) return;
  FITAG* tag = FreeImage_CreateTag();
  if (tag == nullptr) return;
  // Length and count are equal because the type is one byte wide. FreeImage needs key data, type
  // and sizes before the value, as it copies the value by them.
  const auto length = static_cast<DWORD>(payload.size());
  FreeImage_SetTagKey(tag, kKey);
  FreeImage_SetTagLength(tag, length);
  FreeImage_SetTagCount(tag, length);
  FreeImage_SetTagType(tag, FIDT_BYTE);
  FreeImage_SetTagValue(tag, payload.data());
  FreeImage_SetMetadata(FIMD_CUSTOM, picture, kKey, tag);
  // The picture holds its own clone of the tag, so this one must be freed here.
  FreeImage_DeleteTag(tag);
}

std::vector<std::uint8_t> IptcSegmentOf(FIBITMAP* picture) {
  FITAG* tag = nullptr;
  if (picture == nullptr || !FreeImage_GetMetadata(FIMD_CUSTOM, picture, kKey, &tag) ||
      tag == nullptr || FreeImage_GetTagValue(tag) == nullptr) {
    return {};
  }
  const auto* bytes = static_cast<const std::uint8_t*>(FreeImage_GetTagValue(tag));
  return {bytes, bytes + FreeImage_GetTagLength(tag)};
}

}  // namespace quarlin::engine
