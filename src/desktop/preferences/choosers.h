#pragma once
// The choosers in use (system ones unless a test replaced them).

#include "desktop/preferences/preferences_window.h"

namespace quarlin::desktop::preferences {

std::optional<QColor> ChooseColour(QWidget* parent, const QColor& preset);
std::optional<ChosenFont> ChooseFont(QWidget* parent, const std::string& name, int size);
std::string ChooseImageFile(QWidget* parent, const std::string& title, const std::string& preset,
                            const std::string& filter);

}  // namespace quarlin::desktop::preferences
