/*
 * Checks the lock that keeps a second instance of the program from running. The lock is a file
 * held with flock() in the folder named by XDG_RUNTIME_DIR or, if that folder is unsuitable, in a
 * private folder below TMPDIR. The tests point both variables at temporary folders and use a
 * second opening of the same file to play the other instance. The lock is state of the whole
 * process, so the fixture releases it before and after each test.
 */
#include "platform/instance_lock.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "support/test_support.h"

namespace quarlin::platform {
namespace {

using test::ScopedEnvironment;
using test::TempDir;

// Whether another open file description could take the lock now (flock locks conflict even
// inside one process when the files were opened separately).
bool CouldLock(const std::string& path) {
  // Opens without O_CREAT, so a lock file that does not exist gives false as well. Closing the
  // descriptor gives up the probe's own lock.
  const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) return false;
  const bool locked = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
  ::close(fd);
  return locked;
}

class InstanceLockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ReleaseInstanceLock();
    // The runtime folder is accepted only if others cannot write into it, so the mode is set
    // explicitly.
    ASSERT_EQ(::chmod(runtime_.path().c_str(), 0700), 0);
  }
  void TearDown() override { ReleaseInstanceLock(); }

  TempDir runtime_;
  TempDir temp_;
};

TEST_F(InstanceLockTest, LockFileInTheRuntimeFolderIsHeldUntilReleased) {
  const ScopedEnvironment env("XDG_RUNTIME_DIR", runtime_.path().string() + "/");
  const std::string path = InstanceLockPath("Quarlin 3.2");
  // The variable above ends in a slash and the path still has a single one before the file name.
  EXPECT_EQ(path, runtime_.path().string() + "/Quarlin 3.2.lock");

  ASSERT_EQ(AcquireInstanceLock("Quarlin 3.2"), InstanceLockResult::kAcquired);
  EXPECT_FALSE(CouldLock(path));
  struct stat info {};
  ASSERT_EQ(::stat(path.c_str(), &info), 0);
  // Neither the group nor others have any right to the lock file.
  EXPECT_EQ(info.st_mode & 077, 0u);
  // Asking again while holding it is no conflict with oneself.
  EXPECT_EQ(AcquireInstanceLock("Quarlin 3.2"), InstanceLockResult::kAcquired);

  ReleaseInstanceLock();
  EXPECT_TRUE(CouldLock(path));
}

TEST_F(InstanceLockTest, LockHeldByAnotherOpenerIsReported) {
  const ScopedEnvironment env("XDG_RUNTIME_DIR", runtime_.path().string());
  const std::string path = InstanceLockPath("Quarlin 3.2");
  const int other = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(other, 0);
  ASSERT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0);
  // The lock belongs to the open file, not to the process, so `other` counts as a stranger
  // although this same test opened it.
  EXPECT_EQ(AcquireInstanceLock("Quarlin 3.2"), InstanceLockResult::kHeldElsewhere);
  // Another version has its own lock.
  EXPECT_EQ(AcquireInstanceLock("Quarlin 3.3"), InstanceLockResult::kAcquired);
  ::close(other);
}

TEST_F(InstanceLockTest, LinkAtTheLockPathIsNotFollowed) {
  const ScopedEnvironment env("XDG_RUNTIME_DIR", runtime_.path().string());
  const std::string target = temp_ / "victim";
  test::WriteFile(target, "keep");
  ASSERT_EQ(::symlink(target.c_str(), (runtime_ / "Quarlin 3.2.lock").c_str()), 0);
  EXPECT_EQ(AcquireInstanceLock("Quarlin 3.2"), InstanceLockResult::kUnavailable);
  // The link must not only be refused: the file it points to must also keep its contents.
  EXPECT_EQ(test::ReadFile(target), "keep");
}

TEST_F(InstanceLockTest, WithoutARuntimeFolderAPrivateTempFolderIsMade) {
  const ScopedEnvironment tmp("TMPDIR", temp_.path().string());
  const std::string expected = temp_.path().string() + "/quarlin-" + std::to_string(::geteuid());
  // Three unsuitable values: not set at all, a relative path, and an absolute path that does not
  // exist. The first pass creates the fallback folder and the other two find it there.
  for (const std::optional<std::string>& runtime :
       {std::optional<std::string>(), std::optional<std::string>("relative/dir"),
        std::optional<std::string>(temp_ / "missing")}) {
    const ScopedEnvironment env("XDG_RUNTIME_DIR", runtime);
    EXPECT_EQ(InstanceLockFolder(), expected);
  }
  struct stat info {};
  // lstat() looks at the entry itself, so a link to a folder would not pass as one.
  ASSERT_EQ(::lstat(expected.c_str(), &info), 0);
  EXPECT_TRUE(S_ISDIR(info.st_mode));
  EXPECT_EQ(info.st_mode & 0777, 0700u);

  // A runtime folder others can write into is not trusted either.
  ASSERT_EQ(::chmod(runtime_.path().c_str(), 0777), 0);
  const ScopedEnvironment env("XDG_RUNTIME_DIR", runtime_.path().string());
  EXPECT_EQ(InstanceLockFolder(), expected);
  ASSERT_EQ(AcquireInstanceLock("Quarlin 3.2"), InstanceLockResult::kAcquired);
  EXPECT_FALSE(CouldLock(expected + "/Quarlin 3.2.lock"));
}

TEST_F(InstanceLockTest, UnsafeFallbackFolderIsRefused) {
  const ScopedEnvironment tmp("TMPDIR", temp_.path().string());
  const ScopedEnvironment env("XDG_RUNTIME_DIR", std::nullopt);
  const std::string fallback = temp_.path().string() + "/quarlin-" + std::to_string(::geteuid());

  ASSERT_EQ(::mkdir(fallback.c_str(), 0700), 0);
  // mkdir() applies the umask to its mode but chmod() does not, so the folder is certain to be
  // writable by others.
  ASSERT_EQ(::chmod(fallback.c_str(), 0777), 0);
  EXPECT_EQ(InstanceLockFolder(), "");
  EXPECT_EQ(AcquireInstanceLock("Quarlin 3.2"), InstanceLockResult::kUnavailable);

  // rmdir() works only on an empty folder, so its success also shows that no lock file was made in
  // the refused folder.
  ASSERT_EQ(::rmdir(fallback.c_str()), 0);
  // The link leads to a folder with mode 0700 that would be accepted by itself, so the refusal is
  // due to the link.
  ASSERT_EQ(::symlink(runtime_.path().c_str(), fallback.c_str()), 0);  // planted link
  EXPECT_EQ(InstanceLockFolder(), "");
}

}  // namespace
}  // namespace quarlin::platform
