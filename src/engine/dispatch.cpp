#include "engine/dispatch.h"

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>
#include <system_error>
#include <thread>

namespace quarlin::engine {

namespace {

// The items of each chain, chains in the order of their first item.
std::vector<std::vector<std::size_t>> Chains(const DispatchPlan& plan) {
  std::vector<std::vector<std::size_t>> chains;
  std::map<std::size_t, std::size_t> chainIndex;
  for (std::size_t i = 0; i < plan.count; ++i) {
    const std::size_t id = plan.chainOf.empty() ? i : plan.chainOf[i];
    const auto [at, added] = chainIndex.try_emplace(id, chains.size());
    if (added) chains.emplace_back();
    chains[at->second].push_back(i);
  }
  return chains;
}

class OrderedRun {
 public:
  OrderedRun(const DispatchPlan& plan, const std::function<void(std::size_t)>& work,
             const std::function<void(std::size_t)>& finish, const std::function<bool()>& keepGoing)
      : chains_(Chains(plan)),
        done_(plan.count, false),
        work_(work),
        finish_(finish),
        keepGoing_(keepGoing) {}

  // One thread's loop: whole chains, taken in order.
  void Serve() {
    for (std::size_t c = nextChain_++; c < chains_.size(); c = nextChain_++) {
      for (const std::size_t item : chains_[c]) {
        if (!keepGoing_()) return;
        work_(item);
        MarkDone(item);
      }
    }
  }

  // After a stop: what ran but waits behind an item that never ran is still handed on.
  void FinishRest() {
    const std::lock_guard guard(finishLock_);
    for (; nextFinish_ < done_.size(); ++nextFinish_) {
      if (done_[nextFinish_]) finish_(nextFinish_);
    }
  }

 private:
  void MarkDone(std::size_t item) {
    const std::lock_guard guard(finishLock_);
    done_[item] = true;
    while (nextFinish_ < done_.size() && done_[nextFinish_]) finish_(nextFinish_++);
  }

  std::vector<std::vector<std::size_t>> chains_;
  std::atomic<std::size_t> nextChain_{0};
  std::mutex finishLock_;
  std::vector<bool> done_;  // guarded by finishLock_
  std::size_t nextFinish_ = 0;
  const std::function<void(std::size_t)>& work_;
  const std::function<void(std::size_t)>& finish_;
  const std::function<bool()>& keepGoing_;
};

}  // namespace

void Dispatch(const DispatchPlan& plan, const std::function<void(std::size_t)>& work,
              const std::function<void(std::size_t)>& finish,
              const std::function<bool()>& keepGoing) {
  OrderedRun run(plan, work, finish, keepGoing);
  const std::size_t helpers = static_cast<std::size_t>(std::clamp(plan.threads, 1, 1024)) - 1;
  // This thread serves too, so one item, or n items, never need more than n - 1 helpers.
  const std::size_t wanted = plan.count > 0 ? std::min(helpers, plan.count - 1) : 0;
  std::vector<std::thread> threads;
  for (std::size_t t = 0; t < wanted; ++t) {
    try {
      threads.emplace_back([&run] { run.Serve(); });
    } catch (const std::system_error&) {
      break;  // fewer helpers than asked: the items are shared among those there are
    }
  }
  run.Serve();
  for (std::thread& thread : threads) thread.join();
  run.FinishRest();
}

}  // namespace quarlin::engine
