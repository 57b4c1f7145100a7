#pragma once
// The preferences window: every conversion setting on its pages. The main window's commands
// `Preferences` (page 0, General) and `Output Format Options` (page 3, Output) open it; the
// main window stays disabled while it is open and takes the changed settings back through
// the refresh functions of desktop/main_window.h.

class QWidget;

namespace quarlin::desktop {

// Opens the modal preferences window over `parent` on `page` and returns when it is closed.
void OpenPreferencesWindow(QWidget* parent, int page);

}  // namespace quarlin::desktop
