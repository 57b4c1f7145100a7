#pragma once
// What a page carries besides its pixels, put on the page picture as the JPEG writer and the
// pipeline expect it: the resolution and the page's XMP packet.

#include <FreeImage.h>
#include <tiffio.h>

namespace quarlin::engine {

struct DotsPerMetre {
  unsigned x = 0;
  unsigned y = 0;
};

// The resolution of the current directory of `tiff` in dots per metre, as pictures keep it: a
// page without resolution tags or unit, or with a resolution no picture has (one that does not
// even fit the dots-per-metre field), counts as 300 dpi.
DotsPerMetre PageResolution(TIFF* tiff);
// The same put on the picture.
void CopyResolution(TIFF* tiff, FIBITMAP* picture);

// Whether the directory has an XMP packet.
bool HasXmpPacket(TIFF* tiff);

// The directory's XMP packet, which the JPEG writer passes on to the file it writes.
void CopyXmpPacket(TIFF* tiff, FIBITMAP* picture);

}  // namespace quarlin::engine
