#pragma once
// 8-bit RGB or CMYK rows through a colour transform to 8-bit RGB, remembering the results of
// the colours seen last. lcms2 gives up its own one-pixel cache for 8-bit RGB to RGB
// transforms, and its CMYK tables take longer still; a pixel costs about as much as decoding
// and encoding it together. But neighbouring pixels of a picture share few colours among many
// (a scanned photograph repeats most of its colours within a few rows), so a table of recent
// colours answers most pixels. Every result still comes from lcms2, so the pixels are exactly
// the transform's.

#include <cstdint>
#include <vector>

#include "engine/decode/colour_transform.h"

namespace quarlin::engine {

// One per thread: it is changed by every row it converts.
class RgbMemo {
 public:
  // `transform` takes pixels of `inBytes` bytes (3: RGB, 4: CMYK) to 3 bytes of RGB and must
  // outlive the memo.
  RgbMemo(const ColourTransform& transform, unsigned inBytes);

  // Converts `pixels` pixels from `in` to `out`, as transform.Apply(in, out, pixels) would;
  // `in` and `out` may be the same row of RGB pixels.
  void Apply(const std::uint8_t* in, std::uint8_t* out, std::uint32_t pixels);

 private:
  static constexpr unsigned kSlotBits = 16;

  const ColourTransform& transform_;
  unsigned inBytes_;
  // A colour with its valid bit (bit 32), and the transform's result for it, by hash slot.
  std::vector<std::uint64_t> keys_;
  std::vector<std::uint32_t> results_;
  // The pixels of the row the table did not know, and where they go.
  std::vector<std::uint8_t> missed_;
  std::vector<std::uint8_t> converted_;
  std::vector<std::uint32_t> missedAt_;
};

}  // namespace quarlin::engine
