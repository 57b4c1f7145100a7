#include "engine/overlay/watermark_font.h"

#include <algorithm>
#include <cctype>
#include <memory>
#include <vector>

#include "settings/settings.h"

namespace quarlin::engine {
namespace {

// fontconfig compares family names without regard to case and blanks; so do we.
std::string FoldName(std::string_view name) {
  std::string folded;
  for (const char c : name) {
    if (c == ' ') continue;
    folded.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
  }
  return folded;
}

}  // namespace

std::optional<std::string> ResolveFontFamily(std::string_view name) {
  const std::string requested(name);
  if (requested.empty() || requested.find('\0') != std::string::npos) return std::nullopt;
  if (FcInit() == FcFalse) return std::nullopt;

  FcPatternOwner pattern(FcPatternCreate());
  if (!pattern) return std::nullopt;
  if (FcPatternAddString(pattern.get(), FC_FAMILY,
                         reinterpret_cast<const FcChar8*>(requested.c_str())) == FcFalse) {
    return std::nullopt;
  }
  if (FcConfigSubstitute(nullptr, pattern.get(), FcMatchPattern) == FcFalse) return std::nullopt;
  FcDefaultSubstitute(pattern.get());

  // The families that stand for the name: itself and the aliases bound to it strongly. The
  // weakly bound ones are fontconfig's general defaults, which any unknown name falls back to.
  std::vector<std::string> accepted{FoldName(requested)};
  FcValue value;
  FcValueBinding binding;
  for (int i = 0;
       FcPatternGetWithBinding(pattern.get(), FC_FAMILY, i, &value, &binding) == FcResultMatch;
       ++i) {
    if (value.type == FcTypeString && binding == FcValueBindingStrong) {
      accepted.push_back(FoldName(reinterpret_cast<const char*>(value.u.s)));
    }
  }

  FcResult result = FcResultNoMatch;
  FcPatternOwner match(FcFontMatch(nullptr, pattern.get(), &result));
  if (!match || result != FcResultMatch) return std::nullopt;
  FcChar8* family = nullptr;
  // A font may carry several family names (for instance in other languages); any one counts.
  for (int i = 0; FcPatternGetString(match.get(), FC_FAMILY, i, &family) == FcResultMatch; ++i) {
    const std::string folded = FoldName(reinterpret_cast<const char*>(family));
    if (std::find(accepted.begin(), accepted.end(), folded) != accepted.end()) {
      FcChar8* primary = nullptr;
      if (FcPatternGetString(match.get(), FC_FAMILY, 0, &primary) != FcResultMatch) break;
      return std::string(reinterpret_cast<const char*>(primary));
    }
  }
  return std::nullopt;
}

PangoFontDescriptionOwner DescribeFont(const WatermarkFont& font) {
  PangoFontDescriptionOwner description(pango_font_description_new());
  if (!description) return description;
  pango_font_description_set_family(description.get(), font.family.c_str());
  // Points at the 96 dpi the layout contexts are set to.
  pango_font_description_set_size(description.get(), static_cast<gint>(font.points * PANGO_SCALE));
  pango_font_description_set_weight(description.get(),
                                    font.bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
  pango_font_description_set_style(description.get(),
                                   font.italic ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
  return description;
}

std::optional<WatermarkFont> LoadWatermarkFont(const settings::Settings& s) {
  auto family = ResolveFontFamily(s.font);
  if (!family) return std::nullopt;
  WatermarkFont font;
  font.family = std::move(*family);
  font.points = std::clamp(static_cast<double>(s.fontSize), kMinFontPoints, kMaxFontPoints);
  // Style: 0 regular, 1 bold, 2 italic, 3 bold italic. Effect: 1 underline, 2 strike-out.
  font.bold = s.fontStyle == 1 || s.fontStyle == 3;
  font.italic = s.fontStyle == 2 || s.fontStyle == 3;
  font.underline = s.fontEffect == 1;
  font.strikeOut = s.fontEffect == 2;
  return font;
}

}  // namespace quarlin::engine

#if defined(__SANITIZE_ADDRESS__)
// Debian 12's fontconfig loses a few bytes while it parses its configuration files; only
// FcFini would give them back, and other users of fontconfig in the process (Pango, Qt) may
// still need it then. fontconfig is built without frame pointers, so the report's stack ends
// inside it and only the library's name can identify these blocks.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
#endif
