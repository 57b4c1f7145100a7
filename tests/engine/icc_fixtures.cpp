/*
 * Builds ICC profiles in memory with lcms2, converts sample rows through them, and measures how
 * far a picture lies from the samples wanted. The CMYK profile comes from a small ink model:
 * CmykToLab and LabToCmyk are opposite directions of it, and AddTable samples them into the
 * profile's lookup tables. The conversion functions open their profiles, hand them to Through and
 * return plain byte vectors. Profiles and transforms are held by owning pointers, while curves,
 * pipelines and text objects are freed by hand once written.
 */
#include "engine/icc_fixtures.h"

#include <lcms2.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <memory>

namespace quarlin::test {

namespace {

// lcms2 handles are void pointers, so the alias below strips the pointer to let unique_ptr hold
// one. A null handle never reaches the closer.
struct ProfileCloser {
  void operator()(cmsHPROFILE p) const noexcept { cmsCloseProfile(p); }
};
using Profile = std::unique_ptr<std::remove_pointer_t<cmsHPROFILE>, ProfileCloser>;
struct TransformDeleter {
  void operator()(cmsHTRANSFORM t) const noexcept { cmsDeleteTransform(t); }
};
using Transform = std::unique_ptr<std::remove_pointer_t<cmsHTRANSFORM>, TransformDeleter>;

// Saves in two passes: the first call, without a buffer, yields the size, and the second fills the
// bytes. A failure in either gives an empty vector. The caller still owns the profile.
std::vector<std::uint8_t> Saved(cmsHPROFILE profile) {
  cmsUInt32Number size = 0;
  std::vector<std::uint8_t> bytes;
  if (!cmsSaveProfileToMem(profile, nullptr, &size)) return bytes;
  bytes.resize(size);
  if (!cmsSaveProfileToMem(profile, bytes.data(), &size)) bytes.clear();
  return bytes;
}

Profile Open(const std::vector<std::uint8_t>& bytes) {
  return Profile(cmsOpenProfileFromMem(bytes.data(), static_cast<cmsUInt32Number>(bytes.size())));
}

// The printer model. Ink coverage grows by dot gain; each ink absorbs its colour's light to a
// density below 1; black absorbs all three. Reflectances are linear light.
constexpr double kDotGain = 0.35;
// Full coverage of a coloured ink leaves 8% of its light, and full black leaves 4%. Neither
// reaches zero, which LabToCmyk relies on when it divides.
constexpr double kInkDensity = 0.92;
constexpr double kBlackDensity = 0.96;

// Dot gain is largest at half ink, where 0.5 prints as 0.5 + 0.35 * 0.25 = 0.5875, and vanishes at
// 0 and 1. The curve rises throughout that range, so it has one inverse.
double Coverage(double ink) { return ink + kDotGain * ink * (1.0 - ink); }
double InkFor(double coverage) {
  // Inverse of Coverage: kDotGain c^2 - (1 + kDotGain) c + coverage = 0.
  const double b = 1.0 + kDotGain;
  // The smaller root is the one inside 0..1: coverage 0 gives 0, and coverage 1 gives (1.35 -
  // 0.65) / 0.7 = 1. Callers clamp coverage to 0..1, which keeps the square root real.
  return (b - std::sqrt(b * b - 4.0 * kDotGain * coverage)) / (2.0 * kDotGain);
}

// sRGB primaries adapted to D50 (Bradford), linear light.
void LinearRgbToLab(const double rgb[3], cmsCIELab& lab) {
  const cmsCIEXYZ xyz{0.4360747 * rgb[0] + 0.3850649 * rgb[1] + 0.1430804 * rgb[2],
                      0.2225045 * rgb[0] + 0.7168786 * rgb[1] + 0.0606169 * rgb[2],
                      0.0139322 * rgb[0] + 0.0971045 * rgb[1] + 0.7141733 * rgb[2]};
  cmsXYZ2Lab(cmsD50_XYZ(), &lab, &xyz);
}

// Colours outside the sRGB gamut come out below 0 or above 1; the caller clamps them.
void LabToLinearRgb(const cmsCIELab& lab, double rgb[3]) {
  cmsCIEXYZ xyz;
  cmsLab2XYZ(cmsD50_XYZ(), &xyz, &lab);
  rgb[0] = 3.1338561 * xyz.X - 1.6168667 * xyz.Y - 0.4906146 * xyz.Z;
  rgb[1] = -0.9787684 * xyz.X + 1.9161415 * xyz.Y + 0.0334540 * xyz.Z;
  rgb[2] = 0.0719453 * xyz.X - 0.2289914 * xyz.Y + 1.4052427 * xyz.Z;
}

// Table sampler from ink to colour, with 0..65535 standing for no ink to full ink. Light left by
// the coloured ink and by black multiplies: full cyan alone leaves red at 0.08, and full black on
// top takes it to 0.08 * 0.04 = 0.0032. Returning TRUE tells lcms2 to go on to the next grid node.
int CmykToLab(const cmsUInt16Number in[], cmsUInt16Number out[], void*) {
  const double k = Coverage(in[3] / 65535.0);
  double rgb[3];
  for (int s = 0; s < 3; ++s) {
    rgb[s] = (1.0 - kInkDensity * Coverage(in[s] / 65535.0)) * (1.0 - kBlackDensity * k);
  }
  cmsCIELab lab;
  LinearRgbToLab(rgb, lab);
  cmsFloat2LabEncoded(out, &lab);
  return TRUE;
}

int LabToCmyk(const cmsUInt16Number in[], cmsUInt16Number out[], void*) {
  cmsCIELab lab;
  cmsLabEncoded2Float(&lab, in);
  double rgb[3];
  LabToLinearRgb(lab, rgb);
  for (double& v : rgb) v = std::clamp(v, 0.0, 1.0);
  // Grey goes to black ink as far as black can take it.
  const double lightest = std::max({rgb[0], rgb[1], rgb[2]});
  // The brightest channel sets how much black is used, as black dims the three channels equally.
  // The floor of 0.04 is the darkest black can print; it keeps k at or below 1 and the division by
  // `white` away from zero.
  const double white = std::max(lightest, 1.0 - kBlackDensity);
  const double k = (1.0 - white) / kBlackDensity;
  for (int s = 0; s < 3; ++s) {
    // Dividing by `white` takes out what black already absorbs. For linear light 0.5, 0.25, 0.5,
    // black coverage is 0.5 / 0.96 = 0.52, magenta is (1 - 0.5) / 0.92 = 0.54, and cyan and yellow
    // are 0. A channel darker than full ink can make it is clamped to full coverage.
    const double coverage = std::clamp((1.0 - rgb[s] / white) / kInkDensity, 0.0, 1.0);
    out[s] = static_cast<cmsUInt16Number>(std::lround(InkFor(coverage) * 65535.0));
  }
  out[3] = static_cast<cmsUInt16Number>(std::lround(InkFor(std::clamp(k, 0.0, 1.0)) * 65535.0));
  return TRUE;
}

void AddTable(cmsHPROFILE profile, cmsTagSignature tag, int inputs, int outputs, int grid,
              cmsSAMPLER16 sampler) {
  cmsPipeline* pipeline = cmsPipelineAlloc(nullptr, static_cast<cmsUInt32Number>(inputs),
                                           static_cast<cmsUInt32Number>(outputs));
  cmsStage* table = cmsStageAllocCLut16bit(nullptr, static_cast<cmsUInt32Number>(grid),
                                           static_cast<cmsUInt32Number>(inputs),
                                           static_cast<cmsUInt32Number>(outputs), nullptr);
  // Calls the sampler once per grid node, so cost grows as grid to the power of inputs: 17^4 =
  // 83521 nodes for CMYK input, 33^3 = 35937 for Lab.
  cmsStageSampleCLut16bit(table, sampler, nullptr, 0);
  // Version 4 tables are curves, table, curves; identity curves here.
  cmsPipelineInsertStage(
      pipeline, cmsAT_END,
      cmsStageAllocToneCurves(nullptr, static_cast<cmsUInt32Number>(inputs), nullptr));
  // The pipeline takes ownership of the stage, so the table is not freed separately.
  cmsPipelineInsertStage(pipeline, cmsAT_END, table);
  cmsPipelineInsertStage(
      pipeline, cmsAT_END,
      cmsStageAllocToneCurves(nullptr, static_cast<cmsUInt32Number>(outputs), nullptr));
  cmsWriteTag(profile, tag, pipeline);
  // lcms2 stores its own copy of the pipeline in the profile, so this one can go.
  cmsPipelineFree(pipeline);
}

// Takes the pixel count from the input size, so the byte counts must match the two lcms2 formats.
// If no transform can be made, the result has its usual size but holds zeros.
std::vector<std::uint8_t> Through(const std::vector<std::uint8_t>& in, cmsHPROFILE from,
                                  cmsUInt32Number inFormat, cmsHPROFILE to,
                                  cmsUInt32Number outFormat, std::size_t outBytesPerPixel,
                                  std::size_t inBytesPerPixel) {
  const Transform transform(cmsCreateTransform(from, inFormat, to, outFormat,
                                               INTENT_RELATIVE_COLORIMETRIC,
                                               cmsFLAGS_BLACKPOINTCOMPENSATION));
  const std::size_t pixels = in.size() / inBytesPerPixel;
  std::vector<std::uint8_t> out(pixels * outBytesPerPixel);
  if (transform) {
    cmsDoTransform(transform.get(), in.data(), out.data(), static_cast<cmsUInt32Number>(pixels));
  }
  return out;
}

}  // namespace

std::vector<std::uint8_t> SrgbIcc() {
  const Profile p(cmsCreate_sRGBProfile());
  return Saved(p.get());
}

std::vector<std::uint8_t> GreyGamma22Icc() {
  cmsToneCurve* curve = cmsBuildGamma(nullptr, 2.2);
  const Profile p(cmsCreateGrayProfile(cmsD50_xyY(), curve));
  cmsFreeToneCurve(curve);
  return Saved(p.get());
}

std::vector<std::uint8_t> IccFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // A stream that failed to open is at its end at once, which makes the result empty.
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::uint8_t> CmykPrinterIcc() {
  // The tables are sampled on the first call and kept for the rest of the process; callers get a
  // copy.
  static const std::vector<std::uint8_t> bytes = [] {
    const Profile p(cmsCreateProfilePlaceholder(nullptr));
    // The version is set before the tables are written because lcms2 picks their stored type by
    // it.
    cmsSetProfileVersion(p.get(), 4.3);
    cmsSetDeviceClass(p.get(), cmsSigOutputClass);
    cmsSetColorSpace(p.get(), cmsSigCmykData);
    cmsSetPCS(p.get(), cmsSigLabData);
    cmsWriteTag(p.get(), cmsSigMediaWhitePointTag, cmsD50_XYZ());
    cmsMLU* description = cmsMLUalloc(nullptr, 1);
    cmsMLUsetASCII(description, "en", "US", "Quarlin test press");
    cmsWriteTag(p.get(), cmsSigProfileDescriptionTag, description);
    cmsMLUfree(description);
    AddTable(p.get(), cmsSigAToB0Tag, 4, 3, 17, CmykToLab);
    AddTable(p.get(), cmsSigBToA0Tag, 3, 4, 33, LabToCmyk);
    return Saved(p.get());
  }();
  return bytes;
}

// Any depth other than 16 gives 8-bit samples. 16-bit samples are in the machine's byte order, 8
// bytes per pixel.
std::vector<std::uint8_t> SeparateToCmyk(const std::vector<std::uint8_t>& rgb,
                                         const std::vector<std::uint8_t>& cmykProfile, int bits) {
  const Profile srgb(cmsCreate_sRGBProfile());
  const Profile cmyk = Open(cmykProfile);
  return Through(rgb, srgb.get(), TYPE_RGB_8, cmyk.get(), bits == 16 ? TYPE_CMYK_16 : TYPE_CMYK_8,
                 bits == 16 ? 8 : 4, 3);
}

std::vector<std::uint8_t> RgbToLab8(const std::vector<std::uint8_t>& rgb, bool iccOffset) {
  const Profile srgb(cmsCreate_sRGBProfile());
  const Profile lab(cmsCreateLab4Profile(nullptr));
  const std::vector<std::uint8_t> encoded =
      Through(rgb, srgb.get(), TYPE_RGB_8, lab.get(), TYPE_Lab_8, 3, 3);
  std::vector<std::uint8_t> out = encoded;
  if (!iccOffset) {
    // CIELab keeps a* and b* as signed bytes: the ICC encoding less 128.
    for (std::size_t i = 0; i < out.size(); i += 3) {
      // Flipping the top bit subtracts 128 modulo 256: 100 becomes 228, which read as a signed
      // byte is -28.
      out[i + 1] = static_cast<std::uint8_t>(out[i + 1] ^ 0x80U);
      out[i + 2] = static_cast<std::uint8_t>(out[i + 2] ^ 0x80U);
    }
  }
  return out;
}

std::vector<std::uint8_t> RgbInto(const std::vector<std::uint8_t>& rgb,
                                  const std::vector<std::uint8_t>& profile) {
  const Profile srgb(cmsCreate_sRGBProfile());
  const Profile target = Open(profile);
  return Through(rgb, srgb.get(), TYPE_RGB_8, target.get(), TYPE_RGB_8, 3, 3);
}

double Psnr(FIBITMAP* picture, const std::vector<std::uint8_t>& rgb) {
  const unsigned width = FreeImage_GetWidth(picture);
  const unsigned height = FreeImage_GetHeight(picture);
  // A wrong depth or size scores 0 dB, so a test asking for a minimum quality fails instead of
  // reading out of bounds.
  if (FreeImage_GetBPP(picture) != 24 || rgb.size() != std::size_t{width} * height * 3) return 0.0;
  double squares = 0.0;
  for (unsigned y = 0; y < height; ++y) {
    // FreeImage keeps the bottom row first, while `rgb` starts at the top.
    const BYTE* line = FreeImage_GetScanLine(picture, static_cast<int>(height - 1 - y));
    for (unsigned x = 0; x < width; ++x) {
      const std::uint8_t* want = &rgb[(std::size_t{y} * width + x) * 3];
      const BYTE* got = line + std::size_t{x} * 3;
      const int d[3] = {got[FI_RGBA_RED] - want[0], got[FI_RGBA_GREEN] - want[1],
                        got[FI_RGBA_BLUE] - want[2]};
      for (const int e : d) squares += static_cast<double>(e) * e;
    }
  }
  const double mean = squares / (3.0 * width * height);
  // Identical pictures would divide by zero, so they score 99. A mean squared error of 1 gives
  // about 48.1 dB.
  return mean == 0.0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mean);
}

