/*
 * Gives a decoded picture what its TIFF directory holds besides pixels, the resolution in dots per
 * metre and the XMP packet, both read from the directory the handle currently stands on.
 */
#include "engine/decode/page_metadata.h"

#include <cmath>
#include <cstdint>

namespace quarlin::engine {

DotsPerMetre PageResolution(TIFF* tiff) {
  float x = 300.0F, y = 300.0F;
  std::uint16_t unit = RESUNIT_INCH;
  TIFFGetFieldDefaulted(tiff, TIFFTAG_RESOLUTIONUNIT, &unit);
  const bool haveX = TIFFGetField(tiff, TIFFTAG_XRESOLUTION, &x) == 1;
  const bool haveY = TIFFGetField(tiff, TIFFTAG_YRESOLUTION, &y) == 1;
  const double perMetre = unit == RESUNIT_CENTIMETER ? 100.0 : 100.0 / 2.54;
  double dx = static_cast<double>(x) * perMetre, dy = static_cast<double>(y) * perMetre;
  constexpr double kLargest = 4.0e9;  // below the 32-bit field's limit
  // The range checks are negated so that a NaN fails them too. One bad axis resets both, so a real
  // value is never paired with the fallback of 11811; a good 72 dpi becomes 2835.
  if (!haveX || !haveY || unit == RESUNIT_NONE || !(dx >= 1.0 && dx < kLargest) ||
      !(dy >= 1.0 && dy < kLargest)) {
    dx = dy = 300.0 * 100.0 / 2.54;
  }
  return {static_cast<unsigned>(std::lround(dx)), static_cast<unsigned>(std::lround(dy))};
}

void CopyResolution(TIFF* tiff, FIBITMAP* picture) {
  const DotsPerMetre resolution = PageResolution(tiff);
  FreeImage_SetDotsPerMeterX(picture, resolution.x);
  FreeImage_SetDotsPerMeterY(picture, resolution.y);
}

bool HasXmpPacket(TIFF* tiff) {
  std::uint32_t length = 0;
  void* data = nullptr;
  return TIFFGetField(tiff, TIFFTAG_XMLPACKET, &length, &data) == 1 && data != nullptr;
}

void CopyXmpPacket(TIFF* tiff, FIBITMAP* picture) {
  std::uint32_t length = 0;
  void* data = nullptr;
  if (TIFFGetField(tiff, TIFFTAG_XMLPACKET, &length, &data) != 1 || data == nullptr) return;
  FITAG* tag = FreeImage_CreateTag();
  if (tag == nullptr) return;
  FreeImage_SetTagID(tag, TIFFTAG_XMLPACKET);
  FreeImage_SetTagKey(tag, "XMLPacket");
  FreeImage_SetTagLength(tag, length);
  FreeImage_SetTagCount(tag, length);
  FreeImage_SetTagType(tag, FIDT_ASCII);
  // The value goes in after type, count and length, because FreeImage sizes its copy of the data
  // by them.
  FreeImage_SetTagValue(tag, data);
  FreeImage_SetMetadata(FIMD_XMP, picture, "XMLPacket", tag);
  // FreeImage_SetMetadata stores a clone, so the tag created here still has to be deleted.
  FreeImage_DeleteTag(tag);
}

}  // namespace quarlin::engine
