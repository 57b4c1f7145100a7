// Theme packages: an arbitrary archive loaded into the slots, and its bytes read as theme.cfg.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "resources/themes.h"
#include "settings/settings.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  static const bool ready = [] {
    quarlin::settings::ResetSettings(false);
    return true;
  }();
  (void)ready;
  quarlin::settings::g_settings.uiSize = static_cast<std::int32_t>(size % 6);
  quarlin::resources::LoadThemeImagesFromMemory(bytes, true, true, true);
  (void)quarlin::resources::ThemeConfigValue(bytes, "Icons", "Help");
  (void)quarlin::resources::ThemeConfigValue(bytes, "Theme", "Name");
  return 0;
}
