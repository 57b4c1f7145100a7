#pragma once
// The desktop program: start sequence, event loop and shutdown.

namespace quarlin::desktop {

class MainWindow;

// True when a window system can be reached: DISPLAY or WAYLAND_DISPLAY names one, or
// QT_QPA_PLATFORM chooses a platform plug-in (offscreen, vnc, ...).
bool DisplayAvailable();
// Without a display says so in one line on standard error and returns false.
bool CheckDisplay();
// The application object; created on the first call, with the process's arguments when
// they are given. An entry that created it calls ReleaseApplication before it returns: Qt
// cannot tear the object down once the process has begun to end.
void EnsureApplication(int argc = 0, char** argv = nullptr);
// Deletes the application object EnsureApplication created; one made elsewhere stays.
void ReleaseApplication();

// Configuration, language table, pictures and theme, then the main window built, New and
// shown. The window is owned by the caller (ShutdownDesktop deletes it).
MainWindow* StartDesktopWindow();
// Stores the window placement and the recent folders as the history setting wants them,
// writes the configuration file and deletes the window.
void ShutdownDesktop(MainWindow* window);
// Reads the window's placement into `Window` / `IsMaximized`, `Width`, `Height`, `X`, `Y`:
// a maximised window keeps the loaded size and place, a minimised one keeps everything.
void StoreWindowPlacement(const MainWindow& window);

// A file manager opens a TIFF with "quarlin FILE": the file arrives as the one bare first
// parameter, which the command line leaves to the window. It is taken like a dropped file
// (made absolute, so the output folder can default to its folder). True when accepted.
bool TakeOpenedFile(int argc, char** argv);

// The whole desktop program: a second desktop start of the same version hands its file to
// the running window and ends with 0; without a display the status is 1. Returns the exit
// status.
int DesktopStart(int argc, char** argv);

}  // namespace quarlin::desktop
