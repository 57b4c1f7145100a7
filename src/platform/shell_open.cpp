#include "platform/shell_open.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <system_error>
#include <thread>

extern char** environ;

namespace quarlin::platform {

std::optional<pid_t> SpawnProgram(const std::vector<std::string>& arguments) {
  if (arguments.empty() || arguments.front().empty()) return std::nullopt;
  std::vector<std::string> copies(arguments);
  std::vector<char*> argv;
  argv.reserve(copies.size() + 1);
  for (std::string& argument : copies) argv.push_back(argument.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (::posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
    return std::nullopt;
  }
  return pid;
}

bool ShellOpen(const std::string& target) {
  if (target.empty()) return false;
  // xdg-open would take a leading "-" for one of its own options.
  const std::string argument = target.front() == '-' ? "./" + target : target;
  const std::optional<pid_t> pid = SpawnProgram({"xdg-open", argument});
  if (!pid) return false;
  const pid_t child = *pid;
  const auto reap = [child] {
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
  };
  try {
    std::thread(reap).detach();
  } catch (const std::system_error&) {
    reap();  // no thread to be had: wait here rather than leave a zombie
  }
  return true;
}

}  // namespace quarlin::platform
