#pragma once
// 8-bit RGB rows through a colour transform, remembering the results of the colours seen last.
// lcms2 gives up its own one-pixel cache for 8-bit RGB to RGB transforms, and takes about as
// long for a pixel as decoding and encoding it together; but neighbouring pixels of a picture
// share few colours among many (a scanned photograph repeats most of its colours within a few
// rows), so a table of recent colours answers most pixels. Every result still comes from
// lcms2, so the pixels are exactly the transform's.

#include <cstdint>
#include <vector>

#include "engine/decode/colour_transform.h"

namespace quarlin::engine {

// One per thread: it is changed by every row it converts.
class RgbMemo {
 public:
  // `transform` takes rows of 3 bytes a pixel in place (RowsToSrgb for RGB pages) and must
  // outlive the memo.
  explicit RgbMemo(const ColourTransform& transform);

  // Converts `pixels` pixels of `row` in place, as transform.Apply(row, row, pixels) would.
  void Apply(std::uint8_t* row, std::uint32_t pixels);

 private:
  static constexpr unsigned kSlotBits = 16;

  const ColourTransform& transform_;
  // A colour with its valid bit (bit 24), and the transform's result for it, by hash slot.
  std::vector<std::uint32_t> keys_;
  std::vector<std::uint32_t> results_;
  // The pixels of the row the table did not know, and where they go.
  std::vector<std::uint8_t> missed_;
  std::vector<std::uint8_t> converted_;
  std::vector<std::uint32_t> missedAt_;
};

}  // namespace quarlin::engine
