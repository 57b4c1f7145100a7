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
  // outlive the memo. With `labEncoding` (256 entries for L*, then a*, then b*, which must
  // outlive the memo too), the pixels are stored 8-bit L*a*b* and `transform` takes them in
  // the 16-bit encoding the table gives each sample.
  RgbMemo(const ColourTransform& transform, unsigned inBytes,
          const std::uint16_t* labEncoding = nullptr);

  // Converts `pixels` pixels from `in` to `out`, as transform.Apply(in, out, pixels) would;
  // `in` and `out` may be the same row of RGB pixels.
  void Apply(const std::uint8_t* in, std::uint8_t* out, std::uint32_t pixels);

 private:
  static constexpr unsigned kSlotBits = 16;

  // Answers the pixels the table knows and gathers the others into missed_; their count.
  template <unsigned kBytes>
  std::uint32_t Lookup(const std::uint8_t* in, std::uint8_t* out, std::uint32_t pixels);

  const ColourTransform& transform_;
  unsigned inBytes_;
  const std::uint16_t* labEncoding_;
  // By hash slot: a colour, the transform's result for it and a valid bit.
  std::vector<std::uint64_t> slots_;
  // The pixels of the row the table did not know, and where they go.
  std::vector<std::uint8_t> missed_;
  std::vector<std::uint8_t> converted_;
  std::vector<std::uint16_t> encoded_;  // missed L*a*b* pixels in the transform's encoding
  std::vector<std::uint32_t> missedAt_;
};

}  // namespace quarlin::engine
