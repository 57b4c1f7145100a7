/*
 * Converts settings::Rgb values to and from hex texts, packed integers and QColor, splits
 * comma-separated setting texts into elements, and paints small colour pictures. settings::Rgb is
 * the form in the middle: a list entry's integer becomes an Rgb first and a text after that. The
 * functions keep no state between calls.
 */
#include "desktop/preferences/colours.h"

#include <QPainter>

#include <array>

#include "resources/language.h"
#include "util/text_util.h"

namespace quarlin::desktop::preferences {

namespace {

struct NamedColour {
  // Has to be in capitals without "#": ColourName compares it exactly with the text ColourText
  // makes.
  std::string_view hex;
  std::string_view key;  // `Preferences` key of its name
};

// clang-format off
constexpr std::array<NamedColour, 19> kNamedColours = {{
  {"000000", "Black"},  {"800080", "Purple"},  {"000080", "Navy"},
  {"C0C0C0", "Silver"}, {"FF00FF", "Fuchsia"}, {"0000FF", "Blue"},
  {"808080", "Gray"},   {"008000", "Green"},   {"008080", "Teal"},
  {"FFFFFF", "White"},  {"00FF00", "Lime"},    {"00FFFF", "Aqua"},
  {"800000", "Maroon"}, {"808000", "Olive"},   {"FF8000", "Orange"},
  {"FF0000", "Red"},    {"FFFF00", "Yellow"},  {"804000", "Brown"},
                                               {"8000FF", "Violet"},
}};
// clang-format on

template <typename Element, typename Read>
std::vector<Element> SplitList(std::string_view list, Read read) {
  std::vector<Element> elements;
  // Only a wholly empty list has no elements. Otherwise there is one more element than there are
  // commas: "a,,b" gives three and "a," gives two, the blank ones being read from an empty text.
  if (list.empty()) return elements;
  std::size_t start = 0;
  while (true) {
    const std::size_t comma = list.find(',', start);
    const std::string_view element = list.substr(
        start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
    elements.push_back(read(util::Trim(element)));
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  return elements;
}

}  // namespace

std::string ColourText(settings::Rgb colour) {
  constexpr char kDigits[] = "0123456789ABCDEF";
  std::string text;
  for (const std::uint8_t component : {colour.red, colour.green, colour.blue}) {
    // High half first: 200 is 12 * 16 + 8 and gives "C8".
    text += kDigits[component >> 4];
    text += kDigits[component & 15];
  }
  return text;
}

int ColourValue(settings::Rgb colour) {
  return colour.red + 256 * colour.green + 65536 * colour.blue;
}

settings::Rgb ColourFromValue(int value) {
  // Undoes ColourValue and ignores bits above the lowest 24. FF8000 is 255 + 256 * 128 = 33023,
  // which splits into 255, 128 and 0 again.
  return {static_cast<std::uint8_t>(value & 255), static_cast<std::uint8_t>((value >> 8) & 255),
          static_cast<std::uint8_t>((value >> 16) & 255)};
}

QColor ToQColor(settings::Rgb colour) { return QColor(colour.red, colour.green, colour.blue); }

settings::Rgb FromQColor(const QColor& colour) {
  return {static_cast<std::uint8_t>(colour.red()), static_cast<std::uint8_t>(colour.green()),
          static_cast<std::uint8_t>(colour.blue())};
}

std::string ColourName(settings::Rgb colour) {
  const std::string hex = ColourText(colour);
  for (const NamedColour& named : kNamedColours) {
    if (named.hex == hex) return resources::LanguageText("Preferences", named.key);
  }
  return resources::LanguageText("Preferences", "Color") + " #" + hex;
}

std::vector<settings::Rgb> ColourListElements(std::string_view list) {
  return SplitList<settings::Rgb>(list, [](std::string_view e) { return settings::ParseColor(e); });
}

std::vector<std::string> NameListElements(std::string_view list) {
  return SplitList<std::string>(list, [](std::string_view e) { return std::string(e); });
}

QPixmap Swatch(settings::Rgb colour, int width, int height) {
  QPixmap pixmap(width, height);
  pixmap.fill(ToQColor(colour));
  QPainter painter(&pixmap);
  painter.setPen(QColor(64, 64, 64));
  // A one-pixel outline reaches one pixel beyond the given width and height, so without the - 1
  // the right and bottom edges would fall outside the pixmap.
  painter.drawRect(0, 0, width - 1, height - 1);
  return pixmap;
}

}  // namespace quarlin::desktop::preferences
