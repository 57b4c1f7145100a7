#pragma once
// config.ini: the desktop program's settings from one run to the next. Console runs never
// touch it. The layout (groups, key order, value forms) is driven by the descriptor table in
// settings_table.h, so a new setting needs no change here.

#include <string>

#include "settings/settings.h"

namespace quarlin::settings {

// The version this program writes as `General` / `CFG`; older files are upgraded on load.
inline constexpr int kConfigVersion = 19;

// $XDG_CONFIG_HOME (else $HOME/.config) + "/Venmora/pexmoor/config.ini", or the path set by
// SetConfigurationPath. Empty when no home folder can be found at all.
std::string ConfigurationPath();
// Points load and save at another file (tests); an empty path returns to the standard one.
void SetConfigurationPath(const std::string& path);

// Fills g_settings from the file. A missing or unreadable file gives the desktop defaults
// with windows centred on `screen`; a missing key gives that key's own default.
void LoadConfiguration(ScreenSize screen);
// Writes the whole file from g_settings. The previous file stays whole until the new one is
// complete; a folder that cannot be created or a file that cannot be written skips the save.
void SaveConfiguration();

// The bytes SaveConfiguration writes for `record`.
std::string ConfigurationText(const Settings& record);
// Applies a parsed file to g_settings as LoadConfiguration does (for a file that exists).
void LoadConfigurationText(std::string_view bytes);

}  // namespace quarlin::settings
