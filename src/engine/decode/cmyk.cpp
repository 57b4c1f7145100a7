/*
 * Both versions scale what each ink leaves of its primary by what black leaves.
 */
#include "engine/decode/cmyk.h"

namespace quarlin::engine {

SrgbColour CmykToRgb(double cyan, double magenta, double yellow, double black) {
  const double white = 1.0 - black;
  return SrgbColour{(1.0 - cyan) * white, (1.0 - magenta) * white, (1.0 - yellow) * white};
}

Rgb8 CmykToRgb8(unsigned cyan, unsigned magenta, unsigned yellow, unsigned black) {
  const unsigned white = 255 - black;
  const auto primary = [white](unsigned ink) {
    // Ink 100 with black 55 gives 155 * 200 / 255 = 121. Inks above 255 would wrap around.
    return static_cast<std::uint8_t>((255 - ink) * white / 255);
  };
  return Rgb8{primary(cyan), primary(magenta), primary(yellow)};
}

}  // namespace quarlin::engine
