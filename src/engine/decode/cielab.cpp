/*
 * L*a*b* goes to XYZ scaled by the reference white, then through a matrix to linear sRGB, and last
 * through the transfer curve, which also clips colours outside sRGB.
 */
#include "engine/decode/cielab.h"

#include <algorithm>
#include <cmath>

namespace quarlin::engine {

namespace {

// The D65 reference white.
constexpr double kWhiteX = 0.950456;
constexpr double kWhiteY = 1.0;
constexpr double kWhiteZ = 1.088754;
// CIE's epsilon and kappa (216/24389 and 24389/27).
constexpr double kEpsilon = 216.0 / 24389.0;
constexpr double kKappa = 24389.0 / 27.0;

double InverseCompanded(double t) {
  const double cube = t * t * t;
  // The cube and the straight line meet at t = 6/29, where both give 216/24389.
  return cube > kEpsilon ? cube : (116.0 * t - 16.0) / kKappa;
}

double SrgbTransfer(double linear) {
  // Clamping first also keeps a negative base out of pow, which would return NaN.
  const double c = std::clamp(linear, 0.0, 1.0);
  return c <= 0.0031308 ? 12.92 * c : 1.055 * std::pow(c, 1.0 / 2.4) - 0.055;
}

}  // namespace

SrgbColour CieLabToSrgb(double lightness, double a, double b) {
  const double fy = (lightness + 16.0) / 116.0;
  const double fx = fy + a / 500.0;
  const double fz = fy - b / 200.0;
  const double x = kWhiteX * InverseCompanded(fx);
  // The threshold is L* = 8, the product of the two constants.
  const double y = kWhiteY * (lightness > kKappa * kEpsilon ? fy * fy * fy : lightness / kKappa);
  const double z = kWhiteZ * InverseCompanded(fz);
  SrgbColour rgb;
  rgb.red = SrgbTransfer(3.2404542 * x - 1.5371385 * y - 0.4985314 * z);
  rgb.green = SrgbTransfer(-0.9692660 * x + 1.8760108 * y + 0.0415560 * z);
  rgb.blue = SrgbTransfer(0.0556434 * x - 0.2040259 * y + 1.0572252 * z);
  return rgb;
}

}  // namespace quarlin::engine
