#pragma once
// The EXIF block of a page whose only tags are the plain ones most scanners and converters
// write (Orientation and the descriptive text tags of the page's own directory), laid out
// byte for byte as exiv2 lays it out. Loading exiv2 costs a small conversion about as much as
// all its other work, so such blocks are written here; every other block, and anything these
// tags do not fit, still goes through exiv2, which stays the reference.

#include <cstdint>
#include <vector>

#include "engine/output/page_exif.h"

namespace quarlin::engine {

// The block ("Exif\0\0" first) exiv2 would make of `fields` and `page`, or nothing when a
// field is not one of the plain ones, or the block would not fit one JPEG segment.
std::vector<std::uint8_t> PlainExifBlock(const std::vector<const ExifField*>& fields,
                                         const WrittenPage& page);

}  // namespace quarlin::engine
