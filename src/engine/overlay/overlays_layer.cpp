/*
 * Carries drawings from Cairo to FreeImage and lays them on the page. NewLayer supplies a
 * transparent bitmap, CopyCanvasInto fills it from a Cairo surface, changing alpha form and row
 * order, and CompositeOver blends the finished layer onto the page. When ToTwentyFourBits or
 * CompositeOver fails, the picture passed in comes back, so the page is not lost.
 */
#include "engine/overlay/overlays_layer.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "settings/settings.h"

namespace quarlin::engine {

int ClampOpacity(int opacity) { return std::clamp(opacity, 0, 255); }

void SetSourceColour(cairo_t* cr, std::string_view colour, int alpha) {
  const settings::Rgb rgb = settings::ParseColor(colour);
  // Cairo takes channels from 0 to 1 and multiplies them by alpha itself, so the colour goes in
  // straight.
  cairo_set_source_rgba(cr, rgb.red / 255.0, rgb.green / 255.0, rgb.blue / 255.0,
                        ClampOpacity(alpha) / 255.0);
}

Bitmap NewLayer(int width, int height) {
  if (width <= 0 || height <= 0) return {};
  // FreeImage_Allocate clears the pixels: every one starts fully transparent.
  return Bitmap(FreeImage_Allocate(width, height, 32, FI_RGBA_RED_MASK, FI_RGBA_GREEN_MASK,
                                   FI_RGBA_BLUE_MASK));
}

void CopyCanvasInto(cairo_surface_t* surface, FIBITMAP* layer, int left, int top) {
  if (surface == nullptr || layer == nullptr) return;
  // Pending drawing must reach memory before the pixels are read directly.
  cairo_surface_flush(surface);
  const unsigned char* data = cairo_image_surface_get_data(surface);
  if (data == nullptr) return;
  const int stride = cairo_image_surface_get_stride(surface);
  const int width = cairo_image_surface_get_width(surface);
  const int height = cairo_image_surface_get_height(surface);
  const int layerWidth = static_cast<int>(FreeImage_GetWidth(layer));
  const int layerHeight = static_cast<int>(FreeImage_GetHeight(layer));
  // The columns are clipped in surface coordinates: with `left` at -5 copying starts at column 5,
  // so left + x never falls below 0.
  const int firstX = std::max(0, -left);
  const int lastX = std::min(width, layerWidth - left);
  for (int y = std::max(0, -top); y < height && top + y < layerHeight; ++y) {
    const auto* source = reinterpret_cast<const std::uint32_t*>(data + std::ptrdiff_t{y} * stride);
    // FreeImage counts scanlines from the bottom: in a layer 100 high, top row 0 is scanline 99.
    BYTE* row = FreeImage_GetScanLine(layer, layerHeight - 1 - (top + y));
    for (int x = firstX; x < lastX; ++x) {
      const std::uint32_t argb = source[x];
      // Cairo stores a pixel as one native-endian 32-bit value, so the shifts hold on either byte
      // order.
      const unsigned alpha = argb >> 24;
      BYTE* pixel = row + std::ptrdiff_t{left + x} * 4;
      // Handled apart because the conversion below divides by alpha.
      if (alpha == 0) {
        std::memset(pixel, 0, 4);
        continue;
      }
      // Cairo keeps colours multiplied by alpha; FreeImage's composite wants them straight.
      const auto straight = [alpha](unsigned premultiplied) {
        // Adding half of alpha rounds to nearest: 64 at alpha 128 gives (16320 + 64) / 128 = 128.
        // The cap keeps the result within a byte.
        return static_cast<BYTE>(std::min(255u, (premultiplied * 255 + alpha / 2) / alpha));
      };
      pixel[FI_RGBA_RED] = straight((argb >> 16) & 0xFF);
      pixel[FI_RGBA_GREEN] = straight((argb >> 8) & 0xFF);
      pixel[FI_RGBA_BLUE] = straight(argb & 0xFF);
      pixel[FI_RGBA_ALPHA] = static_cast<BYTE>(alpha);
    }
  }
}

Bitmap CanvasToLayer(cairo_surface_t* surface) {
  if (surface == nullptr) return {};
  Bitmap layer =
      NewLayer(cairo_image_surface_get_width(surface), cairo_image_surface_get_height(surface));
  if (layer) CopyCanvasInto(surface, layer.get(), 0, 0);
  return layer;
}

Bitmap ToTwentyFourBits(Bitmap picture) {
  if (!picture || (FreeImage_GetImageType(picture.get()) == FIT_BITMAP &&
                   FreeImage_GetBPP(picture.get()) == 24)) {
    return picture;
  }
  Bitmap converted(FreeImage_ConvertTo24Bits(picture.get()));
  if (!converted) return picture;
  return converted;
}

bool LayerHasColour(FIBITMAP* layer) {
  if (layer == nullptr || FreeImage_GetBPP(layer) != 32) return false;
  const unsigned width = FreeImage_GetWidth(layer);
  const unsigned height = FreeImage_GetHeight(layer);
  for (unsigned y = 0; y < height; ++y) {
    const BYTE* pixel = FreeImage_GetScanLine(layer, static_cast<int>(y));
    for (unsigned x = 0; x < width; ++x, pixel += 4) {
      // A fully transparent pixel adds nothing to the page, so its stored colour must not count.
      if (pixel[FI_RGBA_ALPHA] == 0) continue;
      if (pixel[FI_RGBA_RED] != pixel[FI_RGBA_GREEN] || pixel[FI_RGBA_GREEN] != pixel[FI_RGBA_BLUE])
        return true;
    }
  }
  return false;
}

Bitmap CompositeOver(const Bitmap& layer, Bitmap picture, bool* laidColour) {
  if (!layer || !picture) return picture;
  // Without the transparency mark FreeImage may treat the alpha bytes as padding.
  FreeImage_SetTransparent(layer.get(), TRUE);
  // With no file background and no background colour asked for, the picture itself shows behind
  // the layer.
  Bitmap composite(FreeImage_Composite(layer.get(), FALSE, nullptr, picture.get()));
  if (!composite) return picture;
  // Set only after the composite succeeded; the scan is skipped when an earlier layer already set
  // the flag.
  if (laidColour != nullptr && !*laidColour && LayerHasColour(layer.get())) *laidColour = true;
  return composite;
}

}  // namespace quarlin::engine
