#pragma once
// The loader's own limits, checked before a page is decoded: a small file can declare a page
// far larger than memory, and JPEG cannot hold a side beyond its own limit.

#include <cstdint>

namespace quarlin::engine {

struct LoadLimits {
  std::uint64_t maxDecodedPageBytes = std::uint64_t{1} << 30;  // per decoded page
  std::uint32_t maxJpegSide = 65500;                           // JPEG's largest side
};

}  // namespace quarlin::engine
