#pragma once
// Scrolling a page with the mouse wheel must not change the settings under the pointer.

class QWidget;

namespace quarlin::desktop::preferences {

// Drop-down lists, spin fields and sliders inside a scroll area of `root` take the wheel only
// while they have the focus; otherwise the wheel scrolls the page they are on. A click still
// gives them the focus.
void GuardWheelInScrollAreas(QWidget* root);

}  // namespace quarlin::desktop::preferences
