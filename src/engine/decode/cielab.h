#pragma once
// CIE L*a*b* to sRGB, as colour-managed viewers show Lab pages: the D65 white, the sRGB
// primaries and the sRGB transfer curve.

namespace quarlin::engine {

struct SrgbColour {
  double red = 0.0, green = 0.0, blue = 0.0;  // companded, 0..1
};

// L* in 0..100, a* and b* in about -128..127.
SrgbColour CieLabToSrgb(double lightness, double a, double b);

}  // namespace quarlin::engine
