/*
 * Splits a range of rows among long-lived threads and the caller, one round at a time. ForRows
 * publishes the work and raises the round number under the mutex, runs part 0 itself and waits
 * until the count of running helpers reaches zero. Calls of ForRows must not overlap, as they
 * share one set of fields.
 */
#include "engine/row_team.h"

#include <algorithm>
#include <system_error>

namespace quarlin::engine {

RowTeam::RowTeam(unsigned maxHelpers) : slots_(maxHelpers) {
  for (unsigned i = 0; i < slots_.Count(); ++i) {
    try {
      threads_.emplace_back(&RowTeam::Help, this, i + 1);
    } catch (const std::system_error&) {
      break;  // fewer helpers; the calling thread takes the rest
    }
  }
}

RowTeam::~RowTeam() {
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  for (std::thread& thread : threads_) thread.join();
}

void RowTeam::RunPart(unsigned part) {
  // Parts as equal as whole rows allow; the first ones take one row more.
  const std::uint32_t base = rows_ / parts_, extra = rows_ % parts_;
  // With 10 rows and 4 parts, base is 2 and extra is 2, giving [0,3), [3,6), [6,8) and [8,10).
  const std::uint32_t first = part * base + std::min<std::uint32_t>(part, extra);
  const std::uint32_t end = first + base + (part < extra ? 1 : 0);
  if (first < end) (*work_)(part, first, end);
}

void RowTeam::Help(unsigned part) {
  std::uint64_t seen = 0;
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [&] { return stopping_ || round_ != seen; });
    if (stopping_) return;
    seen = round_;
    lock.unlock();
    RunPart(part);
    lock.lock();
    if (--running_ == 0) changed_.notify_all();
  }
}

void RowTeam::ForRows(std::uint32_t rows, std::uint64_t pixelsPerRow, const Work& work) {
  if (threads_.empty() || std::uint64_t{rows} * pixelsPerRow < kMinPixelsToShare || rows < 2) {
    if (rows > 0) work(0, 0, rows);
    return;
  }
  {
    const std::lock_guard lock(mutex_);
    // RunPart reads these fields without the lock; that works because they stay unchanged until
    // running_ is back at zero.
    work_ = &work;
    rows_ = rows;
    parts_ = Helpers() + 1;
    running_ = Helpers();
    ++round_;
  }
  changed_.notify_all();
  RunPart(0);
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return running_ == 0; });
  work_ = nullptr;
}

}  // namespace quarlin::engine
