#include "console/desktop_hook.h"

#include "console/command_line.h"
#include "platform/console.h"

namespace quarlin::console {

namespace {
DesktopHooks g_hooks;
}  // namespace

void SetDesktopHooks(const DesktopHooks& hooks) { g_hooks = hooks; }

const DesktopHooks& RegisteredDesktopHooks() { return g_hooks; }

int StartDesktop(int argc, char** argv) {
  if (g_hooks.startDesktop != nullptr) return g_hooks.startDesktop(argc, argv);
  // A build without the desktop: say how the console is used instead of doing nothing.
  for (const std::string& line : UsageLines()) platform::WriteLine(line);
  return 0;
}

}  // namespace quarlin::console
