// The text watermark: the expanded text, measured and drawn in the run's watermark font on a
// box of its own size.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/output/naming.h"
#include "engine/overlay/cairo_owners.h"
#include "engine/overlay/overlays.h"
#include "engine/overlay/overlays_layer.h"
#include "engine/overlay/watermark_font.h"
#include "engine/page_context.h"
#include "engine/run_context.h"
#include "settings/settings.h"
#include "util/text_util.h"

namespace quarlin::engine {
namespace {

constexpr std::string_view kLineBreak = "%eol%";
// Lines are never measured smaller than this, so an empty line still takes room.
constexpr int kMinLineSize = 10;
// Whatever the page, a box of this many pixels may always be drawn.
constexpr std::int64_t kMinLayerArea = std::int64_t{1} << 20;

struct GFreeDeleter {
  void operator()(gchar* text) const noexcept { g_free(text); }
};

// Pango needs valid UTF-8; a text from a profile file may not be.
std::string ValidUtf8(const std::string& text) {
  if (g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) return text;
  std::unique_ptr<gchar, GFreeDeleter> valid(
      g_utf8_make_valid(text.data(), static_cast<gssize>(text.size())));
  return valid ? std::string(valid.get()) : std::string();
}

// One font map and context per drawing: Pango's objects are not shared between threads.
struct TextSetup {
  PangoFontMapOwner fontMap;
  PangoContextOwner context;
  PangoLayoutOwner layout;
};

TextSetup MakeTextSetup(const WatermarkFont& font, bool antialias) {
  TextSetup setup;
  setup.fontMap.reset(pango_cairo_font_map_new());
  if (!setup.fontMap) return {};
  setup.context.reset(pango_font_map_create_context(setup.fontMap.get()));
  if (!setup.context) return {};
  pango_cairo_context_set_resolution(setup.context.get(), 96);
  CairoFontOptions options(cairo_font_options_create());
  if (cairo_font_options_status(options.get()) != CAIRO_STATUS_SUCCESS) return {};
  if (antialias) {
    // Vector text: the outlines as designed, positions not snapped to the pixel grid.
    cairo_font_options_set_antialias(options.get(), CAIRO_ANTIALIAS_GRAY);
    cairo_font_options_set_hint_style(options.get(), CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_hint_metrics(options.get(), CAIRO_HINT_METRICS_OFF);
  } else {
    cairo_font_options_set_antialias(options.get(), CAIRO_ANTIALIAS_NONE);
  }
  pango_cairo_context_set_font_options(setup.context.get(), options.get());

  setup.layout.reset(pango_layout_new(setup.context.get()));
  if (!setup.layout) return {};
  PangoFontDescriptionOwner description = DescribeFont(font);
  if (!description) return {};
  pango_layout_set_font_description(setup.layout.get(), description.get());
  if (font.underline || font.strikeOut) {
    PangoAttrListOwner attributes(pango_attr_list_new());
    if (font.underline) {
      pango_attr_list_insert(attributes.get(), pango_attr_underline_new(PANGO_UNDERLINE_SINGLE));
    }
    if (font.strikeOut) {
      pango_attr_list_insert(attributes.get(), pango_attr_strikethrough_new(TRUE));
    }
    pango_layout_set_attributes(setup.layout.get(), attributes.get());
  }
  return setup;
}

struct Extent {
  int width = 0;  // whole pixels, rounded up
  int height = 0;
  double exactWidth = 0;
};

Extent Measure(PangoLayout* layout, const std::string& text) {
  pango_layout_set_text(layout, text.data(), static_cast<int>(text.size()));
  Extent extent;
  pango_layout_get_pixel_size(layout, &extent.width, &extent.height);
  PangoRectangle logical{};
  pango_layout_get_extents(layout, nullptr, &logical);
  extent.exactWidth = static_cast<double>(logical.width) / PANGO_SCALE;
  return extent;
}

// Where a line of width `lineWidth` starts in a box of width `boxWidth`.
std::int64_t AlignmentPosition(int alignment, std::int64_t lineWidth, std::int64_t boxWidth,
                               int padding) {
  switch (alignment) {
    case 0: return padding;
    case 1: return std::lround(static_cast<double>(boxWidth - lineWidth) / 2.0);
    case 2: return boxWidth - lineWidth - padding;
    default: return 0;
  }
}

std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (;;) {
    const std::size_t hit = text.find(kLineBreak, start);
    lines.push_back(text.substr(start, hit == std::string::npos ? std::string::npos : hit - start));
    if (hit == std::string::npos) break;
    start = hit + kLineBreak.size();
  }
  return lines;
}

struct PlacedLine {
  std::string text;
  Extent extent;
  double x = 0;
  double y = 0;
};

// The watermark's lines measured and placed in their box, padding included.
struct TextBox {
  std::vector<PlacedLine> lines;
  std::int64_t width = 0;
  std::int64_t height = 0;
};

// Splits `text` at its line breaks, measures each line with `layout` and places it by the
// alignment, leading and padding of `s`; none for a box of no size.
std::optional<TextBox> LayOutText(PangoLayout* layout, std::string text,
                                  const settings::Settings& s, bool antialias) {
  TextBox box;
  std::int64_t boxWidth = 0, boxHeight = 0, lineStep = 0;
  const std::size_t breaks = [&] {
    std::size_t count = 0;
    for (std::size_t at = util::FindIgnoreCase(text, kLineBreak); at != std::string::npos;
         at = util::FindIgnoreCase(text, kLineBreak, at + kLineBreak.size())) {
      ++count;
    }
    return count;
  }();
  if (breaks > 0) {
    text = util::ReplaceAllIgnoreCase(text, kLineBreak, kLineBreak);
    std::int64_t lineHeight = kMinLineSize;
    boxWidth = kMinLineSize;
    for (std::string& line : SplitLines(text)) {
      const Extent extent = Measure(layout, line);
      boxWidth = std::max<std::int64_t>(boxWidth, extent.width);
      lineHeight = std::max<std::int64_t>(lineHeight, extent.height);
      box.lines.push_back({std::move(line), extent});
    }
    lineStep = lineHeight + s.fontLeading;
    boxHeight = lineHeight + static_cast<std::int64_t>(breaks) * lineStep;
  } else {
    const Extent extent = Measure(layout, text);
    boxWidth = extent.width;
    boxHeight = extent.height;
    box.lines.push_back({std::move(text), extent});
  }

  const int padding = s.textPadding;
  box.width = boxWidth + 2 * std::int64_t{padding};
  box.height = boxHeight + 2 * std::int64_t{padding};
  if (box.width <= 0 || box.height <= 0) return std::nullopt;
  for (std::size_t i = 0; i < box.lines.size(); ++i) {
    PlacedLine& line = box.lines[i];
    if (breaks == 0) {
      line.x = padding;  // a single line keeps its place whatever the alignment
    } else {
      const std::int64_t measured =
          antialias ? std::llround(line.extent.exactWidth) : line.extent.width;
      line.x =
          static_cast<double>(AlignmentPosition(s.textAlignment, measured, box.width, padding));
    }
    line.y = static_cast<double>(padding + static_cast<std::int64_t>(i) * lineStep);
  }
  return box;
}

struct DrawArea {
  std::int64_t width = 0;
  std::int64_t height = 0;
};

// The part of a `width` x `height` box that can reach the page. An upright box is later cut to
// the page from its top left corner. A turned one grows to its bounding box when turned, so
// that bounding box is kept within a multiple of the page's area: a runaway text cannot take
// unbounded memory or time.
DrawArea BoundToPage(std::int64_t width, std::int64_t height, int pageWidth, int pageHeight,
                     int angle) {
  std::int64_t drawWidth = std::min<std::int64_t>(width, kMaxLayerSide);
  std::int64_t drawHeight = std::min<std::int64_t>(height, kMaxLayerSide);
  if (angle == 0) {
    drawWidth = std::min<std::int64_t>(drawWidth, pageWidth);
    drawHeight = std::min<std::int64_t>(drawHeight, pageHeight);
  } else {
    const double areaCap =
        static_cast<double>(std::max(4 * std::int64_t{pageWidth} * pageHeight, kMinLayerArea));
    const double radians = angle * 3.14159265358979323846 / 180.0;
    const double c = std::fabs(std::cos(radians)), sn = std::fabs(std::sin(radians));
    const auto turnedArea = [c, sn](double w, double h) {
      return (w * c + h * sn) * (w * sn + h * c);
    };
    while (turnedArea(static_cast<double>(drawWidth), static_cast<double>(drawHeight)) > areaCap &&
           (drawWidth > 1 || drawHeight > 1)) {
      std::int64_t& longer = drawWidth >= drawHeight ? drawWidth : drawHeight;
      longer = std::max<std::int64_t>(1, longer * 7 / 8);
    }
  }
  return {drawWidth, drawHeight};
}

// The box's background and lines painted on a canvas of `area`, as a 32-bit layer.
Bitmap PaintText(PangoLayout* layout, const TextBox& box, DrawArea area,
                 const settings::Settings& s, bool antialias) {
  CairoCanvas canvas = MakeCanvas(static_cast<int>(area.width), static_cast<int>(area.height));
  if (!canvas) return {};
  cairo_t* cr = canvas.cr.get();
  if (antialias) {
    // The box in the background colour at its opacity, then the text drawn opaque as filled
    // outlines and laid over it with the text opacity.
    SetSourceColour(cr, s.backColor, s.backOpacity);
    cairo_paint(cr);
    cairo_push_group(cr);
    SetSourceColour(cr, s.fontColor, 255);
    for (const PlacedLine& line : box.lines) {
      pango_layout_set_text(layout, line.text.data(), static_cast<int>(line.text.size()));
      cairo_move_to(cr, line.x, line.y);
      pango_cairo_layout_path(cr, layout);
      cairo_fill(cr);
    }
    cairo_pop_group_to_source(cr);
    cairo_paint_with_alpha(cr, ClampOpacity(s.textOpacity) / 255.0);
  } else {
    // Plain text: hard pixel edges, each line on its own cell of the background colour.
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    SetSourceColour(cr, s.backColor, s.backOpacity);
    cairo_paint(cr);
    for (const PlacedLine& line : box.lines) {
      SetSourceColour(cr, s.backColor, s.backOpacity);
      cairo_rectangle(cr, line.x, line.y, line.extent.width, line.extent.height);
      cairo_fill(cr);
      pango_layout_set_text(layout, line.text.data(), static_cast<int>(line.text.size()));
      SetSourceColour(cr, s.fontColor, s.textOpacity);
      cairo_move_to(cr, line.x, line.y);
      pango_cairo_show_layout(cr, layout);
    }
  }
  if (cairo_status(cr) != CAIRO_STATUS_SUCCESS) return {};
  return CanvasToLayer(canvas.surface.get());
}

}  // namespace

std::string WatermarkText(const PageContext& page) {
  const std::string& text = page.run.settings.text;
  if (std::count(text.begin(), text.end(), '%') < 2) return text;
  return ExpandFileNameTokens(text, page);
}

Bitmap TextWatermarkLayer(const PageContext& page, int pageWidth, int pageHeight, int angle) {
  const settings::Settings& s = page.run.settings;
  const std::optional<WatermarkFont>& font = page.run.watermarkFont;
  if (!font) return {};
  const bool antialias = s.textAntialiasing == 1;
  TextSetup setup = MakeTextSetup(*font, antialias);
  if (!setup.layout) return {};
  PangoLayout* layout = setup.layout.get();
  const std::optional<TextBox> box =
      LayOutText(layout, ValidUtf8(WatermarkText(page)), s, antialias);
  if (!box) return {};
  const DrawArea area = BoundToPage(box->width, box->height, pageWidth, pageHeight, angle);
  return PaintText(layout, *box, area, s, antialias);
}

}  // namespace quarlin::engine
