#include "engine/decode/grey_stretch.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <type_traits>

namespace quarlin::engine {

namespace {

template <typename T>
const T* Row(FIBITMAP* dib, unsigned y) {
  return reinterpret_cast<const T*>(FreeImage_GetScanLine(dib, static_cast<int>(y)));
}

Bitmap AllocateGreyLike(FIBITMAP* dib) {
  Bitmap grey(FreeImage_Allocate(static_cast<int>(FreeImage_GetWidth(dib)),
                                 static_cast<int>(FreeImage_GetHeight(dib)), 8));
  if (!grey) return grey;
  RGBQUAD* palette = FreeImage_GetPalette(grey.get());
  for (unsigned i = 0; i < 256; ++i) {
    palette[i].rgbRed = palette[i].rgbGreen = palette[i].rgbBlue = static_cast<BYTE>(i);
  }
  FreeImage_CloneMetadata(grey.get(), dib);
  FreeImage_SetDotsPerMeterX(grey.get(), FreeImage_GetDotsPerMeterX(dib));
  FreeImage_SetDotsPerMeterY(grey.get(), FreeImage_GetDotsPerMeterY(dib));
  return grey;
}

// The one rounding rule of the stretch, shared by both paths so that they agree to the bit.
BYTE Stretched(double v, double low, double scale) {
  return static_cast<BYTE>(std::lround((v - low) * scale));
}

// The level of each sample from `low` to `high` (low < high), indexed by its 16 bits.
template <typename T>
void FillLevels(T low, T high, GreyLevels& table) {
  const double lowValue = low, scale = 255.0 / (static_cast<double>(high) - lowValue);
  for (int v = low; v <= high; ++v) {
    table[static_cast<std::uint16_t>(v)] = Stretched(v, lowValue, scale);
  }
}

// 16-bit integer samples, the common deep scan: the range is found in one integer pass and
// each of the at most 65536 values is stretched once, into a table the page is mapped through.
template <typename T>
Bitmap StretchShort(FIBITMAP* dib) {
  static_assert(std::is_integral_v<T> && sizeof(T) == 2);
  const unsigned width = FreeImage_GetWidth(dib), height = FreeImage_GetHeight(dib);
  T low = std::numeric_limits<T>::max(), high = std::numeric_limits<T>::min();
  for (unsigned y = 0; y < height; ++y) {
    const T* line = Row<T>(dib, y);
    for (unsigned x = 0; x < width; ++x) {
      low = std::min(low, line[x]);
      high = std::max(high, line[x]);
    }
  }
  // A flat page has no range to stretch: FreeImage's own conversion decides what it shows.
  if (width == 0 || height == 0 || !(high > low)) {
    return Bitmap(FreeImage_ConvertToStandardType(dib, TRUE));
  }
  Bitmap grey = AllocateGreyLike(dib);
  if (!grey) return grey;
  GreyLevels table{};
  FillLevels(low, high, table);
  for (unsigned y = 0; y < height; ++y) {
    const T* line = Row<T>(dib, y);
    BYTE* out = FreeImage_GetScanLine(grey.get(), static_cast<int>(y));
    for (unsigned x = 0; x < width; ++x) out[x] = table[static_cast<std::uint16_t>(line[x])];
  }
  return grey;
}

// Any other sample type: non-finite samples take no part in the range and become black.
template <typename T>
Bitmap StretchAny(FIBITMAP* dib) {
  const unsigned width = FreeImage_GetWidth(dib), height = FreeImage_GetHeight(dib);
  double low = 0.0, high = 0.0;
  bool any = false;
  for (unsigned y = 0; y < height; ++y) {
    const T* line = Row<T>(dib, y);
    for (unsigned x = 0; x < width; ++x) {
      const auto v = static_cast<double>(line[x]);
      if (!std::isfinite(v)) continue;
      if (!any || v < low) low = v;
      if (!any || v > high) high = v;
      any = true;
    }
  }
  if (!any || !(high > low)) return Bitmap(FreeImage_ConvertToStandardType(dib, TRUE));
  Bitmap grey = AllocateGreyLike(dib);
  if (!grey) return grey;
  const double scale = 255.0 / (high - low);
  for (unsigned y = 0; y < height; ++y) {
    const T* line = Row<T>(dib, y);
    BYTE* out = FreeImage_GetScanLine(grey.get(), static_cast<int>(y));
    for (unsigned x = 0; x < width; ++x) {
      const auto v = static_cast<double>(line[x]);
      out[x] = std::isfinite(v) ? Stretched(v, low, scale) : 0;
    }
  }
  return grey;
}

}  // namespace

bool StretchLevels(std::uint16_t low, std::uint16_t high, GreyLevels& levels) {
  if (low < high) {
    FillLevels(low, high, levels);
    return true;
  }
  // A flat page's level depends on its one value only: a one-pixel page of it has the same.
  const Bitmap one(FreeImage_AllocateT(FIT_UINT16, 1, 1, 16));
  if (!one) return false;
  *reinterpret_cast<std::uint16_t*>(FreeImage_GetScanLine(one.get(), 0)) = low;
  const Bitmap grey = StretchGrey(one.get());
  if (!grey || FreeImage_GetBPP(grey.get()) != 8) return false;
  levels[low] = *FreeImage_GetScanLine(grey.get(), 0);
  return true;
}

Bitmap StretchGrey(FIBITMAP* dib) {
  switch (FreeImage_GetImageType(dib)) {
    case FIT_UINT16: return StretchShort<std::uint16_t>(dib);
    case FIT_INT16: return StretchShort<std::int16_t>(dib);
    case FIT_UINT32: return StretchAny<std::uint32_t>(dib);
    case FIT_INT32: return StretchAny<std::int32_t>(dib);
    case FIT_FLOAT: return StretchAny<float>(dib);
    case FIT_DOUBLE: return StretchAny<double>(dib);
    default: return Bitmap(FreeImage_ConvertToStandardType(dib, TRUE));
  }
}

}  // namespace quarlin::engine
