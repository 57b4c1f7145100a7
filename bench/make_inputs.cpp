// Writes the benchmark inputs into a folder:
//   scan.tif   20 pages, A4 at 300 dpi, RGB 8-bit, LZW with horizontal predictor: a scanned
//              brochure (paper tone with grain, photo blocks, text lines)
//   text.tif   50 pages, A4 at 300 dpi, 1-bit, CCITT Group 4: a text document
//   grey16.tif 1 page, A4 at 300 dpi, 16-bit greyscale, LZW with horizontal predictor
//   page.tif   1 page, the scan's first page alone
//   jpeg.tif   1 page, A4 at 300 dpi, the scan's first page JPEG-compressed as YCbCr 4:2:0 in
//              strips of 16 rows (quality 90), as cameras and document scanners store colour
//   cmyk.tif   1 page, A4 at 300 dpi, the scan's first page as 8-bit CMYK without a profile,
//              LZW with horizontal predictor
// and with --large also
//   large.tif  1 page, 20000 x 20000 pixels, RGB 8-bit, LZW with horizontal predictor (1.2 GB
//              decoded): a page larger than any memory limit for whole pages
// and with --small also
//   small/     200 files of one 640 x 480 RGB 8-bit LZW page each: a folder of small scans
// The content is made by a fixed generator, so every machine benchmarks the same files.
// Usage: make_inputs FOLDER [--large] [--small]

#include <sys/stat.h>
#include <tiffio.h>

#include <cerrno>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 2480;  // A4 at 300 dpi
constexpr int kHeight = 3508;
constexpr float kDpi = 300.0f;

struct TiffCloser {
  void operator()(TIFF* tif) const { TIFFClose(tif); }
};
using TiffFile = std::unique_ptr<TIFF, TiffCloser>;

class Noise {
 public:
  explicit Noise(std::uint32_t seed) : state_(seed) {}
  std::uint32_t Next() {
    state_ = state_ * 1664525u + 1013904223u;
    return state_ >> 8;
  }
  int Below(int n) { return static_cast<int>(Next() % static_cast<std::uint32_t>(n)); }

 private:
  std::uint32_t state_;
};

void PageTags(TIFF* tif, int page, int pages) {
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, kWidth);
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, kHeight);
  TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(tif, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
  TIFFSetField(tif, TIFFTAG_XRESOLUTION, kDpi);
  TIFFSetField(tif, TIFFTAG_YRESOLUTION, kDpi);
  TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
  if (pages > 1) {
    TIFFSetField(tif, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
    TIFFSetField(tif, TIFFTAG_PAGENUMBER, page, pages);
  }
}

// 8-bit RGB in strips of 16 rows, LZW with horizontal predictor: how scanners store colour.
void RgbLzwTags(TIFF* tif) {
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
  TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
  TIFFSetField(tif, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL);
  TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 16);
}

unsigned char Clamp(double v) {
  return static_cast<unsigned char>(v < 0 ? 0 : v > 255 ? 255 : std::lround(v));
}

// Marks of text: where a line of word-shaped glyphs puts ink, for rows of one page.
class TextLayout {
 public:
  TextLayout(std::uint32_t seed, int left, int right, int top, int bottom, int lineHeight)
      : ink_(static_cast<std::size_t>(kHeight) * kWidth, false) {
    Noise noise(seed);
    for (int y = top; y + lineHeight < bottom; y += lineHeight) {
      if (noise.Below(9) == 0) continue;  // paragraph gap
      int x = left;
      const int end = right - noise.Below((right - left) / 5 + 1);
      while (x < end) {
        const int letters = 1 + noise.Below(9);
        for (int l = 0; l < letters && x < end; ++l) {
          const int w = 14 + noise.Below(10);
          const int h = 30 + (noise.Below(4) == 0 ? 10 : 0);
          const int stroke = 4;
          for (int gy = 0; gy < h; ++gy) {
            for (int gx = 0; gx < w && x + gx < right; ++gx) {
              const bool edge = gx < stroke || gx >= w - stroke || gy < stroke ||
                                (gy >= h / 2 - 2 && gy < h / 2 + 2);
              if (edge) ink_[static_cast<std::size_t>(y + 40 - h + gy) * kWidth + x + gx] = true;
            }
          }
          x += w + 4;
        }
        x += 18;
      }
    }
  }
  bool Ink(int x, int y) const { return ink_[static_cast<std::size_t>(y) * kWidth + x]; }

