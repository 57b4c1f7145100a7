#pragma once
// The image slots of the desktop interface and the theme packages that fill them. Slots hold
// decoded QImages (no display needed); windows show slots, never files.

#include <QImage>

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace quarlin::resources {

// clang-format off
enum class ButtonSlot : std::uint8_t { Convert, InFiles, InFolder };
inline constexpr std::array<std::string_view, 3> kButtonSlotNames = {
  "Convert", "InFiles", "InFolder",
};

enum class IconSlot : std::uint8_t {
  New, Add, InFiles, InFolder, OutFolder, OutFormat, FavFolder, ImportFiles, ExportFiles, Exit,
  Copy, Delete, SelectAll, Convert, Error, Preferences, CustomConverter, Help, Email, Web,
  Updates, About,
};
inline constexpr std::array<std::string_view, 22> kIconSlotNames = {
  "New", "Add", "InFiles", "InFolder", "OutFolder", "OutFormat", "FavFolder", "ImportFiles",
  "ExportFiles", "Exit", "Copy", "Delete", "SelectAll", "Convert", "Error", "Preferences",
  "CustomConverter", "Help", "Email", "Web", "Updates", "About",
};
// clang-format on

// The pictures the windows show. Menu and toolbar icons of one name are separate slots, so a
// theme can give the toolbar bigger pictures while menus keep 16 x 16 ones.
struct ImageSlots {
  std::array<QImage, kButtonSlotNames.size()> buttons;
  std::array<QImage, kIconSlotNames.size()> menuIcons;
  std::array<QImage, kIconSlotNames.size()> toolbarIcons;
  QImage aboutBanner;  // 360 x 40, built in only
};
extern ImageSlots g_images;

// Theme identifier (the package's file name without ".zip", exact) -> display name.
struct InstalledThemes {
  std::map<std::string, std::string> names;
  std::string lastAdded;  // identifier of the entry added last, "" when none
};
extern InstalledThemes g_installedThemes;

// Empties every slot and the installed theme table, and returns to the standard themes folder.
void ResetThemes();

// The themes folder with a trailing "/": "gfx" beside the program when it exists, else the
// installed data folder.
std::string ThemesFolder();
// Points the themes folder elsewhere (tests); an empty path returns to the standard one.
void SetThemesFolder(const std::string& folder);

// Toolbar icon size in pixels for `Interface` / `UI Size`: 0..4 give 16, 24, 32, 48, 64;
// anything else 16.
int ToolbarIconSize(int uiSize);

const QImage& ButtonImage(ButtonSlot slot);
const QImage& MenuIcon(IconSlot slot);
const QImage& ToolbarIcon(IconSlot slot);
const QImage& AboutBanner();

// Decodes the pictures compiled into the program into every slot and the About banner.
void LoadBuiltInImages();
// Rebuilds g_installedThemes from the "*.zip" files of the themes folder, in name order.
void ListInstalledThemes();
// The `Theme` / `Name` of a package, read from the first 255 bytes of its theme.cfg; "" when
// the package is missing, empty or unreadable.
std::string ThemeDisplayName(std::string_view identifier);
// One value of a theme.cfg text (CR LF lines; section and key in any letter case), or "".
std::string ThemeConfigValue(std::string_view cfg, std::string_view section, std::string_view key);
// Loads the chosen sets from the package of `Interface` / `UI Theme`. A slot whose picture
// the package lacks keeps the one it had. A configured package that no longer exists is
// replaced by the theme listed last.
void LoadThemeImages(bool buttons, bool menuIcons, bool toolbarIcons);
// The same for a package given as bytes, ignoring `UI Theme` (fuzzing, tests).
void LoadThemeImagesFromMemory(std::string_view archive, bool buttons, bool menuIcons,
                               bool toolbarIcons);

// The archive entry a theme.cfg picture value names at `size` pixels: the value itself when it
// contains ".png" (any case), else value + "_" + size + ".png".
std::string ThemePictureEntry(std::string_view value, int size);

}  // namespace quarlin::resources
