#pragma once
// Work on a page's rows shared between the page's own thread and helper threads borrowed from
// the run's free slots. Colour transforms of whole pages use it: lcms2 is the slowest part of
// such a page, and its rows do not depend on each other. Outside a run with free slots there
// are no helpers and the calling thread does every row, as before.

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/page_budget.h"

namespace quarlin::engine {

class RowTeam {
 public:
  // Work of fewer rows than this is done by the calling thread alone: waking the helpers would
  // cost more than it saves.
  static constexpr std::uint64_t kMinPixelsToShare = 32768;

  // Borrows up to `maxHelpers` slots and starts a thread for each; they wait for ForRows.
  explicit RowTeam(unsigned maxHelpers);
  ~RowTeam();
  RowTeam(const RowTeam&) = delete;
  RowTeam& operator=(const RowTeam&) = delete;

  unsigned Helpers() const noexcept { return static_cast<unsigned>(threads_.size()); }

  // What ForRows calls: part number (0 on the calling thread, below Helpers() + 1), first row
  // and the row after the last.
  using Work = std::function<void(unsigned, std::uint32_t, std::uint32_t)>;

  // Calls work(part, first, end) for contiguous parts covering rows [0, rows), each row once:
  // part 0 on the calling thread, one on each helper, when rows of `pixelsPerRow` make enough
  // work to share; returns when every part is done. `work` must not throw.
  void ForRows(std::uint32_t rows, std::uint64_t pixelsPerRow, const Work& work);

 private:
  void Help(unsigned part);
  void RunPart(unsigned part);

  BorrowedSlots slots_;
  std::vector<std::thread> threads_;
  std::mutex mutex_;
  std::condition_variable changed_;
  const Work* work_ = nullptr;
  std::uint32_t rows_ = 0;
  unsigned parts_ = 1;
  std::uint64_t round_ = 0;  // counts the ForRows calls the helpers have been woken for
  unsigned running_ = 0;     // helper parts of this round not yet done
  bool stopping_ = false;
};

}  // namespace quarlin::engine
