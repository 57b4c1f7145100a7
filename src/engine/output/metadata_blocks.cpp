/*
 * Prepares a page picture's metadata so that a later JPEG save finds only what the Metadata
 * setting allows. The picture itself is the shared state: its IPTC segment, XMP packet and raw
 * EXIF block are replaced or cleared in place, in that order. The EXIF block comes last, built
 * from the page's fields together with the size, resolution and colour profile read back from the
 * picture. A block that cannot be kept is dropped, with a note for XMP, and the page goes on.
 */
#include "engine/output/metadata_blocks.h"

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "engine/decode/colour_transform.h"
#include "engine/decode/page_messages.h"
#include "engine/output/iptc_segment.h"
#include "engine/output/metadata_codec.h"
#include "engine/output/page_iptc.h"

namespace quarlin::engine {

namespace {

// "http://ns.adobe.com/xap/1.0/" and its end mark come before the packet in its segment.
constexpr std::size_t kXmpPacketBytes = kJpegSegmentPayload - 29;

std::string XmpPacket(FIBITMAP* picture) {
  FITAG* tag = nullptr;
  if (!FreeImage_GetMetadata(FIMD_XMP, picture, "XMLPacket", &tag) || tag == nullptr ||
      FreeImage_GetTagValue(tag) == nullptr) {
    return {};
  }
  const auto* text = static_cast<const char*>(FreeImage_GetTagValue(tag));
  // The tag's length bounds the search for the end mark, so a value stored without one is not read
  // past its end.
  return std::string(text, strnlen(text, FreeImage_GetTagLength(tag)));
}

void SetXmpPacket(FIBITMAP* picture, const std::string& packet) {
  FITAG* tag = FreeImage_CreateTag();
  if (tag == nullptr) return;
  // The length counts the end mark, which c_str() supplies. FreeImage checks type, count and
  // length against each other when the value is set, so they must be set first.
  const auto length = static_cast<DWORD>(packet.size() + 1);
  FreeImage_SetTagKey(tag, "XMLPacket");
  FreeImage_SetTagLength(tag, length);
  FreeImage_SetTagCount(tag, length);
  FreeImage_SetTagType(tag, FIDT_ASCII);
  FreeImage_SetTagValue(tag, packet.c_str());
  FreeImage_SetMetadata(FIMD_XMP, picture, "XMLPacket", tag);
  // FreeImage stores its own copy of the tag, so this one must still be deleted.
  FreeImage_DeleteTag(tag);
}

void SetExifBlock(FIBITMAP* picture, const std::vector<std::uint8_t>& block) {
  // A null key clears the whole model. Doing it first means no earlier block survives when the new
  // one is empty.
  FreeImage_SetMetadata(FIMD_EXIF_RAW, picture, nullptr, nullptr);
  if (block.empty()) return;
  FITAG* tag = FreeImage_CreateTag();
  if (tag == nullptr) return;
  const auto length = static_cast<DWORD>(block.size());
  FreeImage_SetTagKey(tag, "ExifRaw");
  FreeImage_SetTagLength(tag, length);
  FreeImage_SetTagCount(tag, length);
  FreeImage_SetTagType(tag, FIDT_BYTE);
  FreeImage_SetTagValue(tag, block.data());
  FreeImage_SetMetadata(FIMD_EXIF_RAW, picture, "ExifRaw", tag);
  FreeImage_DeleteTag(tag);
}

}  // namespace

bool XmpWithoutLocation(const std::string& packet, std::string& result) {
  return Metadata().xmpWithoutLocation(packet, result);
}

void AttachMetadata(FIBITMAP* picture, const PageExif& exif, int metadata, unsigned width,
                    unsigned height) {
  if (picture == nullptr) return;
  if (metadata == kMetadataNone) {
    FreeImage_SetMetadata(FIMD_XMP, picture, nullptr, nullptr);
    FreeImage_SetMetadata(FIMD_IPTC, picture, nullptr, nullptr);
    FreeImage_SetMetadata(FIMD_EXIF_RAW, picture, nullptr, nullptr);
    SetIptcSegment(picture, {});
    return;
  }
  SetIptcSegment(picture, BuildIptcSegment(exif.iptc, metadata));
  std::string packet = XmpPacket(picture);
  // An empty packet skips the call, which may have to load the metadata module.
  if (!packet.empty() && metadata == kMetadataNoGps) {
    std::string stripped;
    if (XmpWithoutLocation(packet, stripped)) {
      if (stripped != packet) SetXmpPacket(picture, stripped);
      // The size check below must measure the stripped packet, which may fit where the stored one
      // did not.
      packet = stripped;
    } else {
      NotePage("the page's XMP packet cannot be read to take its location out; it is left out");
      FreeImage_SetMetadata(FIMD_XMP, picture, nullptr, nullptr);
      // Emptied so that the size check does not add a second note.
      packet.clear();
    }
  }
  if (packet.size() > kXmpPacketBytes) {
    NotePage("the page's XMP packet of " + std::to_string(packet.size()) +
             " bytes is larger than one JPEG segment holds; it is left out");
    FreeImage_SetMetadata(FIMD_XMP, picture, nullptr, nullptr);
  }
  const FIICCPROFILE* icc = FreeImage_GetICCProfile(picture);
  const bool hasProfile = icc != nullptr && icc->size != 0;
  const WrittenPage page = WrittenPageOf(
      width, height, FreeImage_GetDotsPerMeterX(picture), FreeImage_GetDotsPerMeterY(picture),
      hasProfile ? static_cast<const std::uint8_t*>(icc->data) : nullptr,
      hasProfile ? static_cast<std::size_t>(icc->size) : 0);
  SetExifBlock(picture, BuildExifBlock(exif, metadata, page));
}

WrittenPage WrittenPageOf(unsigned width, unsigned height, unsigned dotsPerMetreX,
                          unsigned dotsPerMetreY, const std::uint8_t* profile,
                          std::size_t profileSize) {
  WrittenPage page;
  page.width = width;
  page.height = height;
  // 11811 dots per metre give 299.9994, which the rounding below makes 300.
  page.dpiX = dotsPerMetreX * 0.0254;
  page.dpiY = dotsPerMetreY * 0.0254;
  // The JPEG writer states whole dots per inch.
  page.dpiX = std::round(page.dpiX);
  page.dpiY = std::round(page.dpiY);
  // Only a byte-for-byte copy of SrgbProfile() counts as sRGB; comparing sizes first keeps memcmp
  // inside both buffers.
  page.srgb = profile == nullptr || profileSize == 0 ||
              (profileSize == SrgbProfile().size() &&
               std::memcmp(profile, SrgbProfile().data(), SrgbProfile().size()) == 0);
  return page;
}

}  // namespace quarlin::engine
