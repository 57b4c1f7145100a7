// The picture watermark: a JPEG, PNG or BMP file made into a 32-bit layer with the watermark's
// opacity and, when asked, grey values.

#include <array>
#include <cstdint>
#include <filesystem>
#include <system_error>

#include "engine/overlay/overlays_layer.h"
#include "settings/settings.h"

namespace quarlin::engine {
namespace {

// The picture kinds a watermark may be; others are not taken even when FreeImage reads them.
constexpr std::array<FREE_IMAGE_FORMAT, 3> kPictureFormats = {FIF_JPEG, FIF_PNG, FIF_BMP};
// Decoding is refused beyond this many pixels: a small file can declare a huge picture.
constexpr std::uint64_t kMaxPicturePixels = 100'000'000;

bool IsAcceptedFormat(FREE_IMAGE_FORMAT format) {
  for (const FREE_IMAGE_FORMAT accepted : kPictureFormats) {
    if (format == accepted) return true;
  }
  return false;
}

// The file's picture at 32 bits per pixel, or empty.
Bitmap LoadPicture(const std::string& path) {
  std::error_code error;
  if (path.empty() || !std::filesystem::is_regular_file(path, error)) return {};
  const auto size = std::filesystem::file_size(path, error);
  if (error || size == 0) return {};
  const FREE_IMAGE_FORMAT format = FreeImage_GetFileType(path.c_str(), 0);
  if (!IsAcceptedFormat(format) || !FreeImage_FIFSupportsNoPixels(format)) return {};

  const Bitmap header(FreeImage_Load(format, path.c_str(), FIF_LOAD_NOPIXELS));
  if (!header) return {};
  const std::uint64_t pixels =
      std::uint64_t{FreeImage_GetWidth(header.get())} * FreeImage_GetHeight(header.get());
  if (pixels == 0 || pixels > kMaxPicturePixels) return {};

  Bitmap picture(FreeImage_Load(format, path.c_str(), 0));
  if (!picture) return {};
  // 16-bit grey PNG files and the like come in other pixel types.
  const FREE_IMAGE_TYPE type = FreeImage_GetImageType(picture.get());
  if (type != FIT_BITMAP && type != FIT_RGB16 && type != FIT_RGBA16) {
    picture.reset(FreeImage_ConvertToStandardType(picture.get(), TRUE));
    if (!picture) return {};
  }
  return Bitmap(FreeImage_ConvertTo32Bits(picture.get()));
}

}  // namespace

Bitmap PictureWatermarkLayer(const settings::Settings& s) {
  Bitmap layer = LoadPicture(s.image);
  if (!layer) return {};
  // The picture is laid on a transparent layer at the watermark's opacity: each pixel keeps
  // its colour (or takes its grey value) and its alpha is scaled by the opacity.
  const unsigned opacity = static_cast<unsigned>(ClampOpacity(s.imageOpacity));
  const bool grey = s.imageGreyscale == 1;
  const unsigned width = FreeImage_GetWidth(layer.get());
  const unsigned height = FreeImage_GetHeight(layer.get());
  for (unsigned y = 0; y < height; ++y) {
    BYTE* pixel = FreeImage_GetScanLine(layer.get(), static_cast<int>(y));
    for (unsigned x = 0; x < width; ++x, pixel += 4) {
      if (grey) {
        const unsigned value =
            (77u * pixel[FI_RGBA_RED] + 150u * pixel[FI_RGBA_GREEN] + 29u * pixel[FI_RGBA_BLUE]) /
            256u;
        pixel[FI_RGBA_RED] = pixel[FI_RGBA_GREEN] = pixel[FI_RGBA_BLUE] = static_cast<BYTE>(value);
      }
      pixel[FI_RGBA_ALPHA] = static_cast<BYTE>((pixel[FI_RGBA_ALPHA] * opacity + 127u) / 255u);
    }
  }
  return layer;
}

}  // namespace quarlin::engine
