#pragma once
// A direct decoder for the plainest page layouts, the ones scanners write: 8-bit RGB, 1- and
// 8-bit grey and 16-bit min-is-black grey, in contiguous strips. It decodes each strip once,
// straight into the picture the pipeline owns, instead of FreeImage's decode into its page
// cache followed by a copy of the whole page.

#include <tiffio.h>

#include "engine/bitmap.h"
#include "engine/decode/tiff_probe.h"

namespace quarlin::engine {

// Whether the current directory of `tiff`, read into `layout`, is one of those layouts and
// carries nothing FreeImage's reader would pass on to the written file (XMP and IPTC blocks).
bool PlainStripsDecodable(TIFF* tiff, const PageLayout& layout);

// The page as the very picture FreeImage's reader makes of it: the same type, bits, palette
// and pixels (resolution aside, which the caller copies). None when a strip cannot be read;
// the caller then gives the page to FreeImage's reader as if this had not been tried.
Bitmap DecodePlainStrips(TIFF* tiff, const PageLayout& layout);

}  // namespace quarlin::engine
