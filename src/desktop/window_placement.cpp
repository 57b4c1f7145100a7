/*
 * Fits a window's rectangle into the available screen area, treating the horizontal and vertical
 * axes separately with the same arithmetic. For a live window, the frame is measured, fitted and
 * then applied as a client size and a frame position.
 */
#include "desktop/window_placement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace quarlin::desktop {

namespace {

struct Span {
  std::int64_t start;
  std::int64_t length;
};

// One axis: the length within [minimum, max(minimum, areaLength)], the start so the span lies
// inside the area where it fits.
Span FitSpan(std::int64_t start, std::int64_t length, std::int64_t areaStart,
             std::int64_t areaLength, std::int64_t minimum) {
  // The inner max keeps the upper bound from falling below the lower one, which std::clamp
  // requires. On an area from 0 to 1920, a span of 400 starting at 1800 keeps its length and moves
  // to 1520.
  const std::int64_t fitted = std::clamp(length, minimum, std::max(minimum, areaLength));
  const std::int64_t lastStart = areaStart + std::max<std::int64_t>(0, areaLength - fitted);
  return {std::clamp(start, areaStart, lastStart), fitted};
}

}  // namespace

QRect FitPlacement(std::int64_t x, std::int64_t y, std::int64_t width, std::int64_t height,
                   const QRect& area, const QSize& minimum) {
  if (area.isEmpty()) {
    return QRect(0, 0, std::max(minimum.width(), 1), std::max(minimum.height(), 1));
  }
  const Span across = FitSpan(x, width, area.x(), area.width(), minimum.width());
  const Span down = FitSpan(y, height, area.y(), area.height(), minimum.height());
  return QRect(static_cast<int>(across.start), static_cast<int>(down.start),
               static_cast<int>(across.length), static_cast<int>(down.length));
}

QRect ScreensArea() {
  QRect area;
  // This is the bounding rectangle, so gaps between screens of unequal size count as inside.
  for (const QScreen* screen : QGuiApplication::screens()) area |= screen->availableGeometry();
  return area;
}

void KeepOnScreens(QWidget& window) {
  if (window.isMaximized() || window.isFullScreen()) return;  // the screen places it
  const QRect frame = window.frameGeometry();
  // The frame's extra size: resize takes the size without it, while move places the frame's
  // corner.
  const QSize margins = frame.size() - window.size();
  const QRect fitted = FitPlacement(frame.x(), frame.y(), frame.width(), frame.height(),
                                    ScreensArea(), window.minimumSize() + margins);
  if (fitted == frame) return;
  window.resize(fitted.size() - margins);
  window.move(fitted.topLeft());
}

}  // namespace quarlin::desktop
