#pragma once
// The lock that keeps a second desktop window of the same version from starting. Only the
// desktop start takes it; console runs never do and are never blocked by it.

#include <string>
#include <string_view>

namespace quarlin::platform {

enum class InstanceLockResult {
  kAcquired,       // this process holds the lock until it ends (or releases it)
  kHeldElsewhere,  // another process of the same version holds it
  kUnavailable,    // no safe folder or file for the lock; nothing is held
};

// The folder the lock file lives in: $XDG_RUNTIME_DIR when it is a folder only the user can
// write, else "<temp folder>/quarlin-<uid>", created with mode 0700 and checked to be a real
// folder owned by the user and closed to others. "" when neither is usable.
std::string InstanceLockFolder();
// "<folder>/<title>.lock"; "/" in the title becomes "_". "" when there is no folder.
std::string InstanceLockPath(std::string_view versionedTitle);
// "<folder>/<title>.socket": where the window holding the lock listens for files opened by a
// second start. "" when there is no folder.
std::string InstanceSocketPath(std::string_view versionedTitle);

// Opens the lock file without following links and takes an exclusive, non-blocking flock.
// Taking a lock this process already holds succeeds again.
InstanceLockResult AcquireInstanceLock(std::string_view versionedTitle);
// Closes the lock file; the system also drops the lock when the process ends.
void ReleaseInstanceLock();

}  // namespace quarlin::platform
