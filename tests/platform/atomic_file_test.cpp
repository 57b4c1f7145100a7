/*
 * Checks that a file written through AtomicFile appears under its target name complete or not at
 * all. Data goes into a temporary file first, Commit() puts it in the target's place, and an
 * object destroyed without a commit leaves nothing behind. The parameterised tests run once for
 * unnamed and once for named temporary files. The rest concerns the signal clean-up, whose table
 * of temporary files is shared by the whole process; child processes take the signals so that the
 * test program survives them.
 */
#include "platform/atomic_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "platform/signal_cleanup.h"
#include "support/test_support.h"

namespace quarlin::platform {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> Names(const fs::path& folder) {
  std::vector<std::string> names;
  // On POSIX a path converts to std::string by itself, so the file name can be pushed directly.
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

bool SupportsUnnamedFiles(const fs::path& folder) {
  // Not every file system knows O_TMPFILE, so the folder is probed by opening such a file. It has
  // no name and vanishes when it is closed.
  const int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

// Both ways of writing: into an unnamed file where the folder allows it, and named throughout.
class AtomicFileTest : public ::testing::TestWithParam<bool> {
 protected:
  // The last field asks for the unnamed way; the test parameter supplies it.
  AtomicFile::Options Options(mode_t mode = 0600) const { return {mode, false, GetParam()}; }
  test::TempDir dir_;
};

INSTANTIATE_TEST_SUITE_P(Ways, AtomicFileTest, ::testing::Bool(),
                         [](const auto& param) { return param.param ? "Unnamed" : "Named"; });

TEST_P(AtomicFileTest, CommitReplacesTheTargetWithTheWholeNewFile) {
  const std::string target = dir_ / "page.jpg";
  test::WriteFile(target, "old");
  {
    AtomicFile file(target, Options(0640));
    ASSERT_TRUE(file.ok()) << file.reason();
    // Asking for an unnamed file is a wish: where the folder cannot hold one, the named way is
    // used instead.
    EXPECT_EQ(file.unnamed(), GetParam() && SupportsUnnamedFiles(dir_.path()));
    ASSERT_TRUE(file.Write("new bytes"));
    // Until the commit the target keeps its old contents; a named file is hidden and its name
    // is short whatever the target is called.
    EXPECT_EQ(test::ReadFile(target), "old");
    const std::vector<std::string> during = Names(dir_.path());
    if (file.unnamed()) {
      EXPECT_EQ(during, std::vector<std::string>{"page.jpg"});
    } else {
      ASSERT_EQ(during.size(), 2U);
      // The temporary name comes first in the sorted list because '.' sorts before 'p'.
      EXPECT_TRUE(std::regex_match(during[0], std::regex(R"(\.quarlin-[A-Za-z0-9]{6}\.tmp)")))
          << during[0];
    }
    ASSERT_TRUE(file.Commit()) << file.reason();
    EXPECT_EQ(file.failedStep(), AtomicStep::kNone);
  }
  EXPECT_EQ(test::ReadFile(target), "new bytes");
  EXPECT_EQ(Names(dir_.path()), std::vector<std::string>{"page.jpg"});
  struct stat info {};
  ASSERT_EQ(::stat(target.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0640U);
}

TEST_P(AtomicFileTest, TheModeIsExactWhateverTheUmask) {
  // Under this umask a plain open() with 0664 would give 0600. The umask belongs to the whole
  // process, so the block below uses EXPECT, which does not return, and the old value is put back
  // even after a failure.
  const mode_t saved = ::umask(077);
  {
    AtomicFile file(dir_ / "shared.jpg", Options(0664));
    EXPECT_TRUE(file.Write("x") && file.Commit()) << file.reason();
  }
  ::umask(saved);
  struct stat info {};
  ASSERT_EQ(::stat((dir_ / "shared.jpg").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0664U);
}

TEST_P(AtomicFileTest, WithoutCommitNothingIsLeftAndTheTargetIsUntouched) {
  const std::string target = dir_ / "config.ini";
  test::WriteFile(target, "old");
  {
    AtomicFile file(target, Options());
    ASSERT_TRUE(file.Write("half a file"));
  }
  EXPECT_EQ(test::ReadFile(target), "old");
  EXPECT_EQ(Names(dir_.path()), std::vector<std::string>{"config.ini"});
}

TEST_P(AtomicFileTest, NameLengthsUpToTheFileSystemLimitWork) {
  struct Case {
    std::size_t length;
    bool saved;
  };
  // The usual limit is 255 bytes a name. The temporary name has 19 characters whatever the target
  // is called; one made by adding more than 7 characters to the target's name would already fail
  // at 248. At 256 creating and writing still work, and the error comes only with the commit.
  for (const Case c : {Case{248, true}, Case{255, true}, Case{256, false}}) {
    const std::string name = std::string(c.length - 4, 'n') + ".jpg";
    AtomicFile file(dir_ / name, Options());
    ASSERT_TRUE(file.ok()) << c.length << ": " << file.reason();
    ASSERT_TRUE(file.Write("x"));
    EXPECT_EQ(file.Commit(), c.saved) << c.length;
    if (!c.saved) {
      EXPECT_EQ(file.failedStep(), AtomicStep::kReplace);
      EXPECT_EQ(file.error(), ENAMETOOLONG);
      EXPECT_EQ(file.reason(), "File name too long");
    }
  }
  // Each AtomicFile ended with its pass of the loop, so the one whose commit failed has removed
  // its temporary file too. The two names left are those of 248 and 255 characters.
  for (const std::string& name : Names(dir_.path())) EXPECT_NE(name[0], '.') << name;
  EXPECT_EQ(Names(dir_.path()).size(), 2U);
}

TEST_P(AtomicFileTest, CreationFailuresGiveTheSystemsReason) {
  AtomicFile missing(dir_ / "no/such/folder/a.jpg", Options());
  EXPECT_FALSE(missing.ok());
  EXPECT_EQ(missing.failedStep(), AtomicStep::kCreate);
  EXPECT_EQ(missing.reason(), "No such file or directory");
  // After a failed creation the object can still be called: writing and committing simply return
  // false.
  EXPECT_FALSE(missing.Write("x"));
  EXPECT_FALSE(missing.Commit());

  // Permission bits do not hold root back, so the locked folder below would not produce an error.
  if (::geteuid() == 0) GTEST_SKIP() << "root writes in read-only folders";
  fs::create_directory(dir_.path() / "locked");
  fs::permissions(dir_.path() / "locked", fs::perms::owner_read | fs::perms::owner_exec);
  AtomicFile locked(dir_ / "locked/a.jpg", Options());
  EXPECT_FALSE(locked.ok());
  EXPECT_EQ(locked.failedStep(), AtomicStep::kCreate);
  EXPECT_EQ(locked.error(), EACCES);
  fs::permissions(dir_.path() / "locked", fs::perms::owner_all);
  EXPECT_TRUE(fs::is_empty(dir_.path() / "locked"));
}

// A child process writes two files without finishing them and one it finishes, then takes a
// signal: the clean-up removes what was not finished and ends with 128 + the signal.
TEST_P(AtomicFileTest, ATerminatingSignalRemovesUnfinishedFilesOnly) {
  for (const int signalNumber : {SIGINT, SIGTERM, SIGHUP}) {
    // A new folder for each signal, since done.jpg stays behind. The child leaves by _exit(),
    // which runs no destructors, so only the parent deletes the folder.
    test::TempDir folder;
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::signal(signalNumber, SIG_DFL);
      // Comes after the reset to SIG_DFL, because a hangup that is ignored at this point stays
      // ignored, and a test runner may have passed on such a setting.
      InstallSignalCleanup();
      {
        AtomicFile done(folder / "done.jpg", Options());
        if (!done.Write("finished") || !done.Commit()) ::_exit(90);
      }
      AtomicFile first(folder / "first.jpg", Options());
      AtomicFile second(folder / "second.jpg", Options());
      if (!first.Write("part") || !second.Write("part")) ::_exit(91);
      ::kill(::getpid(), signalNumber);
      ::_exit(92);  // not reached: the handler ends the process
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // A process killed by the signal itself would not count as exited. The handler must therefore
    // end it with a normal exit, such as 128 + 2 = 130 for SIGINT.
    ASSERT_TRUE(WIFEXITED(status)) << "signal " << signalNumber;
    EXPECT_EQ(WEXITSTATUS(status), 128 + signalNumber);
    EXPECT_EQ(Names(folder.path()), std::vector<std::string>{"done.jpg"}) << signalNumber;
  }
}

// A program started to outlive its terminal, as nohup does it, inherits SIGHUP as ignored. The
// exit code 7 shows that the child went on past the signal.
TEST(SignalCleanupTest, AnIgnoredHangupStaysIgnored) {
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::signal(SIGHUP, SIG_IGN);
    InstallSignalCleanup();
    ::kill(::getpid(), SIGHUP);
    ::_exit(7);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 7);
}

TEST(SignalCleanupTest, SlotsAreReusedAndBounded) {
  std::vector<int> slots;
  // Filling the table to the last slot works only if it is empty at the start, so no AtomicFile
  // may be alive here.
  for (int i = 0; i < kCleanupSlots; ++i) {
    const int slot = ListTemporaryFile(-1, ".quarlin-test.tmp");
    ASSERT_GE(slot, 0);
    slots.push_back(slot);
  }
  EXPECT_EQ(ListTemporaryFile(-1, ".quarlin-test.tmp"), -1);
  EXPECT_EQ(ListTemporaryFile(-1, std::string(kCleanupNameCapacity, 'x').c_str()), -1);
  ASSERT_TRUE(UnlistTemporaryFile(slots.back()));
  // The slot just released is the only free one, so it has to be handed out again. The list of
  // slots is then complete once more and can be released as a whole.
  EXPECT_EQ(ListTemporaryFile(-1, ".quarlin-test.tmp"), slots.back());
  for (const int slot : slots) EXPECT_TRUE(UnlistTemporaryFile(slot));
}

}  // namespace
}  // namespace quarlin::platform
