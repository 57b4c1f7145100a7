#pragma once
// Owners for FreeImage handles: every FIBITMAP, multi-page bitmap and memory stream in the
// program lives in one of these, so each is released exactly once.

#include <FreeImage.h>

#include <memory>
#include <utility>

namespace quarlin::engine {

struct BitmapDeleter {
  void operator()(FIBITMAP* dib) const noexcept { FreeImage_Unload(dib); }
};
// A page picture. Empty means "no picture": a failed step passes that on.
using Bitmap = std::unique_ptr<FIBITMAP, BitmapDeleter>;

inline Bitmap AdoptBitmap(FIBITMAP* dib) noexcept { return Bitmap(dib); }

struct MultiBitmapCloser {
  void operator()(FIMULTIBITMAP* handle) const noexcept { FreeImage_CloseMultiBitmap(handle, 0); }
};
using MultiBitmap = std::unique_ptr<FIMULTIBITMAP, MultiBitmapCloser>;

struct MemoryCloser {
  void operator()(FIMEMORY* stream) const noexcept { FreeImage_CloseMemory(stream); }
};
using MemoryStream = std::unique_ptr<FIMEMORY, MemoryCloser>;

// A page locked out of a multi-page bitmap; unlocked unchanged when it goes out of scope.
class LockedPage {
 public:
  LockedPage(FIMULTIBITMAP* handle, int page) noexcept
      : handle_(handle), dib_(FreeImage_LockPage(handle, page)) {}
  ~LockedPage() {
    if (dib_ != nullptr) FreeImage_UnlockPage(handle_, dib_, FALSE);
  }
  LockedPage(const LockedPage&) = delete;
  LockedPage& operator=(const LockedPage&) = delete;
  FIBITMAP* get() const noexcept { return dib_; }

 private:
  FIMULTIBITMAP* handle_;
  FIBITMAP* dib_;
};

// Replaces `picture` by the result of a FreeImage operation that makes a new bitmap; the old
// one is released at once, and a failed operation leaves no picture.
template <typename Operation>
Bitmap Replace(Bitmap picture, Operation&& operation) {
  if (!picture) return picture;
  FIBITMAP* made = std::forward<Operation>(operation)(picture.get());
  return Bitmap(made);
}

}  // namespace quarlin::engine
