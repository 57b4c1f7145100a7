#include "platform/library_hooks.h"

#include <link.h>

#include <cstddef>
#include <cstring>
#include <mutex>
#include <vector>

namespace quarlin::platform {

namespace {

struct Hook {
  const char* soname;
  void (*run)();
  bool ran;
};

std::mutex g_hooksLock;
std::vector<Hook>& Hooks() {
  static std::vector<Hook> hooks;
  return hooks;
}

// Looked up among the objects in the process by file name, not with dlopen(RTLD_NOLOAD), which
// reads the loader's cache and opens the library's file to find out.
bool AlreadyLoaded(const char* soname) {
  return dl_iterate_phdr(
             [](dl_phdr_info* info, std::size_t, void* wanted) {
               const char* path = info->dlpi_name;
               if (path == nullptr) return 0;
               const char* slash = std::strrchr(path, '/');
               const char* name = slash != nullptr ? slash + 1 : path;
               return std::strcmp(name, static_cast<const char*>(wanted)) == 0 ? 1 : 0;
             },
             const_cast<char*>(soname)) != 0;
}

// Claims the hooks of `soname` not run yet; they run outside the lock, since a hook calls into
// the library and may so come back here through the loader.
std::vector<void (*)()> ClaimHooks(const char* soname) {
  const std::lock_guard lock(g_hooksLock);
  std::vector<void (*)()> claimed;
  for (Hook& hook : Hooks()) {
    if (hook.ran || std::strcmp(hook.soname, soname) != 0) continue;
    hook.ran = true;
    claimed.push_back(hook.run);
  }
  return claimed;
}

}  // namespace

void WhenLibraryLoaded(const char* soname, void (*hook)()) {
  {
    const std::lock_guard lock(g_hooksLock);
    for (const Hook& known : Hooks()) {
      if (known.run == hook && std::strcmp(known.soname, soname) == 0) return;
    }
    Hooks().push_back({soname, hook, false});
  }
  if (AlreadyLoaded(soname)) RunLibraryHooks(soname);
}

void RunLibraryHooks(const char* soname) {
  for (void (*hook)() : ClaimHooks(soname)) hook();
}

}  // namespace quarlin::platform
