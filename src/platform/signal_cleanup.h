#pragma once
// Temporary files that must not outlive an interrupted run. A fixed number of slots, each
// holding a folder descriptor and a short file name, claimed and released with atomic
// operations only, so a signal handler can read them while other threads keep writing.

namespace quarlin::platform {

// Room for the temporary names of this many files being written at once; a file beyond them
// is still written, only not removed on a signal.
inline constexpr int kCleanupSlots = 4096;  // as many as the most pages --jobs runs at once
// The longest name a slot holds, with its terminating zero.
inline constexpr int kCleanupNameCapacity = 32;

// Lists `name` in the folder `folderFd` for removal on a signal. Returns the slot, or -1 when
// every slot is taken or the name does not fit. List a name before the file is created: then
// no moment exists in which the file is there but not listed.
int ListTemporaryFile(int folderFd, const char* name) noexcept;
// Takes the name off the list. False when the signal handler has already claimed it (the
// process is ending): then the folder descriptor must stay open.
bool UnlistTemporaryFile(int slot) noexcept;
// True once a terminating signal has arrived. A file created after it was listed is checked
// against this, since the handler may have passed its slot before the file existed.
bool TerminationStarted() noexcept;

// On SIGINT, SIGTERM and SIGHUP: removes every listed file, then ends the process with
// 128 + the signal number. A signal that is ignored when this is called (a run under nohup)
// stays ignored. Calling it again changes nothing.
void InstallSignalCleanup();

}  // namespace quarlin::platform
