#pragma once
// The decoder for the layouts whose stored rows are the rows the page picture keeps
// (PlainDecodable): 1-, 4- and 8-bit grey and palette, 16-bit grey, 24- and 48-bit RGB, in
// strips or tiles, one plane or three, and JPEG pages stored as YCbCr. Each strip or tile is
// decoded once, straight into the picture, which has the type, bits, palette and pixels the
// rest of the pipeline has always been given for these layouts.

#include <tiffio.h>

#include "engine/bitmap.h"
#include "engine/decode/tiff_probe.h"

namespace quarlin::engine {

// The current directory of `tiff`, read into `layout`. None when a strip or tile cannot be
// decoded or decodes to fewer bytes than the page needs, or memory runs out; the reason is in
// the page report. The resolution is the caller's to copy.
Bitmap DecodePlain(TIFF* tiff, const PageLayout& layout);

}  // namespace quarlin::engine
