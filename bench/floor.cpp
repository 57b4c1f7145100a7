// The benchmark's floor: the least work any TIFF-to-JPEG converter must do. Every page is
// decoded to 8-bit RGB by libtiff (TIFFReadRGBAImageOriented) and encoded by libjpeg-turbo
// with the benchmark's settings (quality 95, 4:4:4); nothing else.
// Usage: floor INPUT.tif OUTPUT_FOLDER   (writes page-1.jpg, page-2.jpg, ...)

#include <tiffio.h>
#include <turbojpeg.h>

#include <bit>
#include <cstdint>
#include <cstdio>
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
  const std::unique_ptr<TIFF, TiffCloser> tif(TIFFOpen(argv[1], "r"));
  if (!tif) {
    std::fprintf(stderr, "floor: cannot open %s\n", argv[1]);
    return 1;
  }
  const std::unique_ptr<void, TurboCloser> encoder(tjInitCompress());
  if (!encoder) {
    std::fprintf(stderr, "floor: %s\n", tjGetErrorStr());
    return 1;
  }
  // TIFFReadRGBAImage packs R in the low byte: RGBX in memory on a little-endian machine.
  const int pixelFormat = std::endian::native == std::endian::little ? TJPF_RGBX : TJPF_XBGR;
  std::vector<std::uint32_t> raster;
  int page = 0;
  do {
    ++page;
    std::uint32_t width = 0, height = 0;
    TIFFGetField(tif.get(), TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tif.get(), TIFFTAG_IMAGELENGTH, &height);
    raster.resize(static_cast<std::size_t>(width) * height);
    if (width == 0 || height == 0 ||
        !TIFFReadRGBAImageOriented(tif.get(), width, height, raster.data(), ORIENTATION_TOPLEFT,
                                   0)) {
      std::fprintf(stderr, "floor: cannot decode page %d of %s\n", page, argv[1]);
      return 1;
    }
    unsigned char* jpeg = nullptr;
    unsigned long size = 0;
    const int rc = tjCompress2(encoder.get(), reinterpret_cast<unsigned char*>(raster.data()),
                               static_cast<int>(width), 0, static_cast<int>(height), pixelFormat,
                               &jpeg, &size, TJSAMP_444, kQuality, 0);
    const std::unique_ptr<unsigned char, JpegBufferFree> owned(jpeg);
    if (rc != 0) {
      std::fprintf(stderr, "floor: page %d: %s\n", page, tjGetErrorStr2(encoder.get()));
      return 1;
    }
    const std::string out = std::string(argv[2]) + "/page-" + std::to_string(page) + ".jpg";
    if (!WriteAll(out, jpeg, size)) {
      std::fprintf(stderr, "floor: cannot write %s\n", out.c_str());
      return 1;
    }
  } while (TIFFReadDirectory(tif.get()));
  return 0;
}
