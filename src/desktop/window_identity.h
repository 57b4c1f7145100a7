#pragma once
// How the desktop knows the program's windows: the desktop entry they belong to, the window
// class docks match it by, and the icon they show.

#include <QIcon>

#include <string>

namespace quarlin::desktop {

// The desktop entry's name without ".desktop"; also its Icon= name.
inline constexpr const char* kDesktopEntryId = "example.venmora.Quarlin";
// The window class (WM_CLASS) every window carries; the desktop entry's StartupWMClass.
inline constexpr const char* kWindowClass = "quarlin";

// The program's icon in every size installed for the program in `programFolder` (with a
// trailing "/"): <prefix>/share/icons/hicolor/<size>/apps/, the tree the program belongs to
// first, then the configured prefix; the icon theme's entry when neither has one.
QIcon InstalledWindowIcon(const std::string& programFolder);

// Gives the application object its class, desktop entry and window icon, so every window
// and dialog shows the icon and docks group them under the entry.
void SetWindowIdentity();

}  // namespace quarlin::desktop
