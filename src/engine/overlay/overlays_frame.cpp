// DrawFrameBorders: four solid bands over the page's edges, with 45-degree joins.

#include <algorithm>
#include <array>
#include <string>

#include "engine/overlay/cairo_owners.h"
#include "engine/overlay/frame_path.h"
#include "engine/overlay/overlays.h"
#include "engine/overlay/overlays_layer.h"
#include "engine/run_context.h"
#include "settings/settings.h"

namespace quarlin::engine {
namespace {

void FillRectangle(cairo_t* cr, std::string_view colour, double x, double y, double w, double h) {
  if (w <= 0 || h <= 0) return;
  SetSourceColour(cr, colour, 255);
  cairo_rectangle(cr, x, y, w, h);
  cairo_fill(cr);
}

void FillPath(cairo_t* cr, std::string_view colour, const std::string& text) {
  const auto steps = ReadPath(text);
  if (!steps) return;
  for (const PathStep& step : *steps) {
    switch (step.kind) {
      case PathStep::Kind::Move: cairo_move_to(cr, step.x, step.y); break;
      case PathStep::Kind::Line: cairo_line_to(cr, step.x, step.y); break;
      case PathStep::Kind::Close: cairo_close_path(cr); break;
    }
  }
  SetSourceColour(cr, colour, 255);
  cairo_fill(cr);
}

// Corner squares first, so the joins are filled, then the four trapezoids.
void DrawBands(cairo_t* cr, const FrameBands& b, const std::array<std::string, 4>& paths,
               const settings::Settings& s) {
  const double w = b.width, h = b.height;
  FillRectangle(cr, s.solidTopColor, 0, 0, b.left, b.top);
  FillRectangle(cr, s.solidRightColor, w - b.right, 0, b.right, b.top);
  FillRectangle(cr, s.solidBottomColor, w - b.right, h - b.bottom, b.right, b.bottom);
  FillRectangle(cr, s.solidLeftColor, 0, h - b.bottom, b.left, b.bottom);
  FillPath(cr, s.solidTopColor, paths[0]);
  FillPath(cr, s.solidRightColor, paths[1]);
  FillPath(cr, s.solidBottomColor, paths[2]);
  FillPath(cr, s.solidLeftColor, paths[3]);
}

// A band is never wider than the page, and a negative width draws nothing.
int BandWidth(int value, int limit) { return std::clamp(value, 0, limit); }

}  // namespace

Bitmap DrawFrameBorders(Bitmap picture, const RunContext& run, bool* laidColour) {
  const settings::Settings& s = run.settings;
  if (s.doFrame == 0 || !picture) return picture;
  picture = ToTwentyFourBits(std::move(picture));
  if (s.doFrame != 1) return picture;

  // The layer matches the page exactly for the composite.
  const int width = static_cast<int>(FreeImage_GetWidth(picture.get()));
  const int height = static_cast<int>(FreeImage_GetHeight(picture.get()));
  const FrameBands bands{width,
                         height,
                         BandWidth(s.solidLeft, width),
                         BandWidth(s.solidRight, width),
                         BandWidth(s.solidTop, height),
                         BandWidth(s.solidBottom, height)};
  const std::array<std::string, 4> paths = FrameBandPaths(bands);
  const double opacity = ClampOpacity(s.solidOpacity) / 255.0;

  Bitmap layer = NewLayer(width, height);
  if (!layer) return picture;
  // Drawn tile by tile: Cairo cannot hold a surface as large as some pages, and tiles that lie
  // wholly inside the frame stay transparent without drawing.
  for (int top = 0; top < height; top += kTileSide) {
    for (int left = 0; left < width; left += kTileSide) {
      const int tileWidth = std::min(kTileSide, width - left);
      const int tileHeight = std::min(kTileSide, height - top);
      const bool inside = left >= bands.left && top >= bands.top &&
                          left + tileWidth <= width - bands.right &&
                          top + tileHeight <= height - bands.bottom;
      if (inside) continue;
      CairoCanvas tile = MakeCanvas(tileWidth, tileHeight);
      if (!tile) return picture;
      cairo_t* cr = tile.cr.get();
      cairo_translate(cr, -left, -top);
      cairo_set_antialias(cr, CAIRO_ANTIALIAS_DEFAULT);
      // The bands are drawn opaque, then laid on the layer with the frame's opacity as a whole,
      // so overlapping shapes do not add up.
      cairo_push_group(cr);
      DrawBands(cr, bands, paths, s);
      cairo_pop_group_to_source(cr);
      cairo_paint_with_alpha(cr, opacity);
      if (cairo_status(cr) != CAIRO_STATUS_SUCCESS) return picture;
      CopyCanvasInto(tile.surface.get(), layer.get(), left, top);
    }
  }
  return CompositeOver(layer, std::move(picture), laidColour);
}

}  // namespace quarlin::engine
