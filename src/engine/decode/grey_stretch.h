#pragma once
// Grey pages of 16-bit, 32-bit, signed or floating-point samples brought to 8-bit grey by
// stretching the page's own minimum to 0 and its own maximum to 255.

#include <array>
#include <cstdint>

#include "engine/bitmap.h"

namespace quarlin::engine {

// FreeImage's linear scaling starts its search for the minimum at 255, so a page whose
// samples all lie above 255 would be stretched from 255 and come out nearly white: the page is
// stretched here instead. A flat page, and a picture of any other type, is left to
// FreeImage_ConvertToStandardType. `dib` is not changed; the result is a new picture.
Bitmap StretchGrey(FIBITMAP* dib);

// The 8-bit level StretchGrey gives each 16-bit unsigned sample of a page whose samples range
// from `low` to `high`, indexed by the sample; for a flat page (low == high) the level
// FreeImage_ConvertToStandardType gives it. False when FreeImage has no memory for that.
using GreyLevels = std::array<BYTE, 65536>;
bool StretchLevels(std::uint16_t low, std::uint16_t high, GreyLevels& levels);

}  // namespace quarlin::engine
