#pragma once
// Decodes a page with libtiff's RGBA interface into a FreeImage picture, for the layouts
// neither FreeImage's reader nor our own sample decoder handles right (subsampled YCbCr, for
// one), and as the last resort when FreeImage's reader gives up on a page. Samples deeper than
// 8 bits come out at 8 bits.

#include <tiffio.h>

#include "engine/bitmap.h"
#include "engine/decode/tiff_probe.h"

namespace quarlin::engine {

// The current directory of `tiff` (as read by ReadPageLayout) as an 8-bit grey, 24-bit RGB or
// 32-bit RGBA picture with straight alpha; none when libtiff cannot decode it. The stored
// Orientation tag is ignored, as FreeImage's reader ignores it.
Bitmap DecodeWithLibtiff(TIFF* tiff, const PageLayout& layout);

}  // namespace quarlin::engine
