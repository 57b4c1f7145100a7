#pragma once
// Owners for FreeImage handles: every FIBITMAP, and memory stream in the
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

struct MemoryCloser {
  void operator()(FIMEMORY* stream) const noexcept { FreeImage_CloseMemory(stream); }
};
using MemoryStream = std::unique_ptr<FIMEMORY, MemoryCloser>;

// Replaces `picture` by the result of a FreeImage operation that makes a new bitmap; the old
// one is released at once, and a failed operation leaves no picture.
template <typename Operation>
Bitmap Replace(Bitmap picture, Operation&& operation) {
  if (!picture) return picture;
  FIBITMAP* made = std::forward<Operation>(operation)(picture.get());
  return Bitmap(made);
}

}  // namespace quarlin::engine
