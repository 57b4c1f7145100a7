#pragma once
// Grey pictures handed to FreeImage's JPEG writer in the form it writes fastest.

#include "engine/bitmap.h"

namespace quarlin::engine {

// An 8-bit min-is-white picture (reversed grey palette, as every min-is-white 1-bit page has
// after its widening to 8 bits) turned in place into the min-is-black picture of the same
// colours. FreeImage's JPEG writer maps min-is-white rows through a table one byte at a time,
// but writes min-is-black rows straight from the picture; the file is the same to the byte.
// Call it for JPEG output only, after every decision that looks at the colour type (the
// page's ICC profile); any other picture is left as it is.
void ReverseMinIsWhiteForJpeg(FIBITMAP* picture);

}  // namespace quarlin::engine
