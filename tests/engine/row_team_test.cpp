// Rows shared between a page's thread and helpers borrowed from the run's free slots: every
// row done once, the slots given back, and no helpers where the run has none to spare.

#include "engine/row_team.h"

#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <thread>
#include <vector>

#include "engine/page_budget.h"

namespace quarlin::engine {
namespace {

// The run's budget for one test; none with 0 slots.
class RunBudgetScope {
 public:
  explicit RunBudgetScope(int slots) {
    if (slots > 0) g_budget = &budget_.emplace(slots, 0);
  }
  ~RunBudgetScope() { g_budget = nullptr; }
  RunBudgetScope(const RunBudgetScope&) = delete;
  RunBudgetScope& operator=(const RunBudgetScope&) = delete;

 private:
  std::optional<PageBudget> budget_;
};

int FreeSlots(PageBudget& budget) {
  int free = 0;
  while (budget.TryTakeSlot()) ++free;
  for (int i = 0; i < free; ++i) budget.ReturnSlot();
  return free;
}

TEST(RowTeamTest, EveryRowIsDoneOnceHoweverTheRowsAreShared) {
  struct Case {
    int slots;  // of the run; 0: no run budget
    unsigned maxHelpers;
    unsigned helpers;  // the team gets
    std::uint32_t rows;
    std::uint64_t pixelsPerRow;
    bool shared;  // rows go to more than the calling thread
  };
  // clang-format off
  const Case cases[] = {
    {0, 3, 0, 500,  1000, false},  // no run budget: the calling thread alone
    {4, 3, 3, 500,  1000, true},
    {2, 3, 2, 7,    9000, true},   // fewer rows than a part each would get evenly
    {4, 3, 3, 3,   20000, true},   // fewer rows than threads
    {4, 3, 3, 1,  100000, false},  // one row is not shared
    {4, 3, 3, 0,    1000, false},
    {4, 3, 3, 16,     10, false},  // too little work to wake the helpers
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.slots << " slots, " << c.rows << " rows");
    const RunBudgetScope scope(c.slots);
    RowTeam team(c.maxHelpers);
    EXPECT_EQ(team.Helpers(), c.helpers);
    // Twice: the helpers wait between rounds and take their part of the next one.
    for (int round = 0; round < 2; ++round) {
      std::vector<std::atomic<int>> done(c.rows);
      std::atomic<unsigned> parts{0};
      std::atomic<bool> elsewhere{false};
      const std::thread::id caller = std::this_thread::get_id();
      team.ForRows(c.rows, c.pixelsPerRow,
                   [&](unsigned part, std::uint32_t first, std::uint32_t end) {
                     EXPECT_LT(part, team.Helpers() + 1);
                     EXPECT_LT(first, end);
                     EXPECT_EQ(part == 0, std::this_thread::get_id() == caller);
                     if (std::this_thread::get_id() != caller) elsewhere = true;
                     ++parts;
                     for (std::uint32_t r = first; r < end; ++r) ++done[r];
                   });
      for (std::uint32_t r = 0; r < c.rows; ++r) EXPECT_EQ(done[r].load(), 1) << "row " << r;
      EXPECT_EQ(elsewhere.load(), c.shared);
      EXPECT_EQ(parts.load() > 1, c.shared);
    }
  }
}

TEST(RowTeamTest, BorrowsOnlyFreeSlotsAndGivesThemBack) {
  const RunBudgetScope scope(5);
  ASSERT_NE(g_budget, nullptr);
  ASSERT_TRUE(g_budget->TryTakeSlot());  // the file's own thread
  {
    RowTeam first(3);
    EXPECT_EQ(first.Helpers(), 3U);
    RowTeam second(3);  // another page while the first holds its helpers
    EXPECT_EQ(second.Helpers(), 1U);
    EXPECT_EQ(FreeSlots(*g_budget), 0);
  }
  EXPECT_EQ(FreeSlots(*g_budget), 4);
  g_budget->ReturnSlot();
}

}  // namespace
}  // namespace quarlin::engine
