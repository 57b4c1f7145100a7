#pragma once
// LogLuv pages (high dynamic range luminance and chroma, SGI's encoding) as floating-point
// linear RGB, which the pipeline tone-maps like any other deep colour page.

#include <tiffio.h>

#include "engine/bitmap.h"
#include "engine/decode/tiff_probe.h"

namespace quarlin::engine {

// The current directory of `tiff` (a LogLuv page in strips, as ChooseDecoder names it) as a
// FIT_RGBF picture: libtiff decodes CIE XYZ, turned into RGB with CCIR-709 primaries. None when
// a strip cannot be decoded in full; the reason is in the page report.
Bitmap DecodeLogLuv(TIFF* tiff, const PageLayout& layout);

}  // namespace quarlin::engine
