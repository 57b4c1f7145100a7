// Writes the bundled sample: a small three-page TIFF of the kinds of page the converter meets
// most, made here so that the sample is the project's own.
//   page 1: RGB, LZW with horizontal predictor, a photo-like picture (gradients and soft shapes)
//   page 2: 1-bit, CCITT Group 4, a text-like page (lines of word-shaped marks)
//   page 3: 8-bit greyscale, LZW, a tone ramp with a ring pattern
// Usage: make_sample OUTPUT.tif

#include <tiffio.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

constexpr int kPages = 3;
constexpr float kDpi = 150.0f;

struct TiffCloser {
  void operator()(TIFF* tif) const { TIFFClose(tif); }
};
using TiffFile = std::unique_ptr<TIFF, TiffCloser>;

// A small deterministic generator, so that the sample is the same on every machine.
class Noise {
 public:
  std::uint32_t Next() {
    state_ = state_ * 1664525u + 1013904223u;
    return state_ >> 8;
  }
  int Below(int n) { return static_cast<int>(Next() % static_cast<std::uint32_t>(n)); }

 private:
  std::uint32_t state_ = 20240601u;
};

void PageTags(TIFF* tif, int width, int height, int page) {
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, width);
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, height);
  TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(tif, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
  TIFFSetField(tif, TIFFTAG_XRESOLUTION, kDpi);
  TIFFSetField(tif, TIFFTAG_YRESOLUTION, kDpi);
  TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
  TIFFSetField(tif, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
  TIFFSetField(tif, TIFFTAG_PAGENUMBER, page, kPages);
  TIFFSetField(tif, TIFFTAG_SOFTWARE, "Quarlin make_sample");
}

bool WriteRows(TIFF* tif, std::vector<unsigned char>& row, int height, auto&& fill) {
  for (int y = 0; y < height; ++y) {
    fill(y, row);
    if (TIFFWriteScanline(tif, row.data(), static_cast<std::uint32_t>(y), 0) != 1) return false;
  }
  return TIFFWriteDirectory(tif) == 1;
}

unsigned char Clamp(double v) {
  return static_cast<unsigned char>(v < 0 ? 0 : v > 255 ? 255 : std::lround(v));
}

bool PhotoPage(TIFF* tif) {
  constexpr int kW = 360;
  constexpr int kH = 240;
  PageTags(tif, kW, kH, 0);
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
  TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
  TIFFSetField(tif, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL);
  TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 16);
  std::vector<unsigned char> row(kW * 3);
  return WriteRows(tif, row, kH, [&](int y, std::vector<unsigned char>& r) {
    for (int x = 0; x < kW; ++x) {
      // A sky-to-ground gradient, a sun and a hill: smooth areas and a few edges.
      const double sky = static_cast<double>(y) / kH;
      double red = 90 + 120 * sky, green = 140 + 60 * sky, blue = 230 - 120 * sky;
      const double sun = std::hypot(x - 270.0, y - 60.0);
      if (sun < 34) red = 255, green = 220 - sun, blue = 90;
      const double hill = 170 + 25 * std::sin(x / 40.0);
      if (y > hill) red = 60 + (y - hill) / 2, green = 120 + 20 * std::cos(x / 9.0), blue = 50;
      r[x * 3 + 0] = Clamp(red);
      r[x * 3 + 1] = Clamp(green);
      r[x * 3 + 2] = Clamp(blue);
    }
  });
}

bool TextPage(TIFF* tif) {
  constexpr int kW = 640;
  constexpr int kH = 880;
  PageTags(tif, kW, kH, 1);
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 1);
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
  TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
  TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, kH);
  // Lay out word-shaped marks line by line: glyphs are small boxes with a hole.
  std::vector<std::vector<bool>> ink(kH, std::vector<bool>(kW, false));
  Noise noise;
  for (int top = 60; top + 20 < kH - 60; top += 28) {
    int x = 60 + (top % 3 == 0 ? 30 : 0);
    const int lineEnd = kW - 60 - noise.Below(120);
    while (x < lineEnd) {
      const int letters = 2 + noise.Below(8);
      for (int l = 0; l < letters && x < lineEnd; ++l) {
        const int w = 7 + noise.Below(5);
        const int h = 14 + (noise.Below(4) == 0 ? 5 : 0);
        for (int gy = 0; gy < h; ++gy) {
          for (int gx = 0; gx < w; ++gx) {
            const bool hole = gx > 1 && gx < w - 2 && gy > 2 && gy < h - 3;
            ink[top + 19 - h + gy][x + gx] = !hole;
          }
        }
        x += w + 2;
      }
      x += 9;
    }
  }
  std::vector<unsigned char> row((kW + 7) / 8);
  return WriteRows(tif, row, kH, [&](int y, std::vector<unsigned char>& r) {
    std::fill(r.begin(), r.end(), 0);
    for (int x = 0; x < kW; ++x) {
      if (ink[y][x]) r[x / 8] |= static_cast<unsigned char>(0x80 >> (x % 8));
    }
  });
}

bool GreyPage(TIFF* tif) {
  constexpr int kW = 256;
  constexpr int kH = 256;
  PageTags(tif, kW, kH, 2);
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
  TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
  TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 32);
  std::vector<unsigned char> row(kW);
  return WriteRows(tif, row, kH, [&](int y, std::vector<unsigned char>& r) {
    for (int x = 0; x < kW; ++x) {
      const double ring = 24 * std::cos(std::hypot(x - 128.0, y - 128.0) / 6.0);
      r[x] = Clamp(x * 0.8 + ring + 20);
    }
  });
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUTPUT.tif\n", argv[0]);
    return 2;
  }
  const TiffFile tif(TIFFOpen(argv[1], "w"));
  if (!tif) {
    std::fprintf(stderr, "make_sample: cannot create %s\n", argv[1]);
    return 1;
  }
  if (!PhotoPage(tif.get()) || !TextPage(tif.get()) || !GreyPage(tif.get())) {
    std::fprintf(stderr, "make_sample: writing %s failed\n", argv[1]);
    return 1;
  }
  return 0;
}
