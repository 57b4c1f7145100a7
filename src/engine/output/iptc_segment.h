#pragma once
// The IPTC segment a page picture takes to its JPEG file: the APP13 payload ("Photoshop 3.0"
// and the IPTC resource) the metadata step builds, kept on the picture beside its XMP and EXIF
// so that both JPEG writers find it. FreeImage's writer does not look at it: the save passes
// it in.

#include <FreeImage.h>

#include <cstdint>
#include <vector>

namespace quarlin::engine {

inline constexpr std::uint8_t kIptcMarker = 0xED;  // APP13

// Replaces the picture's segment; an empty payload removes it.
void SetIptcSegment(FIBITMAP* picture, const std::vector<std::uint8_t>& payload);
// The picture's segment payload, or nothing.
std::vector<std::uint8_t> IptcSegmentOf(FIBITMAP* picture);

}  // namespace quarlin::engine
