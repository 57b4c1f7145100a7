#include "platform/atomic_file.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <string_view>
#include <system_error>

#include "platform/signal_cleanup.h"

namespace quarlin::platform {

namespace {

// ".quarlin-" + 6 random characters + ".tmp": 19 bytes, whatever the target is called.
constexpr std::string_view kTempPrefix = ".quarlin-";
constexpr std::string_view kTempSuffix = ".tmp";
constexpr int kRandomCharacters = 6;
constexpr int kNameAttempts = 100;

std::string RandomTempName() {
  static constexpr std::string_view kAlphabet =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  unsigned char random[kRandomCharacters] = {};
  if (::getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random)) {
    // No entropy to be had: fall back on a per-process counter; O_EXCL still keeps names apart.
    static std::atomic<unsigned> counter{0};
    const unsigned seed = static_cast<unsigned>(::getpid()) * 2654435761u + ++counter;
    for (int i = 0; i < kRandomCharacters; ++i)
      random[i] = static_cast<unsigned char>(seed >> i * 5);
  }
  char name[kTempPrefix.size() + kRandomCharacters + kTempSuffix.size() + 1] = {};
  kTempPrefix.copy(name, kTempPrefix.size());
  for (int i = 0; i < kRandomCharacters; ++i) {
    name[kTempPrefix.size() + static_cast<std::size_t>(i)] =
        kAlphabet[random[i] % kAlphabet.size()];
  }
  kTempSuffix.copy(name + kTempPrefix.size() + kRandomCharacters, kTempSuffix.size());
  return name;
}

// The folder part of a path: "." for a bare name.
std::string FolderPart(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return std::string(1, '.');
  return path.substr(0, slash == 0 ? 1 : slash);
}

// The file name after the last "/".
std::string NamePart(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A folder descriptor that can be synced where the folder may be read; a path-only one where
// it may only be searched and written, which is all creating and renaming need.
int OpenFolder(const std::string& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0 || errno != EACCES) return fd;
  return ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
}

// File systems without O_TMPFILE answer with one of these; every other error is a real one.
bool UnnamedUnsupported(int error) {
  return error == EOPNOTSUPP || error == EISDIR || error == EINVAL;
}

// An unnamed file is given its name through /proc/self/fd; without /proc only a privileged
// process could name it, and a finished page that cannot be named would be lost.
bool CanNameUnnamedFiles() {
  static const bool available = ::access("/proc/self/fd", X_OK) == 0;
  return available;
}

// Gives the unnamed file `fd` the name `name` in `folderFd`.
int LinkUnnamed(int fd, int folderFd, const std::string& name) {
  char procPath[64];
  std::snprintf(procPath, sizeof procPath, "/proc/self/fd/%d", fd);
  if (::linkat(AT_FDCWD, procPath, folderFd, name.c_str(), AT_SYMLINK_FOLLOW) == 0) return 0;
  if (errno != ENOENT) return errno;
  // Without /proc: the same through the descriptor, which needs more privilege.
  if (::linkat(fd, "", folderFd, name.c_str(), AT_EMPTY_PATH) == 0) return 0;
  return errno;
}

}  // namespace

AtomicFile::AtomicFile(const std::string& target, const Options& options)
    : target_(target),
      folder_(FolderPart(target)),
      targetName_(NamePart(target)),
      options_(options) {
  if (targetName_.empty() || targetName_ == "." || targetName_ == "..") {
    Fail(AtomicStep::kCreate, EISDIR);
    return;
  }
  folderFd_ = OpenFolder(folder_);
  if (folderFd_ < 0) {
    Fail(AtomicStep::kCreate, errno);
    return;
  }
  if (options_.allowUnnamed && CanNameUnnamedFiles()) {
    fd_ = ::openat(folderFd_, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, options_.mode);
    if (fd_ >= 0) {
      unnamed_ = true;
    } else if (!UnnamedUnsupported(errno)) {
      Fail(AtomicStep::kCreate, errno);
      return;
    }
  }
  if (!unnamed_ && !CreateNamed()) return;
  // The mode asked for, whatever the umask took away at creation.
  if (::fchmod(fd_, options_.mode) != 0) Fail(AtomicStep::kCreate, errno);
}

AtomicFile::~AtomicFile() { Discard(); }

bool AtomicFile::Fail(AtomicStep step, int error) {
  if (failedStep_ == AtomicStep::kNone) {
    failedStep_ = step;
    error_ = error;
  }
  return false;
}

// Names are listed for the signal clean-up before the file exists (see signal_cleanup.h).
bool AtomicFile::CreateNamed() {
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    const std::string name = RandomTempName();
    slot_ = ListTemporaryFile(folderFd_, name.c_str());
    fd_ = ::openat(folderFd_, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd_ >= 0) {
      tempName_ = name;
      if (TerminationStarted()) {
        Discard();
        return Fail(AtomicStep::kCreate, EINTR);
      }
      return true;
    }
    const int error = errno;
    UnlistTemporaryFile(slot_);
    slot_ = -1;
    if (error != EEXIST) return Fail(AtomicStep::kCreate, error);
  }
  return Fail(AtomicStep::kCreate, EEXIST);
}

bool AtomicFile::Write(std::string_view bytes) {
  if (!ok()) return false;
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Fail(AtomicStep::kWrite, errno);
    if (n == 0) return Fail(AtomicStep::kWrite, ENOSPC);
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

bool AtomicFile::Commit() {
  if (!ok()) return false;
  if (options_.sync && ::fsync(fd_) != 0) return Fail(AtomicStep::kSync, errno);
  if (unnamed_) {
    int error = EEXIST;
    for (int attempt = 0; attempt < kNameAttempts && error == EEXIST; ++attempt) {
      const std::string name = RandomTempName();
      slot_ = ListTemporaryFile(folderFd_, name.c_str());
      error = LinkUnnamed(fd_, folderFd_, name);
      if (error == 0) {
        tempName_ = name;
      } else {
        UnlistTemporaryFile(slot_);
        slot_ = -1;
      }
    }
    if (error != 0) return Fail(AtomicStep::kName, error);
    if (TerminationStarted()) return Fail(AtomicStep::kName, EINTR);
  }
  // Closing reports what a network file system could not store.
  const int closed = ::close(fd_);
  fd_ = -1;
  if (closed != 0 && errno != EINTR) return Fail(AtomicStep::kWrite, errno);
  if (::renameat(folderFd_, tempName_.c_str(), folderFd_, targetName_.c_str()) != 0) {
    return Fail(AtomicStep::kReplace, errno);
  }
  tempName_.clear();
  if (options_.sync) ::fsync(folderFd_);  // a folder opened path-only cannot be synced
  Discard();
  return true;
}

std::string AtomicFile::reason() const { return std::generic_category().message(error_); }

void AtomicFile::Discard() noexcept {
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
  if (!tempName_.empty()) {
    ::unlinkat(folderFd_, tempName_.c_str(), 0);
    tempName_.clear();
  }
  bool folderFree = true;
  if (slot_ >= 0) {
    folderFree = UnlistTemporaryFile(slot_);
    slot_ = -1;
  }
  // While the signal handler removes a claimed name it needs the folder descriptor as it is.
  if (folderFd_ >= 0 && folderFree) ::close(folderFd_);
  folderFd_ = -1;
}

}  // namespace quarlin::platform
