/*
 * Runs programs for the tests and captures what they print, and sets up state that undoes itself.
 * SpawnCaptured starts a child with its output going to files in a TempDir; WaitCaptured waits for
 * its end and reads those files into a RunResult, so the folder must outlive the wait.
 * QuarlinProcess keeps the two steps apart so that a test can act on the running program, while
 * RunProgram and RunQuarlin join them. TempDir and ScopedEnvironment restore things in their
 * destructors.
 */
#include "support/test_support.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

// POSIX leaves it to the program to declare this variable.
extern char** environ;

namespace quarlin::test {

namespace fs = std::filesystem;

TempDir::TempDir() {
  // The process id keeps test programs running side by side apart; the counter does so for the
  // objects, and threads, within one.
  static std::atomic<int> counter{0};
  path_ = fs::temp_directory_path() /
          ("quarlin-test-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
  // A process id can come round again, so leftovers of an earlier run are cleared first.
  fs::remove_all(path_);
  fs::create_directories(path_);
}

TempDir::~TempDir() {
  std::error_code ignored;
  // A test may have taken away rights on the folder, without which its contents can't be removed.
  // The error_code overloads keep the destructor from throwing.
  fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ignored);
  fs::remove_all(path_, ignored);
}

ScopedEnvironment::ScopedEnvironment(const char* name, std::optional<std::string> value)
    : name_(name) {
  // The value is copied because the setenv or unsetenv below may invalidate the pointer. A
  // variable set to empty text is kept as such and not taken for an unset one.
  if (const char* old = std::getenv(name)) old_ = old;
  if (value) {
    ::setenv(name, value->c_str(), 1);
  } else {
    ::unsetenv(name);
  }
}

ScopedEnvironment::~ScopedEnvironment() {
  if (old_) {
    ::setenv(name_, old_->c_str(), 1);
  } else {
    ::unsetenv(name_);
  }
}

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) throw std::runtime_error("cannot write " + path);
  out << bytes;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::ostringstream buffer;
  buffer << in.rdbuf();
  return buffer.str();
}

namespace {

// Starts the command (a name without "/" is looked up on PATH) with standard input empty and
// standard output and error going to files in `capture`.
pid_t SpawnCaptured(std::vector<std::string> argvStrings, const std::string& workingDir,
                    const std::vector<std::string>& extraEnvironment, const TempDir& capture) {
  const std::string outPath = capture / "stdout";
  const std::string errPath = capture / "stderr";
  std::vector<char*> argv;
  // The pointers lead into the strings of argvStrings, which must stay unchanged until the spawn.
  // The command needs at least one element, as argv[0] names the program.
  for (auto& a : argvStrings) argv.push_back(a.data());
  argv.push_back(nullptr);

  std::vector<std::string> envStrings;
  for (char** e = environ; *e != nullptr; ++e) envStrings.emplace_back(*e);
  // In a sanitizer build the leak checker would add its list of suppressions to every run's
  // standard error, which the tests compare line by line.
  if (std::getenv("LSAN_OPTIONS") == nullptr)
    envStrings.emplace_back("LSAN_OPTIONS=print_suppressions=0");
  envStrings.insert(envStrings.end(), extraEnvironment.begin(), extraEnvironment.end());
  std::vector<char*> envp;
  // Pointers are taken only once the list is complete, since growing the vector would move the
  // strings.
  for (auto& e : envStrings) envp.push_back(e.data());
  envp.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0600);
  posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0600);
  // File actions run in the order they were added, so the capture files are opened before the
  // child changes folder.
  if (!workingDir.empty()) posix_spawn_file_actions_addchdir_np(&actions, workingDir.c_str());
  // A test started in the background may have inherited ignored interrupts: the program
  // starts with the dispositions a user's shell gives it.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t defaults;
  sigemptyset(&defaults);
  for (const int signalNumber : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&defaults, signalNumber);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  // Without this flag the signal set above has no effect.
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);

  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, argv[0], &actions, &attributes, argv.data(), envp.data());
  // Released before rc is looked at, so that the throw doesn't leak them.
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  if (rc != 0) throw std::runtime_error("cannot start " + std::string(argv[0]));
  return pid;
}

RunResult WaitCaptured(pid_t pid, const TempDir& capture) {
  int status = 0;
  ::waitpid(pid, &status, 0);
  RunResult result;
  // A process ended by a signal gets 128 plus its number, as in a shell: SIGKILL, 9, gives 137.
  result.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  result.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  result.output = ReadFile(capture / "stdout");
  result.errors = ReadFile(capture / "stderr");
  return result;
}

}  // namespace

QuarlinProcess::QuarlinProcess(const std::vector<std::string>& args, const std::string& workingDir,
                               const std::vector<std::string>& extraEnvironment)
    : capture_(std::make_unique<TempDir>()) {
  std::vector<std::string> command{QUARLIN_BINARY};
  command.insert(command.end(), args.begin(), args.end());
  pid_ = SpawnCaptured(std::move(command), workingDir, extraEnvironment, *capture_);
}

QuarlinProcess::~QuarlinProcess() {
  if (pid_ > 0) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
}

RunResult QuarlinProcess::Wait() {
  RunResult result = WaitCaptured(pid_, *capture_);
  // Marks the child as reaped. Otherwise the destructor could kill an unrelated process that has
  // since been given the same id.
  pid_ = 0;
  return result;
}

RunResult RunProgram(const std::vector<std::string>& command, const std::string& workingDir,
                     const std::vector<std::string>& extraEnvironment) {
  const TempDir capture;
  return WaitCaptured(SpawnCaptured(command, workingDir, extraEnvironment, capture), capture);
}

RunResult RunQuarlin(const std::vector<std::string>& args, const std::string& workingDir,
                     const std::vector<std::string>& extraEnvironment) {
  // The temporary lives until Wait has returned its result, and only then is the capture folder
  // removed.
  return QuarlinProcess(args, workingDir, extraEnvironment).Wait();
}

std::vector<std::string> Lines(const std::string& output) {
  std::vector<std::string> lines;
  std::string current;
  for (char c : output) {
    if (c == '\n') {
      lines.push_back(current);
      current.clear();
    } else {
      current += c;
    }
  }
  // Keeps a last line without a line feed. Output that ends in one gains no empty line, so
  // "a\n\nb\n" gives "a", "" and "b".
  if (!current.empty()) lines.push_back(current);
  return lines;
}

}  // namespace quarlin::test
