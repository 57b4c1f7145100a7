#include "platform/lazy/lazy_library.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "platform/library_hooks.h"

namespace quarlin::platform {

namespace {

// The loader keeps the hooks from running again in the thread that runs them: they call the
// library, which comes back here.
thread_local bool t_runningHooks = false;

std::string DlError() {
  const char* text = dlerror();
  return text != nullptr ? text : "unknown reason";
}

}  // namespace

void FailLoading(const char* problem) noexcept {
  // Written straight to the descriptor: the thread's lines may be held back for later (a batch
  // keeps each file's lines), and this process will not get to later.
  const std::string line = std::string("Error: ") + problem + "\n";
  std::size_t done = 0;
  while (done < line.size()) {
    const ssize_t wrote = write(STDERR_FILENO, line.data() + done, line.size() - done);
    if (wrote <= 0) break;
    done += static_cast<std::size_t>(wrote);
  }
  std::_Exit(1);
}

void* LazyLibrary::Handle() {
  std::call_once(loaded_, [this] {
    void* handle = dlopen(soname_, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
      const std::string problem = std::string("cannot load the library ") + soname_ + " (" +
                                  DlError() + "): install the package " + package_ +
                                  " and run again";
      FailLoading(problem.c_str());
    }
    handle_.store(handle, std::memory_order_release);
  });
  if (!t_runningHooks) {
    std::call_once(hooked_, [this] {
      t_runningHooks = true;
      RunLibraryHooks(soname_);
      t_runningHooks = false;
    });
  }
  return handle_.load(std::memory_order_acquire);
}

void* LazyLibrary::Symbol(const char* name) {
  void* handle = Handle();
  dlerror();
  void* address = dlsym(handle, name);
  if (address == nullptr) {
    const std::string problem = std::string("the library ") + soname_ + " has no function " + name +
                                " (" + DlError() + "): install the package " + package_ +
                                " in the version this program was built for and run again";
    FailLoading(problem.c_str());
  }
  return address;
}

}  // namespace quarlin::platform
