// Writes the colour benchmark's inputs into a folder: one A4 300 dpi page four ways, so the
// cost of a colour transform is the difference between two runs on the same pixels.
//   cmyk.tif       8-bit CMYK without a profile (the plain formula)
//   cmyk-icc.tif   the same samples with the press profile they were separated through
//   adobe.tif      8-bit RGB in Adobe RGB (1998) with its profile (colord-data)
//   lab16.tif      16-bit CIE L*a*b* (D50), a* and b* signed
// Usage: make_colour_inputs FOLDER

#include <lcms2.h>
#include <tiffio.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/icc_fixtures.h"

namespace {

constexpr unsigned kWidth = 2480;
constexpr unsigned kHeight = 3508;

struct TiffCloser {
  void operator()(TIFF* tiff) const noexcept { TIFFClose(tiff); }
};

bool Write(const std::string& path, std::uint16_t photometric, std::uint16_t samples,
           const std::vector<std::uint8_t>& pixels, const std::vector<std::uint8_t>& profile,
           std::uint16_t bits = 8) {
  const std::unique_ptr<TIFF, TiffCloser> tif(TIFFOpen(path.c_str(), "w"));
  if (!tif) return false;
  TIFFSetField(tif.get(), TIFFTAG_IMAGEWIDTH, kWidth);
  TIFFSetField(tif.get(), TIFFTAG_IMAGELENGTH, kHeight);
  TIFFSetField(tif.get(), TIFFTAG_SAMPLESPERPIXEL, samples);
  TIFFSetField(tif.get(), TIFFTAG_BITSPERSAMPLE, bits);
  TIFFSetField(tif.get(), TIFFTAG_PHOTOMETRIC, photometric);
  TIFFSetField(tif.get(), TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(tif.get(), TIFFTAG_COMPRESSION, COMPRESSION_LZW);
  TIFFSetField(tif.get(), TIFFTAG_ROWSPERSTRIP, 16);
  TIFFSetField(tif.get(), TIFFTAG_XRESOLUTION, 300.0F);
  TIFFSetField(tif.get(), TIFFTAG_YRESOLUTION, 300.0F);
  TIFFSetField(tif.get(), TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
  if (!profile.empty()) {
    TIFFSetField(tif.get(), TIFFTAG_ICCPROFILE, static_cast<std::uint32_t>(profile.size()),
                 profile.data());
  }
  const std::size_t row = std::size_t{kWidth} * samples * (bits / 8U);
  for (unsigned y = 0; y < kHeight; ++y) {
    if (TIFFWriteScanline(tif.get(), const_cast<std::uint8_t*>(pixels.data() + y * row), y, 0) !=
        1) {
      return false;
    }
  }
  return TIFFWriteDirectory(tif.get()) == 1;
}

// The sRGB chart as 16-bit CIELab samples: L* 0..100 over 0..65535, a* and b* signed in 1/256.
std::vector<std::uint8_t> ChartAsLab16(const std::vector<std::uint8_t>& rgb) {
  cmsHPROFILE srgb = cmsCreate_sRGBProfile();
  cmsHPROFILE lab = cmsCreateLab4Profile(nullptr);
  cmsHTRANSFORM transform =
      cmsCreateTransform(srgb, TYPE_RGB_8, lab, TYPE_Lab_DBL, INTENT_RELATIVE_COLORIMETRIC, 0);
  const std::size_t pixels = rgb.size() / 3;
  std::vector<double> values(pixels * 3);
  cmsDoTransform(transform, rgb.data(), values.data(), static_cast<cmsUInt32Number>(pixels));
  cmsDeleteTransform(transform);
  cmsCloseProfile(lab);
  cmsCloseProfile(srgb);
  std::vector<std::uint8_t> samples(pixels * 6);
  for (std::size_t i = 0; i < pixels * 3; ++i) {
    const double scaled = i % 3 == 0 ? values[i] * 655.35 : values[i] * 256.0;
    const auto sample = static_cast<std::uint16_t>(std::lround(scaled));
    std::memcpy(&samples[i * 2], &sample, 2);  // native order, as libtiff writes it
  }
  return samples;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
    return 2;
  }
  const std::string folder = std::string(argv[1]) + "/";
  const std::vector<std::uint8_t> chart = quarlin::test::ColourChart(kWidth, kHeight);
  const std::vector<std::uint8_t> press = quarlin::test::CmykPrinterIcc();
  const std::vector<std::uint8_t> cmyk = quarlin::test::SeparateToCmyk(chart, press, 8);
  const std::vector<std::uint8_t> adobe = quarlin::test::IccFile(quarlin::test::kAdobeRgbIcc);
  if (adobe.empty()) {
    std::fprintf(stderr, "make_colour_inputs: %s is missing (colord-data)\n",
                 quarlin::test::kAdobeRgbIcc.c_str());
    return 1;
  }
  const bool ok = Write(folder + "cmyk.tif", PHOTOMETRIC_SEPARATED, 4, cmyk, {}) &&
                  Write(folder + "cmyk-icc.tif", PHOTOMETRIC_SEPARATED, 4, cmyk, press) &&
                  Write(folder + "adobe.tif", PHOTOMETRIC_RGB, 3,
                        quarlin::test::RgbInto(chart, adobe), adobe) &&
                  Write(folder + "lab16.tif", PHOTOMETRIC_CIELAB, 3, ChartAsLab16(chart), {}, 16);
  if (!ok) {
    std::fprintf(stderr, "make_colour_inputs: writing into %s failed\n", folder.c_str());
    return 1;
  }
  return 0;
}
