#include "engine/decode/rows_to_srgb_beside.h"

#include <algorithm>
#include <string>
#include <system_error>

namespace quarlin::engine {

namespace {

// Rows taken at a time: enough pixels that the lock is rare, few enough that the threads
// share the last rows of the page evenly.
constexpr std::uint32_t kPixelsPerTake = 65536;

}  // namespace

RowsToSrgbBeside::RowsToSrgbBeside(FIBITMAP* picture, const std::vector<std::uint8_t>& profile)
    : picture_(picture),
      profile_(profile),
      width_(FreeImage_GetWidth(picture)),
      height_(FreeImage_GetHeight(picture)),
      rowsPerTake_(std::max<std::uint32_t>(1, kPixelsPerTake / std::max<std::uint32_t>(width_, 1))),
      slots_(kMaxBorrowed) {
  for (unsigned i = 0; i < 1 + slots_.Count(); ++i) {
    try {
      threads_.emplace_back(&RowsToSrgbBeside::Convert, this);
    } catch (const std::system_error&) {
      break;  // fewer threads; Finish does the rest
    }
  }
}

RowsToSrgbBeside::~RowsToSrgbBeside() {
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  for (std::thread& thread : threads_) thread.join();
}

void RowsToSrgbBeside::Decoded(std::uint32_t rows) {
  {
    const std::lock_guard lock(mutex_);
    ready_ = std::min(rows, height_);
  }
  changed_.notify_all();
}

// The first thread here makes the transform; every thread then takes decoded rows until none
// are left or the object stops.
void RowsToSrgbBeside::Convert() {
  std::unique_lock lock(mutex_);
  if (!making_) {
    making_ = true;
    lock.unlock();
    std::string why;  // ConvertPageToSrgb, trying again, notes the reason
    ColourTransform made = Rgb16PictureToSrgb(profile_, why);
    lock.lock();
    transform_ = std::move(made);
    made_ = true;
    changed_.notify_all();
  }
  changed_.wait(lock, [&] { return stopping_ || made_; });
  if (stopping_ || !transform_) return;
  for (;;) {
    changed_.wait(lock, [&] { return stopping_ || next_ < ready_ || next_ == height_; });
    if (stopping_ || next_ == height_) return;
    const std::uint32_t first = next_;
    const std::uint32_t end = std::min(ready_, first + rowsPerTake_);
    next_ = end;
    ++busy_;
    lock.unlock();
    for (std::uint32_t y = first; y < end; ++y) {
      // FreeImage keeps the bottom row first.
      BYTE* line = FreeImage_GetScanLine(picture_, static_cast<int>(height_ - 1 - y));
      transform_.Apply(line, line, width_);
    }
    lock.lock();
    if (--busy_ == 0) changed_.notify_all();
  }
}

bool RowsToSrgbBeside::Finish() {
  Decoded(height_);
  Convert();
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return busy_ == 0; });
  return static_cast<bool>(transform_);
}

}  // namespace quarlin::engine
