// Writes a TIFF of many one-pixel grey pages, for timing how the cost of a file grows with its
// number of pages.
//
// Usage: make_chain FILE PAGES

#include <tiffio.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

struct TiffCloser {
  void operator()(TIFF* tiff) const { TIFFClose(tiff); }
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: make_chain FILE PAGES\n");
    return 2;
  }
  const long pages = std::strtol(argv[2], nullptr, 10);
  if (pages <= 0) {
    std::fprintf(stderr, "make_chain: PAGES must be a positive number\n");
    return 2;
  }
  const std::unique_ptr<TIFF, TiffCloser> tiff(TIFFOpen(argv[1], "w"));
  if (!tiff) return 1;
  for (long page = 0; page < pages; ++page) {
    TIFFSetField(tiff.get(), TIFFTAG_IMAGEWIDTH, 1U);
    TIFFSetField(tiff.get(), TIFFTAG_IMAGELENGTH, 1U);
    TIFFSetField(tiff.get(), TIFFTAG_BITSPERSAMPLE, 8U);
    TIFFSetField(tiff.get(), TIFFTAG_SAMPLESPERPIXEL, 1U);
    TIFFSetField(tiff.get(), TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
    TIFFSetField(tiff.get(), TIFFTAG_ROWSPERSTRIP, 1U);
    std::uint8_t sample = static_cast<std::uint8_t>(page);
    if (TIFFWriteScanline(tiff.get(), &sample, 0, 0) != 1 || TIFFWriteDirectory(tiff.get()) != 1) {
      return 1;
    }
  }
  return 0;
}
