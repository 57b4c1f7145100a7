#pragma once
// A shared library the console program loads on first use instead of at start, so a run that
// never draws, resizes or writes metadata does not pay for loading it. The functions the
// program calls keep their names: each one is defined by a forwarding function (FORWARD
// below) that finds the library's own function once and calls it. The forwarding functions
// are linked into the console program only; every other program links the real library.

#include <atomic>
#include <mutex>

namespace quarlin::platform {

class LazyLibrary {
 public:
  // `soname` is the versioned file name the library is loaded by, `package` the Debian package
  // that installs it (named in the error when it is missing).
  constexpr LazyLibrary(const char* soname, const char* package) noexcept
      : soname_(soname), package_(package) {}
  LazyLibrary(const LazyLibrary&) = delete;
  LazyLibrary& operator=(const LazyLibrary&) = delete;

  // The address of the library's function `name`, the library loaded first when it is not yet
  // (once, whichever thread comes first; the others wait). When the library or the function
  // cannot be found the process writes an error line naming both and what to do, and ends
  // with status 1: the page being converted cannot be finished without it.
  void* Symbol(const char* name);

  const char* soname() const { return soname_; }

 private:
  void* Handle();

  const char* soname_;
  const char* package_;
  std::once_flag loaded_;
  std::once_flag hooked_;
  std::atomic<void*> handle_{nullptr};
};

// Writes "Error: ..." with `problem` to standard error and ends the process with status 1, at
// once: this can happen on any thread, in the middle of a page.
[[noreturn]] void FailLoading(const char* problem) noexcept;

}  // namespace quarlin::platform

// Defines the C function `name` with the return type `result` and the parameter list `params`
// (names and types, as in the library's header, without default values) to call the library's
// own function with `args`. The library's header must be included first: the definition then
// conflicts with its declaration unless every type matches.
#define QUARLIN_FORWARD(library, name, result, params, args)                               \
  extern "C" result name params {                                                          \
    static const auto real = reinterpret_cast<decltype(&::name)>((library).Symbol(#name)); \
    return real args;                                                                      \
  }
