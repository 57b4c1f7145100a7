#include "console/desktop_hook.h"
#include "console/program_start.h"
#include "desktop/desktop_start.h"
#include "desktop/dialogs.h"
#include "desktop/screenshot.h"

int main(int argc, char** argv) {
  quarlin::console::SetDesktopHooks({quarlin::desktop::DesktopStart,
                                     quarlin::desktop::RunUninstallPage,
                                     quarlin::desktop::RunScreenshotMode});
  return quarlin::console::ProgramStart(argc, argv);
}