 private:
  std::vector<bool> ink_;
};

// One row of page `page` of the scan: paper with a faint grain, a photo, text lines.
class ScanPage {
 public:
  explicit ScanPage(int page)
      : text_(1000u + static_cast<std::uint32_t>(page), 200, 2280, 1900, 3300, 60),
        grain_(77u + static_cast<std::uint32_t>(page)),
        phase_(page * 0.7) {}

  // The rows must be asked for from the top down: the grain runs on from row to row.
  void Row(int y, unsigned char* rgb) {
    for (int x = 0; x < kWidth; ++x) {
      // Paper with a faint grain.
      const int g = grain_.Below(5) - 2;
      double r = 242 + g, gr = 239 + g, b = 230 + g;
      if (y >= 200 && y < 1700 && x >= 200 && x < 2280) {
        // A photo: smooth colour fields with some structure.
        const double u = (x - 200) / 2080.0, v = (y - 200) / 1500.0;
        r = 120 + 100 * std::sin(6 * u + phase_) * v + 2 * g;
        gr = 110 + 80 * std::cos(4 * v + u * 3) + 2 * g;
        b = 90 + 120 * u * (1 - v) + 2 * g;
      } else if (y >= 1900 && y < 3300 && text_.Ink(x, y)) {
        r = 30 + g, gr = 28 + g, b = 35 + g;
      }
      rgb[x * 3 + 0] = Clamp(r);
      rgb[x * 3 + 1] = Clamp(gr);
      rgb[x * 3 + 2] = Clamp(b);
    }
  }

 private:
  TextLayout text_;
  Noise grain_;
  double phase_;
};

bool WriteScan(const std::string& path) {
  constexpr int kPages = 20;
  const TiffFile tif(TIFFOpen(path.c_str(), "w"));
  if (!tif) return false;
  std::vector<unsigned char> row(kWidth * 3);
  for (int page = 0; page < kPages; ++page) {
    PageTags(tif.get(), page, kPages);
    RgbLzwTags(tif.get());
    ScanPage scan(page);
    for (int y = 0; y < kHeight; ++y) {
      scan.Row(y, row.data());
      if (TIFFWriteScanline(tif.get(), row.data(), static_cast<std::uint32_t>(y), 0) != 1) {
        return false;
      }
    }
    if (TIFFWriteDirectory(tif.get()) != 1) return false;
  }
  return true;
}

// The scan's first page alone, with the tags `tags` sets; `samples` samples a pixel, made from
// each RGB row by `convert` (none: the RGB row as it is).
bool WriteFirstPage(const std::string& path, void (*tags)(TIFF*), int samples,
                    void (*convert)(const unsigned char* rgb, unsigned char* out)) {
  const TiffFile tif(TIFFOpen(path.c_str(), "w"));
  if (!tif) return false;
  PageTags(tif.get(), 0, 1);
  tags(tif.get());
  std::vector<unsigned char> rgb(kWidth * 3), row(static_cast<std::size_t>(kWidth) * samples);
  ScanPage scan(0);
  for (int y = 0; y < kHeight; ++y) {
    scan.Row(y, rgb.data());
    unsigned char* out = rgb.data();
    if (convert != nullptr) {
      convert(rgb.data(), row.data());
      out = row.data();
    }
    if (TIFFWriteScanline(tif.get(), out, static_cast<std::uint32_t>(y), 0) != 1) return false;
  }
  return TIFFWriteDirectory(tif.get()) == 1;
}

bool WritePage(const std::string& path) { return WriteFirstPage(path, RgbLzwTags, 3, nullptr); }

bool WriteJpeg(const std::string& path) {
  const auto tags = [](TIFF* tif) {
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_JPEG);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_YCBCR);
    TIFFSetField(tif, TIFFTAG_YCBCRSUBSAMPLING, 2, 2);
    TIFFSetField(tif, TIFFTAG_JPEGQUALITY, 90);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 16);
    // The rows handed over are RGB; the codec makes YCbCr of them.
    TIFFSetField(tif, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
  };
  return WriteFirstPage(path, tags, 3, nullptr);
}

