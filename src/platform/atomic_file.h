#pragma once
// Writing a file so that readers see either the old file or the whole new one, never a part.
//
// The bytes go into a file in the target's own folder (a rename cannot cross file systems)
// that has no name while it is written, where the file system allows it (O_TMPFILE): a
// process killed in the middle, even by SIGKILL or a power cut, leaves nothing behind. Where
// it does not, the file is named ".quarlin-XXXXXX.tmp", a name whose length does not depend
// on the target's, so a target name of 255 bytes still works. Commit() gives the finished
// file a temporary name and renames it over the target; an AtomicFile destroyed without a
// successful Commit() leaves the target as it was and removes what it wrote.
//
// While a temporary name exists it is listed for the signal clean-up (signal_cleanup.h), so an
// interrupted run leaves no hidden file behind; finished targets stay.

#include <sys/types.h>

#include <string>
#include <string_view>

namespace quarlin::platform {

// Which step of an atomic write failed.
enum class AtomicStep { kNone, kCreate, kWrite, kSync, kName, kReplace };

class AtomicFile {
 public:
  struct Options {
    mode_t mode = 0600;  // the finished file's permissions, exactly (the umask does not apply)
    bool sync = false;   // flush the file and its folder to the disk before and after renaming
    bool allowUnnamed = true;  // false: always use a named temporary file
  };

  AtomicFile(const std::string& target, const Options& options);
  ~AtomicFile();
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;

  // True while the temporary file is open and no step has failed.
  bool ok() const noexcept { return fd_ >= 0 && failedStep_ == AtomicStep::kNone; }
  // The descriptor to write (read and write access), -1 when creation failed.
  int fd() const noexcept { return fd_; }
  // True when the data is being written into a file without a name.
  bool unnamed() const noexcept { return unnamed_; }

  // Writes all of `bytes` at the current position.
  bool Write(std::string_view bytes);
  // Puts the finished file in place of the target. After a failure the target is unchanged.
  bool Commit();

  // The failed step and the operating system's error number; kNone and 0 while all is well.
  AtomicStep failedStep() const noexcept { return failedStep_; }
  int error() const noexcept { return error_; }
  // The operating system's reason for the failure, as strerror words it.
  std::string reason() const;
  const std::string& target() const noexcept { return target_; }
  // The target's folder, as used for the temporary file ("." for a bare name).
  const std::string& folder() const noexcept { return folder_; }

 private:
  bool Fail(AtomicStep step, int error);
  bool CreateNamed();
  void Discard() noexcept;

  std::string target_;
  std::string folder_;
  std::string targetName_;
  Options options_;
  int folderFd_ = -1;
  int fd_ = -1;
  bool unnamed_ = false;
  int slot_ = -1;         // the registry slot listing the temporary name, or -1
  std::string tempName_;  // the temporary file's name in the folder; "" while it has none
  AtomicStep failedStep_ = AtomicStep::kNone;
  int error_ = 0;
};

}  // namespace quarlin::platform
