/*
 * One mutex guards the free slots, the bytes in use and the count of pages in memory, and one
 * condition variable serves waiters for slots and for memory alike. Each return therefore wakes
 * all waiters, and each tests its own condition again. Borrowing never waits, so a page may get
 * fewer helper slots than it wanted, and the destructor returns just the number taken.
 */
#include "engine/page_budget.h"

#include <utility>

namespace quarlin::engine {

PageBudget* g_budget = nullptr;

BorrowedSlots::BorrowedSlots(unsigned wanted) : budget_(g_budget) {
  while (budget_ != nullptr && count_ < wanted && budget_->TryTakeSlot()) ++count_;
}

BorrowedSlots::~BorrowedSlots() {
  for (unsigned i = 0; i < count_; ++i) budget_->ReturnSlot();
}

PageBudget::PageBudget(int slots, std::uint64_t bytes) : freeSlots_(slots), limit_(bytes) {}

PageBudget::PageBudget(int slots, std::function<std::uint64_t()> readLimit)
    : freeSlots_(slots), readLimit_(std::move(readLimit)) {}

bool PageBudget::TryTakeSlot() {
  const std::lock_guard guard(lock_);
  if (freeSlots_ <= 0) return false;
  --freeSlots_;
  return true;
}

void PageBudget::TakeSlot() {
  std::unique_lock guard(lock_);
  changed_.wait(guard, [&] { return freeSlots_ > 0; });
  --freeSlots_;
}

void PageBudget::ReturnSlot() {
  {
    const std::lock_guard guard(lock_);
    ++freeSlots_;
  }
  changed_.notify_all();
}

void PageBudget::TakeMemory(std::uint64_t bytes) {
  std::unique_lock guard(lock_);
  // The first page goes in while limit_ is still 0, but its bytes are counted, so the second page
  // is measured against them.
  if (pagesInMemory_ > 0 && readLimit_) {
    limit_ = readLimit_();
    readLimit_ = nullptr;
  }
  if (limit_ != 0) {
    // With a limit of 100 and 60 in use, 50 more waits, since 110 is over; with no page in memory
    // even 150 passes.
    changed_.wait(guard, [&] { return pagesInMemory_ == 0 || inUse_ + bytes <= limit_; });
  }
  inUse_ += bytes;
  ++pagesInMemory_;
}

void PageBudget::ReturnMemory(std::uint64_t bytes) {
  {
    const std::lock_guard guard(lock_);
    inUse_ -= bytes;
    --pagesInMemory_;
  }
  changed_.notify_all();
}

}  // namespace quarlin::engine
