#pragma once
// The stored window placement made to fit the screens there are now: config.ini may hold any
// number, from another monitor layout or typed by hand.

#include <QRect>
#include <QSize>

#include <cstdint>

class QWidget;

namespace quarlin::desktop {

// The window of `width` x `height` at `x`, `y` shrunk to fit `area` and moved into it; never
// smaller than `minimum`, which wins over an area too small for it (the window then starts at
// the area's top left corner).
QRect FitPlacement(std::int64_t x, std::int64_t y, std::int64_t width, std::int64_t height,
                   const QRect& area, const QSize& minimum);

// The joint area of the screens, without panels and docks; empty without a screen.
QRect ScreensArea();

// Moves and shrinks a shown window so that it, with its frame, lies on the screens; its
// minimum size holds.
void KeepOnScreens(QWidget& window);

}  // namespace quarlin::desktop
