#pragma once
// The memory one page takes on its way from the file to the written picture, counted before
// anything is allocated: the decoded picture at its real bytes per pixel, the decoder's own
// buffers, the copies the steps after it make while the picture they replace is still alive,
// and the JPEG writer's buffers.

#include <tiffio.h>

#include <cstdint>
#include <string>

#include "engine/decode/tiff_probe.h"

namespace quarlin::engine {

// What the run does to a page besides decoding it.
struct PageSteps {
  bool rotates = false;      // a copy of the page's size beside it
  bool progressive = false;  // the JPEG writer keeps every coefficient of the page
};

// The largest number of bytes alive at once for the current directory of `tiff` (read into
// `layout`) decoded by `decoder`.
std::uint64_t PageWorkingSet(TIFF* tiff, const PageLayout& layout, PageDecoder decoder,
                             const PageSteps& steps);

// The refusal of a page that needs `needed` bytes where `limit` are allowed: its size, the
// limit and how to raise it.
std::string MemoryRefusal(const PageLayout& layout, std::uint64_t needed, std::uint64_t limit);

}  // namespace quarlin::engine
