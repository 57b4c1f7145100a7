#pragma once
// What the JPEG writer writes besides the pixels, put on the page picture by the Metadata
// setting: the EXIF block built from the page (page_exif.h), the XMP packet the decoder
// carried over and the page's IPTC block (page_iptc.h); the resolution and the colour profile are
// not metadata about the picture and stay whatever the setting.

#include <FreeImage.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/output/page_exif.h"

namespace quarlin::engine {

// kMetadataAll: the EXIF block, the XMP packet and the IPTC block as stored. kMetadataNoGps:
// the same without any GPS field and without the XMP and IPTC location fields. kMetadataNone: no
// EXIF, XMP or IPTC. An XMP packet longer than one JPEG segment is left out with a note in the page
// report: the writer has no extended XMP, and several plain segments would make an invalid file.
// `width` x `height` is the size the page is written with.
void AttachMetadata(FIBITMAP* picture, const PageExif& exif, int metadata, unsigned width,
                    unsigned height);

// What the EXIF block says of the written page: its size, the resolution the JPEG states and
// whether its colours are sRGB (it has no profile, or the sRGB one).
WrittenPage WrittenPageOf(unsigned width, unsigned height, unsigned dotsPerMetreX,
                          unsigned dotsPerMetreY, const std::uint8_t* profile,
                          std::size_t profileSize);

// The XMP packet without its GPS and location properties; the packet itself when it has none,
// or when it cannot be read (the caller then leaves it out).
bool XmpWithoutLocation(const std::string& packet, std::string& result);

}  // namespace quarlin::engine
