#pragma once
// Converts the rows of a 48-bit RGB picture to sRGB on threads of their own while the decoder
// is still filling the rows below them. The transform costs about as much as decoding such a
// page, so done after it, it added a third to the page's time; beside it, almost nothing.
// Each row goes through the very transform ConvertPictureToSrgb applies, in place, so the
// pixels are the same.

#include <FreeImage.h>

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/decode/colour_transform.h"
#include "engine/page_budget.h"

namespace quarlin::engine {

class RowsToSrgbBeside {
 public:
  // Threads for `picture` (FIT_RGB16) whose colours `profile` describes: one of its own, which
  // first makes the transform, and up to kMaxBorrowed of the run's free slots.
  RowsToSrgbBeside(FIBITMAP* picture, const std::vector<std::uint8_t>& profile);
  // Stops the threads, converted or not.
  ~RowsToSrgbBeside();
  RowsToSrgbBeside(const RowsToSrgbBeside&) = delete;
  RowsToSrgbBeside& operator=(const RowsToSrgbBeside&) = delete;

  static constexpr unsigned kMaxBorrowed = 2;

  // The page's rows [0, rows), top first, are decoded and may be converted.
  void Decoded(std::uint32_t rows);
  // Once every row is decoded: converts what is left, this thread helping, and waits for the
  // rest. False when the transform could not be made; then no row was changed.
  bool Finish();

 private:
  void Convert();

  FIBITMAP* picture_;
  const std::vector<std::uint8_t>& profile_;
  std::uint32_t width_;
  std::uint32_t height_;
  std::uint32_t rowsPerTake_;
  BorrowedSlots slots_;
  std::vector<std::thread> threads_;
  std::mutex mutex_;
  std::condition_variable changed_;
  ColourTransform transform_;  // set once, under the lock, before `made_`
  bool making_ = false;
  bool made_ = false;
  bool stopping_ = false;
  std::uint32_t ready_ = 0;  // rows decoded
  std::uint32_t next_ = 0;   // first row no thread has taken
  unsigned busy_ = 0;        // threads converting rows they took
};

}  // namespace quarlin::engine
