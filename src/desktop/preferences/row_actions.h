#pragma once
// What the buttons of a row do: the colour button and the "..." buttons open their chooser
// and put the choice into the row. A colour or font added to a list joins the offered ones
// at once; a later Cancel keeps it there.

#include "desktop/preferences/control_binders.h"

namespace quarlin::desktop::preferences {

// Colour button: the swatch and its RRGGBB field.
void ChooseRowColour(RowHost& host, Row& row);
// "..." of a colour list.
void ChooseListColour(RowHost& host, Row& row);
// "..." of the font list; the chooser's size and style go to the font size and style rows.
void ChooseRowFont(RowHost& host, Row& row);
// "..." of a picture field.
void ChooseRowImage(RowHost& host, Row& row);

}  // namespace quarlin::desktop::preferences
