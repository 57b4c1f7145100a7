#pragma once
// Frame borders and watermarks drawn on a page at its final size.

#include <string>

#include "engine/bitmap.h"
#include "engine/page_context.h"

namespace quarlin::engine {

// Four solid bands over the page's edges; the page comes back at 24 bits when drawn. With
// `laidColour` given, it is set to true when the bands laid colour, not only grey, on the page.
Bitmap DrawFrameBorders(Bitmap picture, int width, int height, bool* laidColour = nullptr);
// The text or picture watermark; the page comes back at 24 bits when laid. `laidColour` as
// for the frame.
Bitmap DrawWatermark(Bitmap picture, int width, int height, const PageContext& page,
                     bool* laidColour = nullptr);
// The watermark text with its file-name tokens expanded for `page`.
std::string WatermarkText(const PageContext& page);

// The run's watermark font, made from `Font`, `Font Size`, `Font Style` and `Font Effect`.
// Both faces call this before a run with a text watermark; false when fontconfig has no
// family of that name and no metric-compatible alias for it. The font lives until
// ReleaseWatermarkFont or the next load; the worker only reads it.
bool LoadWatermarkFont();
void ReleaseWatermarkFont();
bool WatermarkFontLoaded();

}  // namespace quarlin::engine
