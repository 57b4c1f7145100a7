// The benchmark's floor: the least work any TIFF-to-JPEG converter must do. Every page is
// decoded by libtiff to 8-bit samples and encoded by libjpeg-turbo with the benchmark's
// settings (quality 95, 4:4:4); nothing else. Common page layouts are read strip by strip
// (RGB 8-bit, grey 8-bit, bilevel); every other layout goes through TIFFReadRGBAImage.
// Single-sample pages are written as greyscale JPEG, as the converters write them.
// Usage: floor INPUT.tif OUTPUT_FOLDER   (writes page-1.jpg, page-2.jpg, ...)

#include <tiffio.h>
#include <turbojpeg.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kQuality = 95;

struct TiffCloser {
  void operator()(TIFF* tif) const { TIFFClose(tif); }
};
struct TurboCloser {
  void operator()(void* handle) const { tjDestroy(handle); }
};
struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
struct JpegBufferFree {
  void operator()(unsigned char* buffer) const { tjFree(buffer); }
};

// A decoded page ready for the encoder.
struct Pixels {
  std::vector<unsigned char> data;
  int width = 0;
  int height = 0;
  int pixelFormat = TJPF_RGB;  // TJPF_RGB, TJPF_RGBX/XBGR or TJPF_GRAY
};

template <typename T>
T Field(TIFF* tif, ttag_t tag, T fallback) {
  T value = fallback;
  return TIFFGetFieldDefaulted(tif, tag, &value) == 1 ? value : fallback;
}

// Strip by strip into `out`, for layouts whose decoded strip is the row layout we want.
bool ReadStrips(TIFF* tif, std::size_t rowBytes, std::uint32_t height,
                std::vector<unsigned char>& out) {
  out.resize(rowBytes * height);
  const std::uint32_t rowsPerStrip =
      std::min(Field<std::uint32_t>(tif, TIFFTAG_ROWSPERSTRIP, height), height);
  for (std::uint32_t row = 0; row < height; row += rowsPerStrip) {
    const std::uint32_t rows = std::min(rowsPerStrip, height - row);
    const tmsize_t want = static_cast<tmsize_t>(rowBytes * rows);
    if (TIFFReadEncodedStrip(tif, TIFFComputeStrip(tif, row, 0), out.data() + rowBytes * row,
                             want) != want) {
      return false;
    }
  }
  return true;
}

