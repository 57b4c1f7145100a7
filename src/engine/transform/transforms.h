#pragma once
// The geometry and colour steps of the page pipeline. Each reads its settings from the run,
// does nothing when its switch is off, and returns the picture to continue with; a step that
// makes a new picture releases the one it was given, and a failed step leaves no picture.

#include "engine/bitmap.h"

namespace quarlin::settings {
struct Settings;
}

namespace quarlin::engine {

struct RunContext;

Bitmap RotatePage(Bitmap picture, const RunContext& run);
// `width` and `height` are the picture's current size.
Bitmap ResizePage(Bitmap picture, int width, int height, const RunContext& run);
// Flips in place.
Bitmap FlipPage(Bitmap picture, const RunContext& run);
Bitmap AdjustPageColours(Bitmap picture, const RunContext& run);
Bitmap GreyscalePage(Bitmap picture, const RunContext& run);
Bitmap ThresholdPage(Bitmap picture, const RunContext& run);
Bitmap DitherPage(Bitmap picture, const RunContext& run);

// The target size of a resize of a `width` x `height` picture by the settings `s`;
// {width, height} when the picture is to be left as it is.
struct TargetSize {
  int width = 0;
  int height = 0;
};
TargetSize ResizeTarget(int width, int height, const settings::Settings& s);

}  // namespace quarlin::engine
