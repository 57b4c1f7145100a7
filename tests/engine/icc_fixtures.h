#pragma once
// ICC profiles made with lcms2 for the colour tests, and a PSNR measure over pictures.

#include <FreeImage.h>

#include <cstdint>
#include <string>
#include <vector>

namespace quarlin::test {

// lcms2's sRGB, a grey profile of gamma 2.2, and a profile from a file (empty when missing).
std::vector<std::uint8_t> SrgbIcc();
std::vector<std::uint8_t> GreyGamma22Icc();
std::vector<std::uint8_t> IccFile(const std::string& path);
// Debian's colord-data profiles.
inline const std::string kAdobeRgbIcc = "/usr/share/color/icc/colord/AdobeRGB1998.icc";
inline const std::string kSrgbIccFile = "/usr/share/color/icc/colord/sRGB.icc";

// A CMYK printer profile made from a model of ink on paper: dot gain, inks that do not reach
// full density, and grey replaced by black ink. Its tables are sampled from the model, so it
// behaves as a real press profile does: the plain formula (1 - c)(1 - k) is far off its colours.
std::vector<std::uint8_t> CmykPrinterIcc();

// `rgb` (8-bit red, green, blue, top row first) turned into 8- or 16-bit CMYK samples through
// `cmykProfile`, as a prepress program separates an sRGB original.
std::vector<std::uint8_t> SeparateToCmyk(const std::vector<std::uint8_t>& rgb,
                                         const std::vector<std::uint8_t>& cmykProfile, int bits);
// `rgb` as L*a*b* (D50) samples of 8 bits: L* 0..255, a* and b* signed (CIELab) or offset by
// 128 (ICC L*a*b*).
std::vector<std::uint8_t> RgbToLab8(const std::vector<std::uint8_t>& rgb, bool iccOffset);
// `rgb` converted from sRGB into `profile` (8 bits), as a page stored in that colour space.
std::vector<std::uint8_t> RgbInto(const std::vector<std::uint8_t>& rgb,
                                  const std::vector<std::uint8_t>& profile);

// Peak signal-to-noise ratio in dB of a 24-bit picture against 8-bit RGB samples, top row first.
double Psnr(FIBITMAP* picture, const std::vector<std::uint8_t>& rgb);

// A test picture of `width` x `height`: hue sweeps across, lightness down, a grey ramp along the
// bottom, 8-bit RGB, top row first.
std::vector<std::uint8_t> ColourChart(unsigned width, unsigned height);

}  // namespace quarlin::test