bool Decode(TIFF* tif, Pixels& page) {
  const auto width = Field<std::uint32_t>(tif, TIFFTAG_IMAGEWIDTH, 0);
  const auto height = Field<std::uint32_t>(tif, TIFFTAG_IMAGELENGTH, 0);
  if (width == 0 || height == 0) return false;
  page.width = static_cast<int>(width);
  page.height = static_cast<int>(height);
  const auto bits = Field<std::uint16_t>(tif, TIFFTAG_BITSPERSAMPLE, 1);
  const auto samples = Field<std::uint16_t>(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
  const auto photometric = Field<std::uint16_t>(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
  const auto planar = Field<std::uint16_t>(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  const auto orientation = Field<std::uint16_t>(tif, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
  const bool grey = photometric == PHOTOMETRIC_MINISBLACK || photometric == PHOTOMETRIC_MINISWHITE;
  const bool strips =
      !TIFFIsTiled(tif) && planar == PLANARCONFIG_CONTIG && orientation == ORIENTATION_TOPLEFT;

  if (strips && photometric == PHOTOMETRIC_RGB && samples == 3 && bits == 8) {
    page.pixelFormat = TJPF_RGB;
    return ReadStrips(tif, std::size_t{width} * 3, height, page.data);
  }
  if (strips && grey && samples == 1 && bits == 8) {
    page.pixelFormat = TJPF_GRAY;
    if (!ReadStrips(tif, width, height, page.data)) return false;
    if (photometric == PHOTOMETRIC_MINISWHITE) {
      for (unsigned char& v : page.data) v = static_cast<unsigned char>(255 - v);
    }
    return true;
  }
  if (strips && grey && samples == 1 && bits == 1) {
    const std::size_t packedRow = (std::size_t{width} + 7) / 8;
    std::vector<unsigned char> packed;
    if (!ReadStrips(tif, packedRow, height, packed)) return false;
    const unsigned char ink = photometric == PHOTOMETRIC_MINISWHITE ? 0 : 255;
    const unsigned char paper = static_cast<unsigned char>(255 - ink);
    page.pixelFormat = TJPF_GRAY;
    page.data.resize(std::size_t{width} * height);
    for (std::uint32_t y = 0; y < height; ++y) {
      const unsigned char* in = packed.data() + packedRow * y;
      unsigned char* out = page.data.data() + std::size_t{width} * y;
      for (std::uint32_t x = 0; x < width; ++x) {
        out[x] = (in[x >> 3] & (0x80 >> (x & 7))) ? ink : paper;
      }
    }
    return true;
  }

  // Everything else: libtiff's general RGBA reader.
  std::vector<std::uint32_t> raster(std::size_t{width} * height);
  if (!TIFFReadRGBAImageOriented(tif, width, height, raster.data(), ORIENTATION_TOPLEFT, 0)) {
    return false;
  }
  if (samples == 1 && grey) {
    page.pixelFormat = TJPF_GRAY;
    page.data.resize(raster.size());
    for (std::size_t i = 0; i < raster.size(); ++i) {
      page.data[i] = static_cast<unsigned char>(TIFFGetR(raster[i]));
    }
    return true;
  }
  // The reader packs R in the low byte: RGBX in memory on a little-endian machine.
  page.pixelFormat = std::endian::native == std::endian::little ? TJPF_RGBX : TJPF_XBGR;
  page.data.resize(raster.size() * 4);
  std::memcpy(page.data.data(), raster.data(), page.data.size());
  return true;
}

bool WriteAll(const std::string& path, const unsigned char* data, unsigned long size) {
  const std::unique_ptr<std::FILE, FileCloser> out(std::fopen(path.c_str(), "wb"));
  return out && std::fwrite(data, 1, size, out.get()) == size;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s INPUT.tif OUTPUT_FOLDER\n", argv[0]);
    return 2;
  }
  // "m": read the file instead of mapping it, so the peak memory counts only what is decoded.
  const std::unique_ptr<TIFF, TiffCloser> tif(TIFFOpen(argv[1], "rm"));
  if (!tif) {
    std::fprintf(stderr, "floor: cannot open %s\n", argv[1]);
    return 1;
  }
  const std::unique_ptr<void, TurboCloser> encoder(tjInitCompress());
  if (!encoder) {
    std::fprintf(stderr, "floor: %s\n", tjGetErrorStr());
    return 1;
  }
  Pixels page;
  int number = 0;
  do {
    ++number;
    if (!Decode(tif.get(), page)) {
      std::fprintf(stderr, "floor: cannot decode page %d of %s\n", number, argv[1]);
      return 1;
    }
    unsigned char* jpeg = nullptr;
    unsigned long size = 0;
    const int sampling = page.pixelFormat == TJPF_GRAY ? TJSAMP_GRAY : TJSAMP_444;
    const int rc = tjCompress2(encoder.get(), page.data.data(), page.width, 0, page.height,
                               page.pixelFormat, &jpeg, &size, sampling, kQuality, 0);
    const std::unique_ptr<unsigned char, JpegBufferFree> owned(jpeg);
    if (rc != 0) {
      std::fprintf(stderr, "floor: page %d: %s\n", number, tjGetErrorStr2(encoder.get()));
      return 1;
    }
    const std::string out = std::string(argv[2]) + "/page-" + std::to_string(number) + ".jpg";
    if (!WriteAll(out, jpeg, size)) {
      std::fprintf(stderr, "floor: cannot write %s\n", out.c_str());
      return 1;
    }
  } while (TIFFReadDirectory(tif.get()));
  return 0;
}
