#include "engine/decode/rgb_memo.h"

#include <cstring>

namespace quarlin::engine {

namespace {

constexpr std::uint64_t kValid = std::uint64_t{1} << 32;

std::uint32_t Packed(const std::uint8_t* pixel, unsigned bytes) {
  std::uint32_t value = 0;
  for (unsigned i = 0; i < bytes; ++i) value |= std::uint32_t{pixel[i]} << (8 * i);
  return value;
}

// Fibonacci hashing spreads neighbouring colours over the table.
std::uint32_t SlotOf(std::uint32_t packed, unsigned slotBits) {
  return (packed * 2654435761U) >> (32 - slotBits);
}

}  // namespace

RgbMemo::RgbMemo(const ColourTransform& transform, unsigned inBytes)
    : transform_(transform),
      inBytes_(inBytes == 4 ? 4 : 3),
      keys_(std::size_t{1} << kSlotBits),
      results_(keys_.size()) {}

void RgbMemo::Apply(const std::uint8_t* in, std::uint8_t* out, std::uint32_t pixels) {
  missed_.resize(std::size_t{pixels} * inBytes_);
  converted_.resize(std::size_t{pixels} * 3);
  missedAt_.resize(pixels);
  std::uint32_t misses = 0;
  for (std::uint32_t x = 0; x < pixels; ++x) {
    // Read before anything is written: `in` may be `out`.
    const std::uint8_t* pixel = in + std::size_t{x} * inBytes_;
    const std::uint32_t packed = Packed(pixel, inBytes_);
    const std::uint32_t slot = SlotOf(packed, kSlotBits);
    if (keys_[slot] == (kValid | packed)) {
      const std::uint32_t result = results_[slot];
      std::uint8_t* to = out + std::size_t{x} * 3;
      to[0] = static_cast<std::uint8_t>(result);
      to[1] = static_cast<std::uint8_t>(result >> 8);
      to[2] = static_cast<std::uint8_t>(result >> 16);
      continue;
    }
    std::memcpy(missed_.data() + std::size_t{misses} * inBytes_, pixel, inBytes_);
    missedAt_[misses++] = x;
  }
  if (misses == 0) return;
  transform_.Apply(missed_.data(), converted_.data(), misses);
  for (std::uint32_t i = 0; i < misses; ++i) {
    const std::uint8_t* result = converted_.data() + std::size_t{i} * 3;
    std::memcpy(out + std::size_t{missedAt_[i]} * 3, result, 3);
    const std::uint32_t packed = Packed(missed_.data() + std::size_t{i} * inBytes_, inBytes_);
    const std::uint32_t slot = SlotOf(packed, kSlotBits);
    keys_[slot] = kValid | packed;
    results_[slot] = Packed(result, 3);
  }
}

}  // namespace quarlin::engine
