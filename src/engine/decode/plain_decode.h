#pragma once
// The decoder for the layouts whose stored rows are the rows the page picture keeps
// (PlainDecodable): 1-, 4- and 8-bit grey and palette, 16-bit grey, 24- and 48-bit RGB, in
// strips or tiles, one plane or three, and JPEG pages stored as YCbCr. Each strip or tile is
// decoded once, straight into the picture, which has the type, bits, palette and pixels the
// rest of the pipeline has always been given for these layouts.

#include <tiffio.h>

#include "engine/bitmap.h"
#include "engine/decode/colour_transform.h"
#include "engine/decode/tiff_probe.h"

namespace quarlin::engine {

// The current directory of `tiff`, read into `layout`. None when a strip or tile cannot be
// decoded or decodes to fewer bytes than the page needs, or memory runs out; the reason is in
// the page report. The resolution is the caller's to copy. With `toSrgb`, a 48-bit RGB page
// is converted to sRGB by its profile while it decodes, as ConvertPageToSrgb would convert it
// after, and *toSrgb becomes PageColour::kSrgb when it was (the caller checks that the
// settings ask for it and the profile is usable); other pages ignore it.
Bitmap DecodePlain(TIFF* tiff, const PageLayout& layout, PageColour* toSrgb = nullptr);

}  // namespace quarlin::engine
