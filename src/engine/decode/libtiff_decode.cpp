/*
 * Has libtiff render a whole page into a raster of 32-bit RGBA pixels, then copies that into a new
 * FreeImage picture of 8, 24 or 32 bits. The layout decides between grey, colour and colour with
 * alpha, and must describe the directory libtiff currently stands on. Failures give an empty
 * Bitmap.
 */
#include "engine/decode/libtiff_decode.h"

#include <cstdint>
#include <new>
#include <vector>

namespace quarlin::engine {

namespace {

// Ends libtiff's image on every way out of the decoder, but only once begun is set after a
// successful begin.
struct RgbaImage {
  TIFFRGBAImage image{};
  bool begun = false;
  ~RgbaImage() {
    if (begun) TIFFRGBAImageEnd(&image);
  }
};

// Extra samples do not count: grey with one extra has 2 - 1 = 1 and is still grey, and its extra
// sample is dropped.
bool IsGrey(const PageLayout& layout) {
  return (layout.photometric == PHOTOMETRIC_MINISBLACK ||
          layout.photometric == PHOTOMETRIC_MINISWHITE) &&
         layout.samplesPerPixel - layout.extraSamples <= 1;
}

// The pixels are palette indices, so the ramp makes index i show as grey level i.
Bitmap AllocateGrey(unsigned width, unsigned height) {
  Bitmap picture(FreeImage_Allocate(static_cast<int>(width), static_cast<int>(height), 8));
  if (!picture) return picture;
  RGBQUAD* palette = FreeImage_GetPalette(picture.get());
  for (unsigned i = 0; i < 256; ++i) {
    palette[i].rgbRed = palette[i].rgbGreen = palette[i].rgbBlue = static_cast<BYTE>(i);
  }
  return picture;
}

}  // namespace

Bitmap DecodeWithLibtiff(TIFF* tiff, const PageLayout& layout) {
  char problem[1024] = {};
  if (tiff == nullptr || TIFFRGBAImageOK(tiff, problem) != 1) return {};
  RgbaImage rgba;
  if (TIFFRGBAImageBegin(&rgba.image, tiff, 0, problem) != 1) return {};
  rgba.begun = true;
  const std::uint32_t width = rgba.image.width;
  const std::uint32_t height = rgba.image.height;
  if (width != layout.width || height != layout.height) return {};
  // Rows as stored, bottom row first, which is FreeImage's own row order.
  rgba.image.orientation = ORIENTATION_TOPLEFT;
  // Both fields are set after the begin call, which fills them in, and before TIFFRGBAImageGet,
  // which reads them.
  rgba.image.req_orientation = ORIENTATION_BOTLEFT;

  std::vector<std::uint32_t> raster;
  try {
    // Widened before multiplying: 70000 x 70000 pixels would overflow 32 bits.
    raster.resize(std::size_t{width} * height);
  } catch (const std::bad_alloc&) {
    return {};
  }
  if (TIFFRGBAImageGet(&rgba.image, raster.data(), width, height) != 1) return {};

  const bool grey = IsGrey(layout);
  const bool alpha = !grey && layout.extraSamples > 0;
  Bitmap picture = grey ? AllocateGrey(width, height)
                        : Bitmap(FreeImage_Allocate(static_cast<int>(width),
                                                    static_cast<int>(height), alpha ? 32 : 24));
  if (!picture) return picture;
  for (std::uint32_t y = 0; y < height; ++y) {
    BYTE* line = FreeImage_GetScanLine(picture.get(), static_cast<int>(y));
    const std::uint32_t* source = raster.data() + std::size_t{y} * width;
    for (std::uint32_t x = 0; x < width; ++x) {
      const std::uint32_t pixel = source[x];
      unsigned red = TIFFGetR(pixel), green = TIFFGetG(pixel), blue = TIFFGetB(pixel);
      const unsigned a = TIFFGetA(pixel);
      if (grey) {
        // Red, green and blue are equal on a grey page, so one is enough.
        line[x] = static_cast<BYTE>(red);
        continue;
      }
      // Alpha 0 would divide by zero, and 255 leaves colours unchanged. Red 64 at alpha 128
      // becomes (16320 + 64) / 128 = 128.
      if (alpha && a != 0 && a != 255) {
        // libtiff hands alpha pages over premultiplied; the rest of the program expects
        // straight alpha, as FreeImage's reader delivers it.
        red = (red * 255 + a / 2) / a;
        green = (green * 255 + a / 2) / a;
        blue = (blue * 255 + a / 2) / a;
        // A colour above its alpha overshoots: 200 at alpha 100 gives 510, which the cast to BYTE
        // would wrap.
        if (red > 255) red = 255;
        if (green > 255) green = 255;
        if (blue > 255) blue = 255;
      }
      BYTE* out = line + std::size_t{x} * (alpha ? 4 : 3);
      out[FI_RGBA_RED] = static_cast<BYTE>(red);
      out[FI_RGBA_GREEN] = static_cast<BYTE>(green);
      out[FI_RGBA_BLUE] = static_cast<BYTE>(blue);
      if (alpha) out[FI_RGBA_ALPHA] = static_cast<BYTE>(a);
    }
  }
  return picture;
}

}  // namespace quarlin::engine
