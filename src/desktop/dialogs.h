#pragma once
// The small windows: About, find-a-converter, and the stand-alone uninstall page.

#include <QString>

class QDialog;
class QWidget;

namespace quarlin::desktop {

// The commands `About` and `Custom Converter`: each opens its window modal to `parent`
// (which is disabled meanwhile), centred on it, and returns at once; the window deletes
// itself when closed and the parent gets the focus back.
void OpenAboutWindow(QWidget* parent);
void OpenCustomConverterWindow(QWidget* parent);

// The same windows built but not shown (tests, screenshots). The caller owns them unless a
// parent is given. Object names: "aboutWindow", "customConverterWindow".
QDialog* CreateAboutWindow(QWidget* parent);
QDialog* CreateCustomConverterWindow(QWidget* parent);

// The uninstall page, for the "-U" switch: a window with a ticked check box and Next. Next
// opens the uninstall page on the maker's site when the box is ticked; Next or closing the
// window ends the page. Creates the QApplication when the process has none yet. Returns the
// exit status: 0, or 1 when there is no display to show the page on (said on stderr). The
// caller ends the process with it.
// The program start reaches it through the console's hook table: main registers it as
// `console::DesktopHooks::uninstallPage` (src/console/desktop_hook.h) before ProgramStart.
int RunUninstallPage();
// The page built but not run (tests). Object name "uninstallPage"; the check box is
// "uninstallCheck", the button "nextButton".
QDialog* CreateUninstallPage();

// Lower case, first 12 characters, then only 0-9, A-Z and a-z: the text the converter search
// uses from each field (".DOC" → "doc", "p d f" → "pdf").
QString CleanExtensionText(const QString& typed);

}  // namespace quarlin::desktop
