#pragma once
// Opening a TIFF input, choosing its pages, copying each page out of the file and bringing it
// to a type the later steps take.

#include <cstdint>
#include <string>

#include "engine/bitmap.h"
#include "engine/decode/colour_transform.h"
#include "engine/decode/tiff_probe.h"

namespace quarlin::engine {

// The loader's own limits, checked before a page is decoded.
struct LoadLimits {
  std::uint64_t maxDecodedPageBytes = std::uint64_t{1} << 30;  // per decoded page
  std::uint32_t maxJpegSide = 65500;                           // JPEG's largest side
};
extern LoadLimits g_loadLimits;
void ResetLoadLimits();

// One input file from OpenInput to CloseInput.
struct InputHandle {
  std::string path;
  MultiBitmap multi;    // the file as FreeImage's multi-page TIFF reader sees it
  bool single = false;  // the multi-page open failed: page 0 is loaded on its own
  int pageCount = 0;
  TiffHandle tiff;    // libtiff's read-only view, for each page's layout and tags
  PageLayout layout;  // the layout of the page taken last
  PageColour colour = PageColour::kAsStored;  // what that page's decoded colours mean
};

InputHandle OpenInput(const std::string& path);

struct PageSpan {
  int first = 0;  // 0-based
  int last = 0;
};
// The pages `TIFF Frame Loading` selects out of `pageCount` (at least 1).
PageSpan PageRange(int pageCount);

// A copy of page `index`, owned by the caller. None when the page cannot be read; the reason
// is in CurrentPageReport(), which also says whether decoding reported damage. Plain strip
// layouts are decoded straight into the copy (strip_decode.h); the rest go to the decoder
// ChooseDecoder names.
Bitmap TakePage(InputHandle& input, int index);

// An old-style JPEG page decoded again from its own JPEG interchange stream; any other page,
// or one whose stream cannot be found or decoded, is kept as the reader delivered it.
Bitmap FixOldJpegPage(Bitmap picture, const InputHandle& input);

// Grey pages of 16-bit, signed or floating-point samples become 8-bit grey, scaled to their
// own range; pages of more than 32 bits per pixel are tone-mapped to 24 bits.
Bitmap NormalizePage(Bitmap picture);

void CloseInput(InputHandle& input);

}  // namespace quarlin::engine
