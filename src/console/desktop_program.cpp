/*
 * Hands a start that needs a window over to a second program by replacing the running process.
 * Setup keeps argv and registers the hooks; a hook called later runs the desktop program with that
 * same argv. A successful hand-over does not return, so a status from a hook means the start
 * failed.
 */
#include "console/desktop_program.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "console/desktop_hook.h"
#include "platform/console.h"
#include "platform/files.h"

namespace quarlin::console {

namespace {

char** g_argv = nullptr;

std::string DesktopProgramPath() { return platform::ProgramFolder() + DesktopProgramName(); }

// Only returns when the desktop program could not be started.
int ReplaceByDesktopProgram() {
  const std::string path = DesktopProgramPath();
  ::execv(path.c_str(), g_argv);
  platform::WriteErrorLine("Error: cannot start the desktop window: " + path + ": " +
                           std::strerror(errno));
  return 1;
}

// The parameters go unused because g_argv already carries the whole command line.
int StartDesktopProgram(int, char**) { return ReplaceByDesktopProgram(); }
int UninstallPageInDesktopProgram() { return ReplaceByDesktopProgram(); }
int ScreenshotModeInDesktopProgram(const std::string&) { return ReplaceByDesktopProgram(); }

}  // namespace

const char* DesktopProgramName() { return "quarlin-desktop"; }

void UseDesktopProgram(char** argv) {
  if (argv == nullptr || ::access(DesktopProgramPath().c_str(), X_OK) != 0) return;
  g_argv = argv;
  SetDesktopHooks(
      {StartDesktopProgram, UninstallPageInDesktopProgram, ScreenshotModeInDesktopProgram});
}

}  // namespace quarlin::console
