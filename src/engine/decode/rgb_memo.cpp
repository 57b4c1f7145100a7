#include "engine/decode/rgb_memo.h"

#include <cstring>

namespace quarlin::engine {

namespace {

// A slot holds the colour in its low 32 bits, the transform's result in the next 24 and a
// valid bit at the top: one load answers a pixel, where a table apiece for keys and results
// cost two misses in the cache for most pixels of a busy picture.
constexpr std::uint64_t kValid = std::uint64_t{1} << 63;
constexpr std::uint64_t kKeyBits = 0xFFFFFFFFU;
constexpr std::uint64_t kKeyAndValid = kValid | kKeyBits;
// Slots are looked up this many pixels ahead, so that the cache has them by the time they are
// compared.
constexpr std::uint32_t kPrefetchAhead = 16;

// Written out rather than as a loop over the bytes: the compiler then reads the pixel in one
// load, where the loop stayed a loop of shifts and took most of a hit's time, twice a pixel
// (the pixel and the one looked up ahead).
template <unsigned kBytes>
std::uint32_t Packed(const std::uint8_t* pixel) {
  static_assert(kBytes == 3 || kBytes == 4);
  const std::uint32_t rgb =
      std::uint32_t{pixel[0]} | std::uint32_t{pixel[1]} << 8 | std::uint32_t{pixel[2]} << 16;
  if constexpr (kBytes == 4) return rgb | std::uint32_t{pixel[3]} << 24;
  return rgb;
}

std::uint32_t Packed(const std::uint8_t* pixel, unsigned bytes) {
  return bytes == 4 ? Packed<4>(pixel) : Packed<3>(pixel);
}

// Fibonacci hashing spreads neighbouring colours over the table.
std::uint32_t SlotOf(std::uint32_t packed, unsigned slotBits) {
  return (packed * 2654435761U) >> (32 - slotBits);
}

}  // namespace

RgbMemo::RgbMemo(const ColourTransform& transform, unsigned inBytes,
                 const std::uint16_t* labEncoding)
    : transform_(transform),
      inBytes_(inBytes == 4 ? 4 : 3),
      labEncoding_(inBytes_ == 3 ? labEncoding : nullptr),
      slots_(std::size_t{1} << kSlotBits) {}

template <unsigned kBytes>
std::uint32_t RgbMemo::Lookup(const std::uint8_t* in, std::uint8_t* out, std::uint32_t pixels) {
  std::uint32_t misses = 0;
  const std::uint64_t* slots = slots_.data();
  for (std::uint32_t x = 0; x < pixels; ++x) {
    if (x + kPrefetchAhead < pixels) {
      const std::uint32_t ahead = Packed<kBytes>(in + std::size_t{x + kPrefetchAhead} * kBytes);
      __builtin_prefetch(slots + SlotOf(ahead, kSlotBits));
    }
    // Read before anything is written: `in` may be `out`.
    const std::uint8_t* pixel = in + std::size_t{x} * kBytes;
    const std::uint32_t packed = Packed<kBytes>(pixel);
    const std::uint64_t slot = slots[SlotOf(packed, kSlotBits)];
    if ((slot & kKeyAndValid) == (kValid | packed)) {
      const auto result = static_cast<std::uint32_t>(slot >> 32);
      std::uint8_t* to = out + std::size_t{x} * 3;
      to[0] = static_cast<std::uint8_t>(result);
      to[1] = static_cast<std::uint8_t>(result >> 8);
      to[2] = static_cast<std::uint8_t>(result >> 16);
      continue;
    }
    std::memcpy(missed_.data() + std::size_t{misses} * kBytes, pixel, kBytes);
    missedAt_[misses++] = x;
  }
  return misses;
}

void RgbMemo::Apply(const std::uint8_t* in, std::uint8_t* out, std::uint32_t pixels) {
  missed_.resize(std::size_t{pixels} * inBytes_);
  converted_.resize(std::size_t{pixels} * 3);
  missedAt_.resize(pixels);
  const std::uint32_t misses =
      inBytes_ == 4 ? Lookup<4>(in, out, pixels) : Lookup<3>(in, out, pixels);
  if (misses == 0) return;
  if (labEncoding_ != nullptr) {
    // Stored L*a*b* samples become the transform's 16-bit encoding, a table per sample.
    encoded_.resize(std::size_t{misses} * 3);
    for (std::size_t i = 0; i < std::size_t{misses} * 3; ++i) {
      encoded_[i] = labEncoding_[(i % 3) * 256 + missed_[i]];
    }
    transform_.Apply(encoded_.data(), converted_.data(), misses);
  } else {
    transform_.Apply(missed_.data(), converted_.data(), misses);
  }
  for (std::uint32_t i = 0; i < misses; ++i) {
    const std::uint8_t* result = converted_.data() + std::size_t{i} * 3;
    std::memcpy(out + std::size_t{missedAt_[i]} * 3, result, 3);
    const std::uint32_t packed = Packed(missed_.data() + std::size_t{i} * inBytes_, inBytes_);
    slots_[SlotOf(packed, kSlotBits)] = kValid | (std::uint64_t{Packed<3>(result)} << 32) | packed;
  }
}

}  // namespace quarlin::engine
