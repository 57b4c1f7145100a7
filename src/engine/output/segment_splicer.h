#pragma once
// One more marker segment put into a JPEG stream while an encoder writes it: after the
// application and comment segments at the stream's start, before its tables. FreeImage's JPEG
// writer has no way to be handed a ready segment, so its output passes through this.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace quarlin::engine {

class SegmentSplicer {
 public:
  // `payload` follows the marker and its length field; at most 65533 bytes.
  SegmentSplicer(std::uint8_t marker, const std::vector<std::uint8_t>& payload);

  // Takes the next `size` bytes of the stream and appends to `out` what is to be written now;
  // a few bytes at a segment boundary may be held back until the next call.
  void Feed(const std::uint8_t* data, std::size_t size, std::vector<std::uint8_t>& out);
  // Appends whatever is still held at the end of the stream.
  void Finish(std::vector<std::uint8_t>& out);
  // False when the stream did not look like a JPEG, so the segment was not put in.
  bool Inserted() const { return state_ == State::kInserted; }

 private:
  enum class State : std::uint8_t { kStart, kHeader, kInserted, kGaveUp };
  void Decide(std::vector<std::uint8_t>& out);

  std::vector<std::uint8_t> segment_;  // marker, length and payload
  std::vector<std::uint8_t> held_;     // the start of a marker not yet judged
  std::size_t skip_ = 0;               // bytes of the current segment still to pass on
  State state_ = State::kStart;
};

}  // namespace quarlin::engine
