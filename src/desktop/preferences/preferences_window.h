#pragma once
// The preferences window: every conversion setting on its pages. The main window's commands
// `Preferences` (page 0, General) and `Output Format Options` (page 3, Output) open it; the
// main window stays disabled while it is open and takes the changed settings back through
// the refresh functions of desktop/main_window.h.
//
// The main window learns what to refresh through the updater it registers with
// SetMainWindowUpdater (see MainWindowUpdate); the preferences code never includes the main
// window itself.

#include <QColor>

#include <functional>
#include <optional>
#include <string>

class QWidget;

namespace quarlin::desktop {

// Opens the modal preferences window over `parent` on `page` and returns when it is closed.
void OpenPreferencesWindow(QWidget* parent, int page);

class PreferencesWindow;
// The window built and filled on `page` (0 General .. 8 Advanced, others give 0) but neither
// shown nor run; tests drive it, OpenPreferencesWindow runs it. The caller owns it.
PreferencesWindow* CreatePreferencesWindow(QWidget* parent, int page);

// The icon reload flag: 0 nothing to do, 1 the theme changed, 2 the icon size changed. Set by
// OK and Defaults, consumed by ApplyPreferencesToMainWindow.
extern int g_iconReloadFlag;
// Sets the flag back to 0 and the main window updater and every chooser to the standard ones
// (tests call it in their set-up).
void ResetPreferencesWindowState();

// What the main window has to bring up to date after OK or Defaults.
struct MainWindowUpdate {
  // 0: no pictures changed. 2: the toolbar icons were reloaded at the new size: rebuild the
  // main toolbar and post a layout step. 1: buttons, menu icons and toolbar icons were
  // reloaded from the new theme: rebuild the menu bar, the main toolbar and the small
  // toolbars, renew the Convert button and list pictures, post a layout step.
  int iconReload = 0;
  // The entry of the output-format list (settings::formats::OutputFormatList()) to select in
  // the main window's output-format box, -1 when `Output` / `Format` is not in the list.
  int outputFormatIndex = -1;
  // Refill the output-folder box (FillOutputFolderBox) when its item count differs from
  // `Advanced` / `Out Folders Number`.
  int outFoldersNumber = 0;
};
using MainWindowUpdater = std::function<void(const MainWindowUpdate&)>;
// The main window registers its updater once it exists and clears it (nullptr) when it goes;
// returns the previous one.
MainWindowUpdater SetMainWindowUpdater(MainWindowUpdater updater);

// Reloads the theme pictures the flag asks for (toolbar icons only for 2, every set for 1;
// the themes folder is not listed again), resets the flag and hands the update to the main
// window's updater, if one is registered.
void ApplyPreferencesToMainWindow();

// The modal question of the Defaults button: true only for Yes.
bool AskResetToDefaults(QWidget* parent);

// The blocking choosers behind the window, replaceable so tests can answer them. Each setter
// returns the previous chooser; nullptr restores the system one.
// Colour chooser preset to `preset`; std::nullopt when cancelled.
using ColourChooser = std::optional<QColor> (*)(QWidget* parent, const QColor& preset);
// Font chooser preset to a font name and a size in points; std::nullopt when cancelled.
struct ChosenFont {
  std::string name;
  int size = 0;
  int style = 0;  // 0 regular, 256 bold, 512 italic, 768 bold italic
};
using FontChooser = std::optional<ChosenFont> (*)(QWidget* parent, const std::string& name,
                                                  int size);
// Open-file requester; the chosen path, or "" when cancelled. `filter` is in Qt's form.
using ImageFileChooser = std::string (*)(QWidget* parent, const std::string& title,
                                         const std::string& preset, const std::string& filter);
// Yes/No question with a question icon; true for Yes.
using YesNoQuestion = bool (*)(QWidget* parent, const std::string& title, const std::string& text);

ColourChooser SetColourChooser(ColourChooser chooser);
FontChooser SetFontChooser(FontChooser chooser);
// The family name without the foundry Qt adds to tell apart families of the same name
// ("Nimbus Sans [UKWN]" -> "Nimbus Sans"); fontconfig knows the family by its plain name.
std::string PlainFamilyName(const std::string& family);
ImageFileChooser SetImageFileChooser(ImageFileChooser chooser);
YesNoQuestion SetResetQuestion(YesNoQuestion question);

// The watermark picture filter in Qt's form: all supported files, JPEG, PNG, BMP, all files.
std::string WatermarkImageFilter();

}  // namespace quarlin::desktop
