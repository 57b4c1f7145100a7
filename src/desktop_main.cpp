#include "console/desktop_hook.h"
#include "console/program_start.h"
#include "desktop/desktop_start.h"
#include "desktop/dialogs.h"
#include "desktop/screenshot.h"
#include "engine/conversion_child.h"
#include "engine/preview_child.h"

int main(int argc, char** argv) {
  // The window converts each file in a child process of this program, and renders the page
  // of its preview in one.
  if (quarlin::engine::IsConversionChildStart(argc, argv)) {
    return quarlin::engine::RunConversionChild();
  }
  if (quarlin::engine::IsPreviewChildStart(argc, argv)) {
    return quarlin::engine::RunPreviewChild();
  }
  quarlin::console::SetDesktopHooks({quarlin::desktop::DesktopStart,
                                     quarlin::desktop::RunUninstallPage,
                                     quarlin::desktop::RunScreenshotMode});
  return quarlin::console::ProgramStart(argc, argv);
}