std::vector<std::uint8_t> ColourChart(unsigned width, unsigned height) {
  std::vector<std::uint8_t> rgb(std::size_t{width} * height * 3);
  for (unsigned y = 0; y < height; ++y) {
    for (unsigned x = 0; x < width; ++x) {
      std::uint8_t* p = &rgb[(std::size_t{y} * width + x) * 3];
      if (y >= height - height / 8) {
        // The ramp takes the bottom eighth, rows 56 to 63 of 64, and runs from exactly 0 to
        // exactly 255. The width must be at least 2 for the division.
        p[0] = p[1] = p[2] = static_cast<std::uint8_t>(x * 255 / (width - 1));
        continue;
      }
      // Hue across, from full colour at the top to dark at the bottom, softened toward grey in
      // the middle rows so the chart holds pastel and deep colours alike.
      const double hue = 6.0 * x / width;
      const double shade = 1.0 - 0.85 * y / height;
      const double saturation = 0.35 + 0.65 * std::abs(1.0 - 2.0 * y / height);
      const double f = hue - std::floor(hue);
      const double c[6][3] = {{1, f, 0},     {1 - f, 1, 0}, {0, 1, f},
                              {0, 1 - f, 1}, {f, 0, 1},     {1, 0, 1 - f}};
      // The whole part of the hue picks one of six sectors and `f` blends within it: a quarter of
      // the way across, hue 1.5 gives 0.5, 1, 0.
      const auto& base = c[static_cast<int>(hue) % 6];
      for (int s = 0; s < 3; ++s) {
        // A channel at 1 keeps the full shade and the others are lifted toward it. Halfway down,
        // shade 0.575 and saturation 0.35 give 147 for a base of 1 and 95 for a base of 0.
        const double v = shade * (1.0 - saturation * (1.0 - base[s]));
        p[s] = static_cast<std::uint8_t>(std::lround(v * 255.0));
      }
    }
  }
  return rgb;
}

}  // namespace quarlin::test
