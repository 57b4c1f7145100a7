#include "platform/signal_cleanup.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cstring>
#include <mutex>

namespace quarlin::platform {

namespace {

// A slot moves free -> filling -> listed -> free on the writing thread; the handler moves
// listed -> claimed and never gives a claimed slot back, so the name it reads cannot change.
enum SlotState : int { kFree, kFilling, kListed, kClaimed };

struct Slot {
  std::atomic<int> state{kFree};
  int folderFd = -1;
  char name[kCleanupNameCapacity] = {};
};

static_assert(std::atomic<int>::is_always_lock_free, "the signal handler needs lock-free atomics");
static_assert(std::atomic<bool>::is_always_lock_free, "the signal handler needs lock-free atomics");

std::array<Slot, kCleanupSlots> g_slots;
std::atomic<bool> g_terminating{false};

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};

extern "C" void RemoveListedFiles(int signalNumber) {
  g_terminating.store(true);
  for (Slot& slot : g_slots) {
    int expected = kListed;
    if (slot.state.compare_exchange_strong(expected, kClaimed)) {
      ::unlinkat(slot.folderFd, slot.name, 0);
    }
  }
  ::_exit(128 + signalNumber);
}

}  // namespace

int ListTemporaryFile(int folderFd, const char* name) noexcept {
  const std::size_t length = std::strlen(name);
  if (length >= static_cast<std::size_t>(kCleanupNameCapacity)) return -1;
  for (int i = 0; i < kCleanupSlots; ++i) {
    Slot& slot = g_slots[static_cast<std::size_t>(i)];
    int expected = kFree;
    if (!slot.state.compare_exchange_strong(expected, kFilling)) continue;
    slot.folderFd = folderFd;
    std::memcpy(slot.name, name, length + 1);
    slot.state.store(kListed);
    return i;
  }
  return -1;
}

bool UnlistTemporaryFile(int slot) noexcept {
  if (slot < 0 || slot >= kCleanupSlots) return true;
  int expected = kListed;
  return g_slots[static_cast<std::size_t>(slot)].state.compare_exchange_strong(expected, kFree);
}

bool TerminationStarted() noexcept { return g_terminating.load(); }

void InstallSignalCleanup() {
  static std::once_flag once;
  std::call_once(once, [] {
    for (const int signalNumber : kSignals) {
      struct sigaction current {};
      if (::sigaction(signalNumber, nullptr, &current) != 0) continue;
      if (current.sa_handler == SIG_IGN) continue;
      struct sigaction action {};
      action.sa_handler = RemoveListedFiles;
      // One clean-up at a time on this thread: a second signal waits for the first to end.
      sigfillset(&action.sa_mask);
      action.sa_flags = SA_RESTART;
      ::sigaction(signalNumber, &action, nullptr);
    }
  });
}

}  // namespace quarlin::platform
