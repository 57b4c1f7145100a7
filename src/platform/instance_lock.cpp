/*
 * Keeps a second process from taking the same title by holding an flock on a file in a folder only
 * this user can write. The lock and socket paths are built by one helper, so they share a folder
 * and differ only in extension. When no folder qualifies, an empty string travels up and acquiring
 * reports kUnavailable. The held descriptor lives in one process-wide variable, guarded by a
 * mutex, until release closes it.
 */
#include "platform/instance_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <mutex>

namespace quarlin::platform {

namespace {

std::mutex g_lockGuard;
int g_lockFd = -1;

// A folder fit to hold the lock: a real folder (not a link), owned by this user, that nobody
// else can write into (so nobody else can plant or replace the lock file).
bool IsPrivateFolder(const std::string& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) return false;
  // 022 is the group and other write bits: mode 0755 passes, 0775 does not.
  return S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() && (info.st_mode & 022) == 0;
}

std::string TempFolder() {
  const char* tmp = std::getenv("TMPDIR");
  if (tmp != nullptr && tmp[0] == '/') return tmp;
  return "/tmp";
}

std::string WithoutTrailingSlashes(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

}  // namespace

std::string InstanceLockFolder() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime != nullptr && runtime[0] == '/') {
    std::string folder = WithoutTrailingSlashes(runtime);
    if (IsPrivateFolder(folder)) return folder;
  }
  std::string folder =
      WithoutTrailingSlashes(TempFolder()) + "/quarlin-" + std::to_string(::geteuid());
  // mkdir does not follow a link planted at the path; an existing entry is checked instead.
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return {};
  if (!IsPrivateFolder(folder)) return {};
  return folder;
}

namespace {

std::string InstanceFile(std::string_view versionedTitle, std::string_view extension) {
  const std::string folder = InstanceLockFolder();
  if (folder.empty()) return {};
  std::string name(versionedTitle);
  for (char& c : name) {
    if (c == '/' || c == '\0') c = '_';
  }
  return folder + "/" + name + std::string(extension);
}

}  // namespace

std::string InstanceLockPath(std::string_view versionedTitle) {
  return InstanceFile(versionedTitle, ".lock");
}

std::string InstanceSocketPath(std::string_view versionedTitle) {
  return InstanceFile(versionedTitle, ".socket");
}

InstanceLockResult AcquireInstanceLock(std::string_view versionedTitle) {
  const std::lock_guard guard(g_lockGuard);
  // A second open would get its own file description, and its flock would clash with the one
  // already held here, giving kHeldElsewhere.
  if (g_lockFd >= 0) return InstanceLockResult::kAcquired;
  const std::string path = InstanceLockPath(versionedTitle);
  if (path.empty()) return InstanceLockResult::kUnavailable;
  // Close-on-exec keeps a started program from inheriting the descriptor and holding the lock
  // after this process ends.
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0600);
  if (fd < 0) return InstanceLockResult::kUnavailable;
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    return InstanceLockResult::kUnavailable;
  }
  int result = 0;
  do {
    result = ::flock(fd, LOCK_EX | LOCK_NB);
  } while (result != 0 && errno == EINTR);
  if (result != 0) {
    // errno is read before close, which may overwrite it.
    const bool held = errno == EWOULDBLOCK;
    ::close(fd);
    return held ? InstanceLockResult::kHeldElsewhere : InstanceLockResult::kUnavailable;
  }
  g_lockFd = fd;
  return InstanceLockResult::kAcquired;
}

void ReleaseInstanceLock() {
  const std::lock_guard guard(g_lockGuard);
  if (g_lockFd < 0) return;
  ::close(g_lockFd);
  // The file stays on disk, so its presence says nothing about whether the lock is held.
  g_lockFd = -1;
}

}  // namespace quarlin::platform
