// Writes the colour benchmark's inputs into a folder: one A4 300 dpi page four ways, so the
// cost of a colour transform is the difference between two runs on the same pixels.
//   cmyk.tif       8-bit CMYK without a profile (the plain formula)
//   cmyk-icc.tif   the same samples with the press profile they were separated through
//   adobe.tif      8-bit RGB in Adobe RGB (1998) with its profile (colord-data)
// Usage: make_colour_inputs FOLDER

#include <tiffio.h>

#include <cstdio>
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
           const std::vector<std::uint8_t>& pixels, const std::vector<std::uint8_t>& profile) {
  const std::unique_ptr<TIFF, TiffCloser> tif(TIFFOpen(path.c_str(), "w"));
  if (!tif) return false;
  TIFFSetField(tif.get(), TIFFTAG_IMAGEWIDTH, kWidth);
  TIFFSetField(tif.get(), TIFFTAG_IMAGELENGTH, kHeight);
  TIFFSetField(tif.get(), TIFFTAG_SAMPLESPERPIXEL, samples);
  TIFFSetField(tif.get(), TIFFTAG_BITSPERSAMPLE, 8);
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
  const std::size_t row = std::size_t{kWidth} * samples;
  for (unsigned y = 0; y < kHeight; ++y) {
    if (TIFFWriteScanline(tif.get(), const_cast<std::uint8_t*>(pixels.data() + y * row), y, 0) !=
        1) {
      return false;
    }
  }
  return TIFFWriteDirectory(tif.get()) == 1;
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
  const bool ok =
      Write(folder + "cmyk.tif", PHOTOMETRIC_SEPARATED, 4, cmyk, {}) &&
      Write(folder + "cmyk-icc.tif", PHOTOMETRIC_SEPARATED, 4, cmyk, press) &&
      Write(folder + "adobe.tif", PHOTOMETRIC_RGB, 3, quarlin::test::RgbInto(chart, adobe), adobe);
  if (!ok) {
    std::fprintf(stderr, "make_colour_inputs: writing into %s failed\n", folder.c_str());
    return 1;
  }
  return 0;
}
