// The run's page budget: pages wait for memory while others hold it, but never for nothing.

#include "engine/page_budget.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace quarlin::engine {
namespace {

struct MemoryCase {
  std::uint64_t limit;
  std::uint64_t perPage;
  int mostAtOnce;  // pages that fit in the limit together
};

TEST(PageBudgetTest, PagesInMemoryTogetherNeverExceedTheLimit) {
  // clang-format off
  const MemoryCase cases[] = {
    {1000, 600,  1},   // two do not fit: one after the other
    {1000, 300,  3},
    {1000, 5000, 1},   // larger than the whole limit: alone, but it runs
  };
  // clang-format on
  for (const MemoryCase& c : cases) {
    PageBudget budget(8, c.limit);
    std::atomic<int> inside{0};
    std::atomic<int> most{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
      threads.emplace_back([&] {
        for (int round = 0; round < 20; ++round) {
          const PageMemory memory(&budget, c.perPage);
          const int now = ++inside;
          int seen = most.load();
          while (now > seen && !most.compare_exchange_weak(seen, now)) {
          }
          std::this_thread::sleep_for(std::chrono::microseconds(200));
          --inside;
        }
      });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_LE(most.load(), c.mostAtOnce) << c.limit << " " << c.perPage;
    EXPECT_GE(most.load(), 1);
  }
}

TEST(PageBudgetTest, MemoryBoundIsReadOnlyWhenPagesShareMemory) {
  int reads = 0;
  PageBudget budget(4, [&reads] {
    ++reads;
    return std::uint64_t{1000};
  });
  budget.TakeMemory(600);
  budget.ReturnMemory(600);
  EXPECT_EQ(reads, 0) << "a page alone needs no bound";
  budget.TakeMemory(600);
  // A second page of 600 does not fit beside the first within the bound read now: it waits
  // until the first is given back.
  std::atomic<bool> second{false};
  std::thread waiter([&] {
    budget.TakeMemory(600);
    second = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_FALSE(second.load());
  budget.ReturnMemory(600);
  waiter.join();
  EXPECT_TRUE(second.load());
  budget.TakeMemory(300);
  EXPECT_EQ(reads, 1);
}

TEST(PageBudgetTest, SlotsAreLentOnlyWhileFree) {
  PageBudget budget(3, 0);
  EXPECT_TRUE(budget.TryTakeSlot());
  EXPECT_TRUE(budget.TryTakeSlot());
  EXPECT_TRUE(budget.TryTakeSlot());
  EXPECT_FALSE(budget.TryTakeSlot());
  // A file's own thread waits for a slot until a helper gives one back.
  std::atomic<bool> taken{false};
  std::thread waiter([&] {
    budget.TakeSlot();
    taken = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_FALSE(taken.load());
  budget.ReturnSlot();
  waiter.join();
  EXPECT_TRUE(taken.load());
  EXPECT_FALSE(budget.TryTakeSlot());
}

}  // namespace
}  // namespace quarlin::engine
