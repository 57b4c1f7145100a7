#include "console/program_start.h"

#include <string>
#include <string_view>

#include "console/command_line.h"
#include "console/desktop_hook.h"
#include "platform/signal_cleanup.h"

namespace quarlin::console {

namespace {

// The program's file name without folder and extension, as the usage text shows it.
std::string ProgramName(const char* path) {
  std::string_view name = path != nullptr ? std::string_view(path) : std::string_view();
  const auto slash = name.rfind('/');
  if (slash != std::string_view::npos) name.remove_prefix(slash + 1);
  const auto dot = name.rfind('.');
  if (dot != std::string_view::npos && dot > 0) name = name.substr(0, dot);
  return name.empty() ? std::string("quarlin") : std::string(name);
}

}  // namespace

int ProgramStart(int argc, char** argv) {
  // An interrupted run, in either face, takes its half-written files with it.
  platform::InstallSignalCleanup();
  ResetCommandLine();
  g_commandLine.programName = ProgramName(argc > 0 ? argv[0] : nullptr);
  for (int i = 1; i < argc; ++i) g_commandLine.parameters.emplace_back(argv[i]);

  // The instance lock guards the desktop window only, so it is the desktop start that takes
  // it: console runs go side by side and are never stopped by an open window.
  if (const std::optional<int> status = RunCommandLine()) return *status;
  return StartDesktop(argc, argv);
}

}  // namespace quarlin::console
