#pragma once
// A page's IPTC block (keywords, caption, credit and the like): read as the TIFF stores it,
// checked with exiv2, thinned where the Metadata setting asks, and made into the APP13 segment
// photo software reads from a JPEG.

#include <tiffio.h>

#include <cstdint>
#include <vector>

namespace quarlin::engine {

// The block as stored in the directory `tiff` stands on: the IPTC tag (whether written as
// bytes or as 32-bit numbers, in either byte order), else the IPTC resource of the Photoshop
// tag; nothing when the page has neither.
std::vector<std::uint8_t> ReadStoredIptc(TIFF* tiff);

// The APP13 payload ("Photoshop 3.0", then one IPTC resource) for `stored` under the Metadata
// setting `metadata`, or nothing: for no block, for kMetadataNone, and for a block that cannot
// be read or does not fit one JPEG segment, which are left out with a note in the page report.
// kMetadataNoGps leaves out the datasets that say where the picture was taken or what place
// it shows (city, sub-location, province or state, country and its code, content location).
std::vector<std::uint8_t> BuildIptcSegment(const std::vector<std::uint8_t>& stored, int metadata);

}  // namespace quarlin::engine
