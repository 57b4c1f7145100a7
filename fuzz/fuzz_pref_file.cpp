// Preference-file reader and the config.ini load on arbitrary bytes.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "settings/config_file.h"
#include "settings/pref_file.h"
#include "settings/settings.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const auto file = quarlin::settings::ParsePrefText(bytes);
  for (const auto& group : file.groups) {
    for (const auto& entry : group.entries) (void)file.Value(group.name, entry.key);
  }
  quarlin::settings::ResetSettings(false);
  quarlin::settings::LoadConfigurationText(bytes);
  // What was loaded must write out as a file that parses again.
  (void)quarlin::settings::ParsePrefText(
      quarlin::settings::ConfigurationText(quarlin::settings::g_settings));
  return 0;
}
