#pragma once
// CMYK pages without colour management: each ink takes its share of one primary and black
// darkens all three.

#include <cstdint>

namespace quarlin::engine {

struct SrgbColour {
  double red = 0.0, green = 0.0, blue = 0.0;  // 0..1
};

// Inks from 0 (none) to 1 (full).
SrgbColour CmykToRgb(double cyan, double magenta, double yellow, double black);

// 8-bit inks to 8-bit primaries in integer arithmetic, truncating: the values 8-bit CMYK pages
// have always been converted to.
struct Rgb8 {
  std::uint8_t red = 0, green = 0, blue = 0;
};
Rgb8 CmykToRgb8(unsigned cyan, unsigned magenta, unsigned yellow, unsigned black);

}  // namespace quarlin::engine
