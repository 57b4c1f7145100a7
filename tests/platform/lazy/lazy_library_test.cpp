/*
 * Checks that a shared library stays unloaded until the first symbol is asked of it, then is
 * loaded once however many threads ask together. Hooks registered for the library report into
 * file-level atomics, so a test can tell how often and when they ran. Failures print an error and
 * exit the process, so they are tested in a child process.
 */
#include "platform/lazy/lazy_library.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <atomic>
#include <thread>
#include <vector>

#include "platform/library_hooks.h"

namespace quarlin::platform {
namespace {

// A library every machine that builds the program has, and that this test program does not
// link, so each test finds it not yet loaded.
constexpr const char* kPresent = "libfreeimage.so.3";

// Atomics, since the hook may run on whichever of the racing threads triggers the load.
std::atomic<int> g_hookRuns{0};
std::atomic<bool> g_loadedWhenHookRan{false};
void CountingHook() {
  g_hookRuns.fetch_add(1);
  // RTLD_NOLOAD only asks whether the library is already in the process and never loads it, so the
  // probe cannot cause what it measures.
  g_loadedWhenHookRan = dlopen(kPresent, RTLD_LAZY | RTLD_NOLOAD) != nullptr;
}
std::atomic<int> g_lateHookRuns{0};
void LateHook() { g_lateHookRuns.fetch_add(1); }

TEST(LazyLibraryTest, LoadsOnFirstUseOnceForAllThreadsAndRunsItsHooksFirst) {
  ASSERT_EQ(dlopen(kPresent, RTLD_LAZY | RTLD_NOLOAD), nullptr) << "linked by the test program";
  WhenLibraryLoaded(kPresent, CountingHook);
  WhenLibraryLoaded(kPresent, CountingHook);  // the same hook twice runs once
  EXPECT_EQ(g_hookRuns.load(), 0);

  // Constant-initialised, so creating the object runs no code that could load the library early.
  static constinit LazyLibrary library{kPresent, "libfreeimage3"};
  std::vector<void*> found(8, nullptr);
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < found.size(); ++i) {
    threads.emplace_back([&, i] { found[i] = library.Symbol("FreeImage_GetVersion"); });
  }
  for (std::thread& thread : threads) thread.join();

  // The expected address comes straight from the dynamic linker, so all eight threads are compared
  // with an independent answer.
  void* real = dlsym(dlopen(kPresent, RTLD_LAZY | RTLD_NOLOAD), "FreeImage_GetVersion");
  ASSERT_NE(real, nullptr);
  for (void* address : found) EXPECT_EQ(address, real);
  EXPECT_EQ(g_hookRuns.load(), 1);
  EXPECT_TRUE(g_loadedWhenHookRan.load());
  // A hook registered once the library is in runs at once.
  WhenLibraryLoaded(kPresent, LateHook);
  EXPECT_EQ(g_lateHookRuns.load(), 1);
}

TEST(LazyLibraryDeathTest, AMissingLibraryOrFunctionEndsTheRunWithAnErrorSayingWhatToDo) {
  struct Case {
    const char* soname;
    const char* function;
    const char* message;  // a regular expression
  };
  const Case cases[] = {
      {"libquarlin-absent.so.7", "f",
       "^Error: cannot load the library libquarlin-absent\\.so\\.7 \\(.*\\): install the package "
       "quarlin-absent-pkg and run again\n$"},
      {kPresent, "FreeImage_NoSuchFunction",
       "^Error: the library libfreeimage\\.so\\.3 has no function FreeImage_NoSuchFunction "
       "\\(.*\\): "
       "install the package quarlin-absent-pkg in the version this program was built for and run "
       "again\n$"},
  };
  for (const Case& c : cases) {
    const auto use = [&c] {
      LazyLibrary library{c.soname, "quarlin-absent-pkg"};
      library.Symbol(c.function);
    };
    // EXPECT_EXIT runs the lambda in a child process, so its exit with code 1 leaves this run
    // alive, and matches the child's stderr against the pattern.
    EXPECT_EXIT(use(), ::testing::ExitedWithCode(1), c.message) << c.soname;
  }
}

}  // namespace
}  // namespace quarlin::platform
