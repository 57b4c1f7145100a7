#pragma once
// Work items run side by side on a few threads, with their results handed on in item order.

#include <cstddef>
#include <functional>
#include <vector>

namespace quarlin::engine {

struct DispatchPlan {
  std::size_t count = 0;  // items 0 .. count-1
  int threads = 1;
  // Items with the same chain number run one after the other, in item order, on one thread
  // (items that would write the same file); empty: every item is a chain of its own.
  std::vector<std::size_t> chainOf;
};

// Runs work(i) for every item while keepGoing() says so (asked before each item), and
// finish(i) for every item that ran, in item order, one call at a time. finish of an item
// waits for the items before it, so what it prints comes out in the order of a one-at-a-time
// run. With one thread, or when no second thread can be had, everything runs on the calling
// thread.
void Dispatch(const DispatchPlan& plan, const std::function<void(std::size_t)>& work,
              const std::function<void(std::size_t)>& finish,
              const std::function<bool()>& keepGoing);

}  // namespace quarlin::engine
