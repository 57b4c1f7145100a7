#include "engine/decode/rgb_memo.h"

namespace quarlin::engine {

namespace {

constexpr std::uint32_t kValid = 1U << 24;

std::uint32_t KeyOf(const std::uint8_t* pixel) {
  return kValid | pixel[0] | (std::uint32_t{pixel[1]} << 8) | (std::uint32_t{pixel[2]} << 16);
}

}  // namespace

RgbMemo::RgbMemo(const ColourTransform& transform)
    : transform_(transform), keys_(std::size_t{1} << kSlotBits), results_(keys_.size()) {}

void RgbMemo::Apply(std::uint8_t* row, std::uint32_t pixels) {
  missed_.resize(std::size_t{pixels} * 3);
  converted_.resize(missed_.size());
  missedAt_.resize(pixels);
  std::uint32_t misses = 0;
  for (std::uint32_t x = 0; x < pixels; ++x) {
    std::uint8_t* pixel = row + std::size_t{x} * 3;
    const std::uint32_t key = KeyOf(pixel);
    // Fibonacci hashing spreads neighbouring colours over the table.
    const std::uint32_t slot = (key * 2654435761U) >> (32 - kSlotBits);
    if (keys_[slot] == key) {
      const std::uint32_t result = results_[slot];
      pixel[0] = static_cast<std::uint8_t>(result);
      pixel[1] = static_cast<std::uint8_t>(result >> 8);
      pixel[2] = static_cast<std::uint8_t>(result >> 16);
      continue;
    }
    std::uint8_t* copy = missed_.data() + std::size_t{misses} * 3;
    copy[0] = pixel[0];
    copy[1] = pixel[1];
    copy[2] = pixel[2];
    missedAt_[misses++] = x;
  }
  if (misses == 0) return;
  transform_.Apply(missed_.data(), converted_.data(), misses);
  for (std::uint32_t i = 0; i < misses; ++i) {
    const std::uint8_t* from = missed_.data() + std::size_t{i} * 3;
    const std::uint8_t* result = converted_.data() + std::size_t{i} * 3;
    std::uint8_t* pixel = row + std::size_t{missedAt_[i]} * 3;
    pixel[0] = result[0];
    pixel[1] = result[1];
    pixel[2] = result[2];
    const std::uint32_t key = KeyOf(from);
    const std::uint32_t slot = (key * 2654435761U) >> (32 - kSlotBits);
    keys_[slot] = key;
    results_[slot] = KeyOf(result) & ~kValid;
  }
}

}  // namespace quarlin::engine
