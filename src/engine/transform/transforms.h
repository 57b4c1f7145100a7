#pragma once
// The geometry and colour steps of the page pipeline. Each reads its settings, does nothing
// when its switch is off, and returns the picture to continue with; a step that makes a new
// picture releases the one it was given, and a failed step leaves no picture.

#include "engine/bitmap.h"

namespace quarlin::engine {

Bitmap RotatePage(Bitmap picture);
// `width` and `height` are the picture's current size.
Bitmap ResizePage(Bitmap picture, int width, int height);
// Flips in place.
Bitmap FlipPage(Bitmap picture);
Bitmap AdjustPageColours(Bitmap picture);
Bitmap GreyscalePage(Bitmap picture);
Bitmap ThresholdPage(Bitmap picture);
Bitmap DitherPage(Bitmap picture);

// The target size of a resize of a `width` x `height` picture by the current settings;
// {width, height} when the picture is to be left as it is.
struct TargetSize {
  int width = 0;
  int height = 0;
};
TargetSize ResizeTarget(int width, int height);

}  // namespace quarlin::engine
