#pragma once
// Work that has to follow a shared library into the process. The console program loads some
// libraries only when a page first needs them, the desktop program links them at start; code
// that must set a library up (a message callback, say) registers it here and runs the same way
// in both.

namespace quarlin::platform {

// The versioned names the libraries are loaded by.
inline constexpr const char* kFreeImageLibrary = "libfreeimage.so.3";

// Runs `hook` once, as soon as the library named `soname` is in the process: at once when it
// already is, else when the loader brings it in (RunLibraryHooks). The same hook registered
// twice runs once.
void WhenLibraryLoaded(const char* soname, void (*hook)());

// Runs the hooks registered for `soname` that have not run yet; the on-demand loader calls it
// right after loading the library, before the first of its functions is used.
void RunLibraryHooks(const char* soname);

}  // namespace quarlin::platform
