#pragma once
// Bilevel pages widened to 8 bits a pixel, the step every 1-bit page takes on its way to an
// 8-bit JPEG.

#include "engine/bitmap.h"

namespace quarlin::engine {

// The same picture as FreeImage_ConvertTo8Bits gives for a 1-bit FIT_BITMAP (indices 0 and
// 255, its palette rules and metadata), made a byte of source at a time rather than a bit at a
// time; none for any other picture.
Bitmap ExpandBilevelTo8Bits(FIBITMAP* dib);

}  // namespace quarlin::engine
