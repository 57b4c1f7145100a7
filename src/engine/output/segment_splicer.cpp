/*
 * Passes a JPEG stream through unchanged and puts one prepared segment before the first marker
 * that is neither an application nor a comment segment. Feed copies segment bodies in bulk and
 * hands header bytes singly to Decide, which holds them until they settle the next state. After
 * insertion or giving up, the rest is copied straight through. Finish must follow the last Feed,
 * or a header cut short is lost.
 */
#include "engine/output/segment_splicer.h"

#include <algorithm>

namespace quarlin::engine {

namespace {

constexpr std::uint8_t kMarkerStart = 0xFF;
constexpr std::uint8_t kStartOfImage = 0xD8;
constexpr std::uint8_t kFirstApplication = 0xE0;
constexpr std::uint8_t kLastApplication = 0xEF;
constexpr std::uint8_t kComment = 0xFE;

bool StaysBefore(std::uint8_t marker) {
  return (marker >= kFirstApplication && marker <= kLastApplication) || marker == kComment;
}

void Append(std::vector<std::uint8_t>& out, const std::vector<std::uint8_t>& bytes) {
  out.insert(out.end(), bytes.begin(), bytes.end());
}

}  // namespace

SegmentSplicer::SegmentSplicer(std::uint8_t marker, const std::vector<std::uint8_t>& payload) {
  // The length field counts its own two bytes: a payload of 300 gives 302, stored as 01 2E.
  const std::size_t length = payload.size() + 2;
  segment_ = {kMarkerStart, marker, static_cast<std::uint8_t>(length >> 8),
              static_cast<std::uint8_t>(length & 0xFF)};
  Append(segment_, payload);
}

void SegmentSplicer::Decide(std::vector<std::uint8_t>& out) {
  if (state_ == State::kStart) {
    if (held_.size() < 2) return;
    state_ =
        held_[0] == kMarkerStart && held_[1] == kStartOfImage ? State::kHeader : State::kGaveUp;
    Append(out, held_);
    held_.clear();
    return;
  }
  // A segment's marker and its length.
  if (held_.size() >= 2 && held_[0] == kMarkerStart && !StaysBefore(held_[1])) {
    // The new segment goes out first; the held marker follows it through the append at the end.
    Append(out, segment_);
    state_ = State::kInserted;
  } else if (held_.size() >= 2 && held_[0] != kMarkerStart) {
    state_ = State::kGaveUp;
  } else if (held_.size() == 4) {
    // The length is big-endian and includes itself: FF E0 00 10 leaves 14 bytes to skip.
    const std::size_t length = std::size_t{held_[2]} << 8 | held_[3];
    if (length < 2) {
      state_ = State::kGaveUp;
    } else {
      skip_ = length - 2;
    }
  } else {
    return;
  }
  Append(out, held_);
  held_.clear();
}

void SegmentSplicer::Feed(const std::uint8_t* data, std::size_t size,
                          std::vector<std::uint8_t>& out) {
  std::size_t i = 0;
  while (i < size) {
    if (state_ == State::kInserted || state_ == State::kGaveUp) {
      out.insert(out.end(), data + i, data + size);
      return;
    }
    if (skip_ > 0) {
      const std::size_t n = std::min(skip_, size - i);
      out.insert(out.end(), data + i, data + i + n);
      skip_ -= n;
      i += n;
      continue;
    }
    held_.push_back(data[i++]);
    Decide(out);
  }
}

void SegmentSplicer::Finish(std::vector<std::uint8_t>& out) {
  Append(out, held_);
  held_.clear();
}

}  // namespace quarlin::engine
