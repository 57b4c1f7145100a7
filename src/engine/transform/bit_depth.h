#pragma once
// The page's output bit depth: the depth set for the output format, or the automatic choice
// from the page's source depth and the depths the format allows.

#include <string_view>

#include "engine/bitmap.h"
#include "engine/page_context.h"

namespace quarlin::engine {

// The first allowed depth of `formatId` that is at least `sourceDepth`, else the last one;
// 0 when the format has no catalogue entry.
int AutoBitDepth(std::string_view formatId, int sourceDepth);

// Notes what the automatic depth needs to know of the page as it was taken: its bits per
// pixel and whether it is a palette of colours.
void NoteSourcePage(PageContext& page, FIBITMAP* taken);

// The depth the automatic choice starts from for `picture` as it reaches the depth step: the
// page's source depth, or at least 24 bits when a frame or watermark laid colour on it, or
// when a colour palette page was turned into RGB on the way (by an overlay, a turn or a
// resize) and still holds colour, so that colour is not saved grey.
int AutomaticSourceDepth(const PageContext& page, FIBITMAP* picture);
// Whether a colour overlay could change the page's automatic depth at all; when it cannot,
// nobody needs to look for colour in the overlays.
bool OverlayColourMatters(const PageContext& page);

// The picture at the run's depth (or the automatic depth of `page`, stored in
// page.outputBitDepth); none when that depth cannot be made.
Bitmap ConvertBitDepth(Bitmap picture, PageContext& page);

// 24-bit RGB from any picture: CMYK pixels are mixed to RGB (FreeImage's own converter reads
// them as RGB), grey pages of other pixel types are scaled to 8 bits first and floating-point
// colour is tone-mapped. Releases the picture it replaces.
Bitmap ConvertToRgb24(Bitmap picture);

}  // namespace quarlin::engine
