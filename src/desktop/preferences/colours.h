#pragma once
// Colours as the preferences window shows them: RRGGBB texts, the item data of the colour
// lists (red + 256 * green + 65536 * blue), the names of the common colours and swatches.

#include <QColor>
#include <QPixmap>

#include <string>
#include <string_view>
#include <vector>

#include "settings/settings.h"

namespace quarlin::desktop::preferences {

// "RRGGBB" in capitals, two zero-padded digits per component.
std::string ColourText(settings::Rgb colour);
// The item data of a colour list entry and back.
int ColourValue(settings::Rgb colour);
settings::Rgb ColourFromValue(int value);
QColor ToQColor(settings::Rgb colour);
settings::Rgb FromQColor(const QColor& colour);

// The name of a colour: its `Preferences` name when it is one of the common colours, else
// `Color` + " #" + RRGGBB.
std::string ColourName(settings::Rgb colour);

// The elements of a comma-separated colour list, each trimmed and read as RRGGBB.
std::vector<settings::Rgb> ColourListElements(std::string_view list);
// The elements of a comma-separated list of names, each trimmed.
std::vector<std::string> NameListElements(std::string_view list);

// A filled rectangle with a thin dark border.
QPixmap Swatch(settings::Rgb colour, int width, int height);

}  // namespace quarlin::desktop::preferences
