// Writes the colour benchmark's inputs into a folder: one A4 300 dpi page in several ways, so
// the cost of a colour transform is the difference between two runs on the same pixels.
//   cmyk.tif, cmyk16.tif         8- and 16-bit CMYK without a profile (the plain formula)
//   cmyk-icc.tif, cmyk16-icc.tif the same samples with the press profile they were separated
//                                through
//   adobe.tif, adobe16.tif       8- and 16-bit RGB in Adobe RGB (1998) with its profile
//                                (colord-data)
//   adobe-noisy.tif              the 8-bit Adobe RGB page with a scanner's noise: neighbouring
//                                pixels seldom share a colour
//   lab.tif                      8-bit CIE L*a*b*, planes stored one after the other
//   rgb-planar.tif               the chart as 8-bit RGB in the same layout: the same decoder
//                                without a colour transform
//   lab16.tif                    16-bit CIE L*a*b* (D50), a* and b* signed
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

struct Page {
  std::uint16_t photometric = PHOTOMETRIC_RGB;
  std::uint16_t samples = 3;
  std::uint16_t bits = 8;
  std::uint16_t planar = PLANARCONFIG_CONTIG;
  std::vector<std::uint8_t> pixels;  // contiguous samples, top row first, 16 bits in machine order
  std::vector<std::uint8_t> profile;
};

// 8-bit samples widened to 16 bits (v * 257), in the machine's byte order as libtiff takes them.
std::vector<std::uint8_t> Widened(const std::vector<std::uint8_t>& samples) {
  std::vector<std::uint8_t> wide(samples.size() * 2);
  for (std::size_t i = 0; i < samples.size(); ++i) {
    const auto v = static_cast<std::uint16_t>(samples[i] * 257U);
    std::memcpy(wide.data() + i * 2, &v, sizeof v);
  }
  return wide;
}

bool Write(const std::string& path, const Page& page) {
  const std::unique_ptr<TIFF, TiffCloser> tif(TIFFOpen(path.c_str(), "w"));
  if (!tif) return false;
  TIFFSetField(tif.get(), TIFFTAG_IMAGEWIDTH, kWidth);
  TIFFSetField(tif.get(), TIFFTAG_IMAGELENGTH, kHeight);
  TIFFSetField(tif.get(), TIFFTAG_SAMPLESPERPIXEL, page.samples);
  TIFFSetField(tif.get(), TIFFTAG_BITSPERSAMPLE, page.bits);
  TIFFSetField(tif.get(), TIFFTAG_PHOTOMETRIC, page.photometric);
  TIFFSetField(tif.get(), TIFFTAG_PLANARCONFIG, page.planar);
  TIFFSetField(tif.get(), TIFFTAG_COMPRESSION, COMPRESSION_LZW);
  TIFFSetField(tif.get(), TIFFTAG_ROWSPERSTRIP, 16);
  TIFFSetField(tif.get(), TIFFTAG_XRESOLUTION, 300.0F);
  TIFFSetField(tif.get(), TIFFTAG_YRESOLUTION, 300.0F);
  TIFFSetField(tif.get(), TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
  if (!page.profile.empty()) {
    TIFFSetField(tif.get(), TIFFTAG_ICCPROFILE, static_cast<std::uint32_t>(page.profile.size()),
                 page.profile.data());
  }
  const std::size_t sampleBytes = page.bits / 8U;
  const std::size_t row = std::size_t{kWidth} * page.samples * sampleBytes;
  if (page.planar == PLANARCONFIG_CONTIG) {
    for (unsigned y = 0; y < kHeight; ++y) {
      auto* line = const_cast<std::uint8_t*>(page.pixels.data() + y * row);
      if (TIFFWriteScanline(tif.get(), line, y, 0) != 1) return false;
    }
    return TIFFWriteDirectory(tif.get()) == 1;
  }
  // One plane after the other: every row of the first sample, then of the next.
  std::vector<std::uint8_t> line(std::size_t{kWidth} * sampleBytes);
  for (std::uint16_t s = 0; s < page.samples; ++s) {
    for (unsigned y = 0; y < kHeight; ++y) {
      for (unsigned x = 0; x < kWidth; ++x) {
        std::memcpy(line.data() + x * sampleBytes,
                    page.pixels.data() + y * row + (x * page.samples + s) * sampleBytes,
                    sampleBytes);
      }
      if (TIFFWriteScanline(tif.get(), line.data(), y, s) != 1) return false;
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

// `samples` with noise of up to +-3 levels each, the same on every run.
std::vector<std::uint8_t> WithNoise(std::vector<std::uint8_t> samples) {
  std::uint32_t state = 2463534242U;
  for (std::uint8_t& v : samples) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    const int noisy = v + static_cast<int>(state % 7U) - 3;
    v = static_cast<std::uint8_t>(noisy < 0 ? 0 : noisy > 255 ? 255 : noisy);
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
  const std::vector<std::uint8_t> cmyk16 = quarlin::test::SeparateToCmyk(chart, press, 16);
  const std::vector<std::uint8_t> adobe = quarlin::test::IccFile(quarlin::test::kAdobeRgbIcc);
  if (adobe.empty()) {
    std::fprintf(stderr, "make_colour_inputs: %s is missing (colord-data)\n",
                 quarlin::test::kAdobeRgbIcc.c_str());
    return 1;
  }
  const std::vector<std::uint8_t> inAdobe = quarlin::test::RgbInto(chart, adobe);
  constexpr std::uint16_t kCmyk = PHOTOMETRIC_SEPARATED, kRgb = PHOTOMETRIC_RGB;
  constexpr std::uint16_t kSeparate = PLANARCONFIG_SEPARATE;
  const bool ok =
      Write(folder + "cmyk.tif", {kCmyk, 4, 8, PLANARCONFIG_CONTIG, cmyk, {}}) &&
      Write(folder + "cmyk-icc.tif", {kCmyk, 4, 8, PLANARCONFIG_CONTIG, cmyk, press}) &&
      Write(folder + "cmyk16.tif", {kCmyk, 4, 16, PLANARCONFIG_CONTIG, cmyk16, {}}) &&
      Write(folder + "cmyk16-icc.tif", {kCmyk, 4, 16, PLANARCONFIG_CONTIG, cmyk16, press}) &&
      Write(folder + "adobe.tif", {kRgb, 3, 8, PLANARCONFIG_CONTIG, inAdobe, adobe}) &&
      Write(folder + "adobe-noisy.tif",
            {kRgb, 3, 8, PLANARCONFIG_CONTIG, WithNoise(inAdobe), adobe}) &&
      Write(folder + "adobe16.tif", {kRgb, 3, 16, PLANARCONFIG_CONTIG, Widened(inAdobe), adobe}) &&
      Write(folder + "lab.tif",
            {PHOTOMETRIC_CIELAB, 3, 8, kSeparate, quarlin::test::RgbToLab8(chart, false), {}}) &&
      Write(folder + "rgb-planar.tif", {kRgb, 3, 8, kSeparate, chart, {}}) &&
      Write(folder + "lab16.tif",
            {PHOTOMETRIC_CIELAB, 3, 16, PLANARCONFIG_CONTIG, ChartAsLab16(chart), {}});
  if (!ok) {
    std::fprintf(stderr, "make_colour_inputs: writing into %s failed\n", folder.c_str());
    return 1;
  }
  return 0;
}