bool WriteCmyk(const std::string& path) {
  const auto tags = [](TIFF* tif) {
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 4);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_SEPARATED);
    TIFFSetField(tif, TIFFTAG_INKSET, INKSET_CMYK);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
    TIFFSetField(tif, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 16);
  };
  const auto toCmyk = [](const unsigned char* rgb, unsigned char* cmyk) {
    for (int x = 0; x < kWidth; ++x, rgb += 3, cmyk += 4) {
      // Black takes what the three inks share; each ink the rest of its primary.
      const int white = std::max({rgb[0], rgb[1], rgb[2]});
      const auto ink = [white](int primary) {
        return static_cast<unsigned char>(white == 0 ? 0 : (white - primary) * 255 / white);
      };
      cmyk[0] = ink(rgb[0]);
      cmyk[1] = ink(rgb[1]);
      cmyk[2] = ink(rgb[2]);
      cmyk[3] = static_cast<unsigned char>(255 - white);
    }
  };
  return WriteFirstPage(path, tags, 4, toCmyk);
}

bool WriteText(const std::string& path) {
  constexpr int kPages = 50;
  const TiffFile tif(TIFFOpen(path.c_str(), "w"));
  if (!tif) return false;
  std::vector<unsigned char> row((kWidth + 7) / 8);
  for (int page = 0; page < kPages; ++page) {
    PageTags(tif.get(), page, kPages);
    TIFFSetField(tif.get(), TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tif.get(), TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(tif.get(), TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    TIFFSetField(tif.get(), TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
    TIFFSetField(tif.get(), TIFFTAG_ROWSPERSTRIP, kHeight);
    const TextLayout text(5000u + static_cast<std::uint32_t>(page), 250, 2230, 250, 3250, 62);
    for (int y = 0; y < kHeight; ++y) {
      std::fill(row.begin(), row.end(), 0);
      for (int x = 0; x < kWidth; ++x) {
        if (text.Ink(x, y)) row[x / 8] |= static_cast<unsigned char>(0x80 >> (x % 8));
      }
      if (TIFFWriteScanline(tif.get(), row.data(), static_cast<std::uint32_t>(y), 0) != 1) {
        return false;
      }
    }
    if (TIFFWriteDirectory(tif.get()) != 1) return false;
  }
  return true;
}

bool WriteGrey16(const std::string& path) {
  const TiffFile tif(TIFFOpen(path.c_str(), "w"));
  if (!tif) return false;
  PageTags(tif.get(), 0, 1);
  TIFFSetField(tif.get(), TIFFTAG_SAMPLESPERPIXEL, 1);
  TIFFSetField(tif.get(), TIFFTAG_BITSPERSAMPLE, 16);
  TIFFSetField(tif.get(), TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
  TIFFSetField(tif.get(), TIFFTAG_COMPRESSION, COMPRESSION_LZW);
  TIFFSetField(tif.get(), TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL);
  TIFFSetField(tif.get(), TIFFTAG_ROWSPERSTRIP, 16);
  std::vector<std::uint16_t> row(kWidth);
  Noise grain(9u);
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      const double tone = 4000 + 50000.0 * x / kWidth + 6000 * std::sin(y / 300.0);
      row[x] = static_cast<std::uint16_t>(std::lround(tone) + grain.Below(64));
    }
    if (TIFFWriteScanline(tif.get(), row.data(), static_cast<std::uint32_t>(y), 0) != 1) {
      return false;
    }
  }
  return TIFFWriteDirectory(tif.get()) == 1;
}

bool WriteLarge(const std::string& path) {
  constexpr int kSide = 20000;
  const TiffFile tif(TIFFOpen(path.c_str(), "w8"));  // BigTIFF: the page may pass 4 GB raw
  if (!tif) return false;
  TIFFSetField(tif.get(), TIFFTAG_IMAGEWIDTH, kSide);
  TIFFSetField(tif.get(), TIFFTAG_IMAGELENGTH, kSide);
  TIFFSetField(tif.get(), TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(tif.get(), TIFFTAG_XRESOLUTION, kDpi);
  TIFFSetField(tif.get(), TIFFTAG_YRESOLUTION, kDpi);
  TIFFSetField(tif.get(), TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
  RgbLzwTags(tif.get());
  std::vector<unsigned char> row(std::size_t{kSide} * 3);
  Noise grain(4242u);
  for (int y = 0; y < kSide; ++y) {
    for (int x = 0; x < kSide; ++x) {
      // A map-like scan: smooth colour fields with a faint grain.
      const int g = grain.Below(5) - 2;
      row[x * 3 + 0] = Clamp(128 + 90 * std::sin(x / 900.0) + g);
      row[x * 3 + 1] = Clamp(128 + 90 * std::cos(y / 700.0) + g);
      row[x * 3 + 2] = Clamp(100 + (x + y) / 400 % 100 + g);
    }
    if (TIFFWriteScanline(tif.get(), row.data(), static_cast<std::uint32_t>(y), 0) != 1) {
      return false;
    }
  }
  return TIFFWriteDirectory(tif.get()) == 1;
}

// One small photo-like page, its colours drawn from `seed`.
bool WriteSmall(const std::string& path, int seed) {
  constexpr int kSmallWidth = 640;
  constexpr int kSmallHeight = 480;
  const TiffFile tif(TIFFOpen(path.c_str(), "w"));
  if (!tif) return false;
  TIFFSetField(tif.get(), TIFFTAG_IMAGEWIDTH, kSmallWidth);
  TIFFSetField(tif.get(), TIFFTAG_IMAGELENGTH, kSmallHeight);
  TIFFSetField(tif.get(), TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  RgbLzwTags(tif.get());
  Noise grain(500u + static_cast<std::uint32_t>(seed));
  std::vector<unsigned char> row(kSmallWidth * 3);
  for (int y = 0; y < kSmallHeight; ++y) {
    for (int x = 0; x < kSmallWidth; ++x) {
      const double u = x / double(kSmallWidth), v = y / double(kSmallHeight);
      const int g = grain.Below(7) - 3;
      row[x * 3 + 0] = Clamp(128 + 100 * std::sin(5 * u + seed * 0.3) * v + g);
      row[x * 3 + 1] = Clamp(110 + 80 * std::cos(4 * v + u * 3 + seed * 0.1) + g);
      row[x * 3 + 2] = Clamp(90 + 120 * u * (1 - v) + g);
    }
    if (TIFFWriteScanline(tif.get(), row.data(), static_cast<std::uint32_t>(y), 0) != 1) {
      return false;
    }
  }
  return TIFFWriteDirectory(tif.get()) == 1;
}

}  // namespace

int main(int argc, char** argv) {
  bool large = false;
  bool small = false;
  bool known = argc >= 2;
  for (int i = 2; i < argc; ++i) {
    const std::string option = argv[i];
    large = large || option == "--large";
    small = small || option == "--small";
    known = known && (option == "--large" || option == "--small");
  }
  if (!known) {
    std::fprintf(stderr, "usage: %s FOLDER [--large] [--small]\n", argv[0]);
    return 2;
  }
  const std::string folder = std::string(argv[1]) + "/";
  struct Input {
    const char* name;
    bool (*write)(const std::string&);
  };
  const Input inputs[] = {{"scan.tif", WriteScan},     {"text.tif", WriteText},
                          {"grey16.tif", WriteGrey16}, {"page.tif", WritePage},
                          {"jpeg.tif", WriteJpeg},     {"cmyk.tif", WriteCmyk}};
  for (const Input& input : inputs) {
    if (!input.write(folder + input.name)) {
      std::fprintf(stderr, "make_inputs: writing %s%s failed\n", folder.c_str(), input.name);
      return 1;
    }
  }
  if (large && !WriteLarge(folder + "large.tif")) {
    std::fprintf(stderr, "make_inputs: writing %slarge.tif failed\n", folder.c_str());
    return 1;
  }
  if (small) {
    const std::string smallFolder = folder + "small/";
    if (mkdir(smallFolder.c_str(), 0755) != 0 && errno != EEXIST) {
      std::fprintf(stderr, "make_inputs: making %s failed\n", smallFolder.c_str());
      return 1;
    }
    constexpr int kSmallFiles = 200;
    for (int i = 0; i < kSmallFiles; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "small-%03d.tif", i);
      if (!WriteSmall(smallFolder + name, i)) {
        std::fprintf(stderr, "make_inputs: writing %s%s failed\n", smallFolder.c_str(), name);
        return 1;
      }
    }
  }
  return 0;
}
