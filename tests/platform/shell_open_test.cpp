/*
 * Checks that a target given to the desktop opener reaches it as exactly one argument, untouched
 * by a shell, and that programs are started with the argument vector they were given. A fake
 * opener placed first on PATH writes down what it receives, and the tests read that record back.
 * The opener runs as a separate process, so reading the record means waiting for it.
 */
#include "platform/shell_open.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "support/test_support.h"

namespace quarlin::platform {
namespace {

using test::ReadFile;
using test::TempDir;
using test::WriteFile;

// A stand-in xdg-open on PATH that records each argument on its own line.
class FakeOpener {
 public:
  FakeOpener() : savedPath_(std::getenv("PATH") ? std::getenv("PATH") : "") {
    const std::string script = dir_ / "xdg-open";
    // The script writes to args.tmp and renames it at the end, so a file named args is complete as
    // soon as it exists.
    WriteFile(script, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"" +
                          (dir_ / "args.tmp") + "\"\nmv \"" + (dir_ / "args.tmp") + "\" \"" +
                          (dir_ / "args") + "\"\n");
    ::chmod(script.c_str(), 0700);
    ::setenv("PATH", (dir_.path().string() + ":" + savedPath_).c_str(), 1);
  }
  ~FakeOpener() { ::setenv("PATH", savedPath_.c_str(), 1); }
  FakeOpener(const FakeOpener&) = delete;
  FakeOpener& operator=(const FakeOpener&) = delete;

  // The recorded arguments once the opener has finished; "" if it never ran.
  std::string Arguments() const {
    const std::string path = dir_ / "args";
    // Polls for up to 600 × 50 ms = 30 seconds, which leaves room for a slow machine yet ends if
    // the opener never runs.
    for (int i = 0; i < 600 && !std::filesystem::exists(path); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return std::filesystem::exists(path) ? ReadFile(path) : std::string();
  }
  const TempDir& dir() const { return dir_; }

 private:
  TempDir dir_;
  std::string savedPath_;
};

TEST(ShellOpenTest, TargetIsOneArgumentAndNeverShellText) {
  FakeOpener opener;
  const std::string marker = opener.dir() / "pwned";
  // Holds a blank, an ampersand, a command substitution and backquotes. Had a shell parsed it,
  // touch would have created the marker file.
  const std::string target = "https://example.org/a b?x=1&y=$(touch " + marker + ");`id`";
  ASSERT_TRUE(ShellOpen(target));
  EXPECT_EQ(opener.Arguments(), target + "\n");
  EXPECT_FALSE(std::filesystem::exists(marker));
}

TEST(ShellOpenTest, LeadingHyphenCannotBecomeAnOption) {
  FakeOpener opener;
  ASSERT_TRUE(ShellOpen("--help"));
  EXPECT_EQ(opener.Arguments(), "./--help\n");
}

TEST(ShellOpenTest, EmptyTargetOrMissingProgramFails) {
  EXPECT_FALSE(ShellOpen(""));
  EXPECT_FALSE(SpawnProgram({}).has_value());
  EXPECT_FALSE(SpawnProgram({"quarlin-no-such-program-anywhere"}).has_value());
}

TEST(ShellOpenTest, SpawnedProgramGetsItsArgumentVector) {
  TempDir dir;
  const std::string out = dir / "out";
  const auto pid =
      SpawnProgram({"sh", "-c", "printf '%s|%s' \"$0\" \"$1\" > \"$2\"", "a b", "c;d", out});
  ASSERT_TRUE(pid.has_value());
  int status = 0;
  ASSERT_EQ(::waitpid(*pid, &status, 0), *pid);
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(ReadFile(out), "a b|c;d");
}

}  // namespace
}  // namespace quarlin::platform
