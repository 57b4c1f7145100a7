#pragma once
// Helpers the frame and watermark steps share: moving a Cairo drawing into a FreeImage layer
// with straight alpha, compositing a layer over the page, and reading colour settings.

#include <cairo.h>

#include <string_view>

#include "engine/bitmap.h"

namespace quarlin::engine {

// Bands wider or taller than this are not drawn in one piece: Cairo's image surfaces stop at
// 32767 pixels a side, so layers are drawn in tiles of at most this size.
inline constexpr int kTileSide = 2048;
// The largest side of a watermark layer; Cairo draws nothing larger.
inline constexpr int kMaxLayerSide = 32767;

// Opacity settings hold 0 to 255; anything outside is taken as the nearer end.
int ClampOpacity(int opacity);

// Sets `cr`'s source to the colour text (RRGGBB, else black) with `alpha` 0 to 255.
void SetSourceColour(cairo_t* cr, std::string_view colour, int alpha);

// A transparent 32-bit FreeImage bitmap of the given size, or empty.
Bitmap NewLayer(int width, int height);

// Copies `surface` (premultiplied ARGB, top row first) into `layer` (straight BGRA, bottom row
// first) with its top left corner at (`left`, `top`) of the layer; parts outside are dropped.
void CopyCanvasInto(cairo_surface_t* surface, FIBITMAP* layer, int left, int top);

// The whole surface as a new 32-bit layer, or empty.
Bitmap CanvasToLayer(cairo_surface_t* surface);

// The page at 24 bits: itself when it already is, else its conversion (the old one released).
// A page FreeImage cannot convert is handed back as it was.
Bitmap ToTwentyFourBits(Bitmap picture);

// True when some pixel of the 32-bit `layer` that is not fully transparent has a colour
// rather than a shade of grey.
bool LayerHasColour(FIBITMAP* layer);

// `layer` (32 bits, same size) composited over the 24-bit `picture`; the result replaces the
// picture. When FreeImage refuses, the picture is handed back unchanged. With `laidColour`
// given, it is set to true when the composite laid colour on the page (and left as it was
// otherwise), so a grey page can keep that colour at the automatic depth.
Bitmap CompositeOver(const Bitmap& layer, Bitmap picture, bool* laidColour = nullptr);

}  // namespace quarlin::engine

namespace quarlin::settings {
struct Settings;
}

namespace quarlin::engine {

struct PageContext;

// The text watermark's box with its lines drawn, as a 32-bit layer; empty when no font is
// loaded for the run or nothing can be drawn. `pageWidth` x `pageHeight` bound the layer: only what
// can still show on the page is drawn. `angle` is the turn the box will be given in degrees, 0 for
// none.
Bitmap TextWatermarkLayer(const PageContext& page, int pageWidth, int pageHeight, int angle);

// The watermark picture file with its opacity (and grey values) applied, as a 32-bit layer;
// empty when the file is missing, not a JPEG, PNG or BMP picture, or too large.
Bitmap PictureWatermarkLayer(const settings::Settings& s);

}  // namespace quarlin::engine
