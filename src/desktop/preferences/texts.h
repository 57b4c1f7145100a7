#pragma once
// The window's texts: `Preferences` keys of the language table, and std::string as Qt wants it.

#include <QString>

#include <string>
#include <string_view>

#include "resources/language.h"

namespace quarlin::desktop::preferences {

inline std::string Pref(std::string_view key) {
  return resources::LanguageText("Preferences", key);
}
inline QString QText(const std::string& text) { return QString::fromStdString(text); }

}  // namespace quarlin::desktop::preferences
