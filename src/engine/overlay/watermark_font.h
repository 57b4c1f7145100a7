#pragma once
// The run's watermark font: the installed family a font name resolves to, with the size and
// the style and effect flags. Loaded by the front end before a run, read by the worker.

#include <optional>
#include <string>
#include <string_view>

#include "engine/overlay/cairo_owners.h"

namespace quarlin::engine {

struct WatermarkFont {
  std::string family;  // the installed family fontconfig chose
  double points = 0;   // size in points at 96 dpi
  bool bold = false;
  bool italic = false;
  bool underline = false;
  bool strikeOut = false;
};

// Font sizes are kept within these bounds: below 1 point nothing is legible, and above the top
// a single glyph would already be larger than any layer the watermark may take.
inline constexpr double kMinFontPoints = 1;
inline constexpr double kMaxFontPoints = 5000;

// The installed family `name` stands for: a family of that name, or the one fontconfig's
// configuration maps it to through an alias, a metric-compatible substitute ("Arial" ->
// "Liberation Sans") or a generic class ("Tahoma" -> sans-serif -> "DejaVu Sans"). Empty for a
// name no rule knows, which fontconfig would only hand its general fallback.
std::optional<std::string> ResolveFontFamily(std::string_view name);

// The loaded font, or null when none is loaded.
const WatermarkFont* CurrentWatermarkFont();

// A Pango description of `font` (family, size, weight, slant).
PangoFontDescriptionOwner DescribeFont(const WatermarkFont& font);

}  // namespace quarlin::engine
