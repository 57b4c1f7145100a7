#pragma once
// The settings record as the preferences rows read and write it: a number whatever the
// setting's storage, a text by reference, and typed texts cleaned before they are stored.

#include <cstdint>
#include <string>

#include "settings/settings.h"

namespace quarlin::desktop::preferences {

// The setting as a whole number: reals rounded (not finite: 0), texts by their leading digits.
std::int64_t ReadNumber(settings::SettingId id);
// Stores a whole number, clamped to what the setting's storage holds.
void StoreNumber(settings::SettingId id, std::int64_t value);
// The text of a text setting.
std::string& TextSetting(settings::SettingId id);

// Texts typed by the user: blanks at the ends, tabs and line breaks anywhere are dropped
// (the ends are trimmed again so a pasted "\t name" does not keep its blank).
std::string CleanText(const std::string& text);

}  // namespace quarlin::desktop::preferences
