#pragma once
// Helpers every test program shares: a temporary folder per test, running the real binary.

#include <sys/types.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quarlin::test {

// A fresh folder below the system temp folder, removed when the object goes.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::string operator/(const std::string& name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

// Sets (or, with nullopt, removes) an environment variable for the life of the object and
// puts the old value back.
class ScopedEnvironment {
 public:
  ScopedEnvironment(const char* name, std::optional<std::string> value);
  ~ScopedEnvironment();
  ScopedEnvironment(const ScopedEnvironment&) = delete;
  ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

 private:
  const char* name_;
  std::optional<std::string> old_;
};

void WriteFile(const std::string& path, const std::string& bytes);
std::string ReadFile(const std::string& path);

struct RunResult {
  int exitStatus = -1;
  std::string output;  // standard output
  std::string errors;  // standard error
  int signal = 0;      // the signal that ended the process; 0 when it exited
};

// The quarlin binary started with `args` (no shell) in `workingDir`, standard input empty,
// standard output and error captured. The destructor kills a process not waited for.
class QuarlinProcess {
 public:
  explicit QuarlinProcess(const std::vector<std::string>& args, const std::string& workingDir = {},
                          const std::vector<std::string>& extraEnvironment = {});
  ~QuarlinProcess();
  QuarlinProcess(const QuarlinProcess&) = delete;
  QuarlinProcess& operator=(const QuarlinProcess&) = delete;
  pid_t pid() const { return pid_; }
  RunResult Wait();

 private:
  std::unique_ptr<TempDir> capture_;
  pid_t pid_ = 0;
};

// Runs the quarlin binary to its end with `args` (no shell) in `workingDir`, standard input empty.
RunResult RunQuarlin(const std::vector<std::string>& args, const std::string& workingDir = {},
                     const std::vector<std::string>& extraEnvironment = {});

// Runs a program (found on PATH when the name has no "/") the same way, with no shell between.
RunResult RunProgram(const std::vector<std::string>& command, const std::string& workingDir = {},
                     const std::vector<std::string>& extraEnvironment = {});

// Splits output into lines at "\n" (the console ends lines with a line feed only).
std::vector<std::string> Lines(const std::string& output);

}  // namespace quarlin::test
