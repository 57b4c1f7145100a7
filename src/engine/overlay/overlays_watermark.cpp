// DrawWatermark: turns, cuts and places the text or picture watermark, then composites it.

#include <cstdint>

#include "engine/overlay/overlays.h"
#include "engine/overlay/overlays_layer.h"
#include "engine/page_context.h"
#include "engine/run_context.h"
#include "settings/settings.h"

namespace quarlin::engine {
namespace {

struct Placement {
  int angle = 0;
  int boundary = 0;
  int position = 0;
  std::int64_t offsetX = 0;
  std::int64_t offsetY = 0;
};

Placement TextPlacement(const settings::Settings& s) {
  return {s.textRotation, s.textBoundary, s.textPosition, s.textXOffset, s.textYOffset};
}

Placement PicturePlacement(const settings::Settings& s) {
  return {s.watermarkImageRotation, s.imageBoundary, s.imagePosition, s.imageXOffset,
          s.imageYOffset};
}

bool Turns(int angle) { return angle > 0 && angle < 360; }

// Top left corner of a w x h mark in an area of W x H for one of the nine positions; offsets
// count from the nearest edges and are not used in the centred directions.
void PositionMark(int position, std::int64_t W, std::int64_t H, std::int64_t w, std::int64_t h,
                  std::int64_t X, std::int64_t Y, std::int64_t& x, std::int64_t& y) {
  const std::int64_t cx = (W - w) / 2, rx = W - w - X;
  const std::int64_t my = (H - h) / 2, by = H - h - Y;
  // clang-format off
  struct Corner { int position; std::int64_t x, y; };
  const Corner corners[] = {
      {0, X,  Y}, {1, cx, Y}, {2, rx, Y},
      {3, X, my}, {4, cx, my}, {5, rx, my},
      {6, X, by}, {7, cx, by}, {8, rx, by},
  };
  // clang-format on
  x = 0;
  y = 0;
  for (const Corner& corner : corners) {
    if (corner.position == position) {
      x = corner.x;
      y = corner.y;
    }
  }
}

}  // namespace

Bitmap DrawWatermark(Bitmap picture, const PageContext& page, bool* laidColour) {
  const settings::Settings& s = page.run.settings;
  if (s.doWatermark == 0 || !picture) return picture;
  picture = ToTwentyFourBits(std::move(picture));
  // The composite needs the page's real size.
  const int width = static_cast<int>(FreeImage_GetWidth(picture.get()));
  const int height = static_cast<int>(FreeImage_GetHeight(picture.get()));

  Bitmap mark;
  Placement place;
  if (s.doWatermark == 1) {
    place = TextPlacement(s);
    mark = TextWatermarkLayer(page, width, height, Turns(place.angle) ? place.angle : 0);
  } else if (s.doWatermark == 2) {
    place = PicturePlacement(s);
    mark = PictureWatermarkLayer(s);
  }
  if (!mark) return picture;

  if (Turns(place.angle)) {
    // FreeImage leaves the corners the turn uncovers transparent on a 32-bit picture.
    mark.reset(FreeImage_Rotate(mark.get(), place.angle, nullptr));
    if (!mark) return picture;
  }

  // The area the mark may cover: the whole page, or the inside of the frame.
  std::int64_t areaWidth = width, areaHeight = height, insetX = 0, insetY = 0;
  if (s.doFrame == 1 && place.boundary == 1) {
    areaWidth -= std::int64_t{s.solidLeft} + s.solidRight;
    areaHeight -= std::int64_t{s.solidTop} + s.solidBottom;
    insetX = s.solidLeft;
    insetY = s.solidTop;
  }

  // A mark that would reach past the area less the offsets keeps its top left part.
  std::int64_t w = FreeImage_GetWidth(mark.get()), h = FreeImage_GetHeight(mark.get());
  const std::int64_t X = place.offsetX, Y = place.offsetY;
  if (areaWidth < w + X || areaHeight < h + Y) {
    const std::int64_t cutWidth = areaWidth < w + X ? areaWidth - X : w;
    const std::int64_t cutHeight = areaHeight < h + Y ? areaHeight - Y : h;
    if (cutWidth <= 0 || cutHeight <= 0 || cutWidth > w || cutHeight > h) return picture;
    mark.reset(
        FreeImage_Copy(mark.get(), 0, 0, static_cast<int>(cutWidth), static_cast<int>(cutHeight)));
    if (!mark) return picture;
    w = cutWidth;
    h = cutHeight;
  }

  std::int64_t x = 0, y = 0;
  PositionMark(place.position, areaWidth, areaHeight, w, h, X, Y, x, y);
  x += insetX;
  y += insetY;
  // Offsets that push the mark off the page leave the page as it is.
  if (x < 0 || y < 0 || x + w > width || y + h > height) return picture;

  Bitmap layer(FreeImage_AllocateT(FIT_BITMAP, width, height,
                                   static_cast<int>(FreeImage_GetBPP(mark.get())), FI_RGBA_RED_MASK,
                                   FI_RGBA_GREEN_MASK, FI_RGBA_BLUE_MASK));
  if (!layer) return picture;
  // A plain copy (alpha above 255): FreeImage's blend at 255 would still let 1/256 through.
  if (!FreeImage_Paste(layer.get(), mark.get(), static_cast<int>(x), static_cast<int>(y), 256)) {
    return picture;
  }
  return CompositeOver(layer, std::move(picture), laidColour);
}

}  // namespace quarlin::engine
