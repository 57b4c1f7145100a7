#pragma once
// Where the desktop face plugs into the program start. The console library knows no window
// toolkit, so the desktop registers its entry points here (from main, when the desktop is
// built in) before `ProgramStart` runs. Until then the start falls back to console texts.

#include <string>

namespace quarlin::console {

struct DesktopHooks {
  // The desktop start: takes the instance lock (platform/instance_lock.h), reads config.ini,
  // opens the main window, runs the event loop. Returns the exit status.
  int (*startDesktop)(int argc, char** argv) = nullptr;
  // "-U" as the first parameter: the uninstall page. Returns the exit status.
  int (*uninstallPage)() = nullptr;
  // "-T FOLDER" as the first parameter: the screenshot mode into that folder ("" means the
  // program folder). Returns the exit status.
  int (*screenshotMode)(const std::string& folder) = nullptr;
};

// Replaces the registered hooks; a null entry means "not available in this build".
void SetDesktopHooks(const DesktopHooks& hooks);
const DesktopHooks& RegisteredDesktopHooks();

// Runs the registered desktop start; without one, prints the usage text and returns 0.
int StartDesktop(int argc, char** argv);

}  // namespace quarlin::console
