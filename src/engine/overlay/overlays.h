#pragma once
// Frame borders and watermarks drawn on a page at its final size.

#include <string>

#include "engine/bitmap.h"
#include "engine/page_context.h"

namespace quarlin::engine {

struct RunContext;

// Four solid bands over the page's edges; the page comes back at 24 bits when drawn. With
// `laidColour` given, it is set to true when the bands laid colour, not only grey, on the page.
Bitmap DrawFrameBorders(Bitmap picture, const RunContext& run, bool* laidColour = nullptr);
// The text or picture watermark; the page comes back at 24 bits when laid. `laidColour` as
// for the frame.
Bitmap DrawWatermark(Bitmap picture, const PageContext& page, bool* laidColour = nullptr);
// The watermark text with its file-name tokens expanded for `page`.
std::string WatermarkText(const PageContext& page);

}  // namespace quarlin::engine
