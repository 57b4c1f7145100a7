#pragma once
// The run's watermark font: the installed family a font name resolves to, with the size and
// the style and effect flags. Loaded once when a run is prepared, then only read.

#include <optional>
#include <string>
#include <string_view>

#include "engine/overlay/cairo_owners.h"

namespace quarlin::settings {
struct Settings;
}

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

// The font made from `Font`, `Font Size`, `Font Style` and `Font Effect`; none when
// fontconfig has no family of that name and no metric-compatible alias for it.
std::optional<WatermarkFont> LoadWatermarkFont(const settings::Settings& s);

// A Pango description of `font` (family, size, weight, slant).
PangoFontDescriptionOwner DescribeFont(const WatermarkFont& font);

}  // namespace quarlin::engine
