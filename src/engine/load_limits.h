#pragma once
// The loader's own limits, checked before a page is decoded: a small file can declare a page
// far larger than memory, and JPEG cannot hold a side beyond its own limit.

#include <cstdint>

namespace quarlin::engine {

struct LoadLimits {
  // Memory one page may take from decoding to the save (PrepareRun sets it from the page
  // memory setting).
  std::uint64_t maxDecodedPageBytes = std::uint64_t{1} << 30;
  std::uint32_t maxJpegSide = 65500;  // JPEG's largest side
};

}  // namespace quarlin::engine
