#pragma once
// How many pages a run converts at once, and how much memory they may take together. Threads
// that convert files take a slot each; a file of several pages borrows the free slots for its
// other pages; every page takes its estimated memory from the budget before it is decoded and
// waits while the pages in flight leave no room for it.

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>

namespace quarlin::engine {

class PageBudget {
 public:
  // `slots` pages at once, in `bytes` of memory (0: no memory bound).
  PageBudget(int slots, std::uint64_t bytes);
  // The same with the memory bound asked of `readLimit` only when a second page would be in
  // memory beside another: a run of one small page never reads the machine's memory figures.
  PageBudget(int slots, std::function<std::uint64_t()> readLimit);
  PageBudget(const PageBudget&) = delete;
  PageBudget& operator=(const PageBudget&) = delete;

  // A slot for one more page beside those running, when one is free.
  bool TryTakeSlot();
  // A slot, waiting for one to be free: a file's own thread, while helpers of other files
  // hold the slots.
  void TakeSlot();
  void ReturnSlot();

  // Waits until `bytes` fit beside the pages in flight; a page alone always fits, however
  // large, so a run never waits for nothing.
  void TakeMemory(std::uint64_t bytes);
  void ReturnMemory(std::uint64_t bytes);

 private:
  std::mutex lock_;
  std::condition_variable changed_;
  int freeSlots_;
  std::uint64_t limit_ = 0;
  std::function<std::uint64_t()> readLimit_;  // until the limit is first needed
  std::uint64_t inUse_ = 0;
  int pagesInMemory_ = 0;
};

// The budget of the run in progress: set by the worker before the run's threads start and
// cleared after they end; none when a file is converted on its own.
extern PageBudget* g_budget;

// Up to `wanted` of the run's free slots, for helper threads of the page in flight, for as long
// as the object lives: none outside a run with a budget, or while the other pages and files
// hold every slot, so a full batch does not put more threads on the cores than it has.
class BorrowedSlots {
 public:
  explicit BorrowedSlots(unsigned wanted);
  ~BorrowedSlots();
  BorrowedSlots(const BorrowedSlots&) = delete;
  BorrowedSlots& operator=(const BorrowedSlots&) = delete;

  unsigned Count() const noexcept { return count_; }

 private:
  PageBudget* budget_;
  unsigned count_ = 0;
};

// Memory taken for one page for as long as the object lives.
class PageMemory {
 public:
  PageMemory(PageBudget* budget, std::uint64_t bytes) : budget_(budget), bytes_(bytes) {
    if (budget_ != nullptr) budget_->TakeMemory(bytes_);
  }
  ~PageMemory() {
    if (budget_ != nullptr) budget_->ReturnMemory(bytes_);
  }
  PageMemory(const PageMemory&) = delete;
  PageMemory& operator=(const PageMemory&) = delete;

 private:
  PageBudget* budget_;
  std::uint64_t bytes_;
};

}  // namespace quarlin::engine
