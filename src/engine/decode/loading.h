#pragma once
// Opening a TIFF input, choosing its pages, copying each page out of the file and bringing it
// to a type the later steps take.

#include <cstdint>
#include <string>
#include <vector>

#include "engine/bitmap.h"
#include "engine/decode/colour_transform.h"
#include "engine/decode/tiff_probe.h"

namespace quarlin::engine {

// The loader's own limits, checked before a page is decoded.
struct LoadLimits {
  // Memory one page may take from decoding to the save (the run sets it from the page memory
  // setting).
  std::uint64_t maxDecodedPageBytes = std::uint64_t{1} << 30;
  std::uint32_t maxJpegSide = 65500;  // JPEG's largest side
};
extern LoadLimits g_loadLimits;
void ResetLoadLimits();

// One input file from OpenInput to CloseInput.
struct InputHandle {
  std::string path;
  std::string problem;  // why the file could not be opened
  int pageCount = 0;
  TiffHandle tiff;  // the one open of the file
  // Where each page's directory starts, in the order of the file's chain of pages.
  std::vector<std::uint64_t> pageOffsets;
  int currentPage = -1;  // the page libtiff's current directory belongs to, or -1
  PageLayout layout;     // the layout of the page taken last
  PageColour colour = PageColour::kAsStored;  // what that page's decoded colours mean
};

// Opens the file and walks its chain of pages once, remembering where each one starts: a
// chain that loops or breaks off ends at the last page read.
InputHandle OpenInput(const std::string& path);

// Moves libtiff to page `index` (0-based, below pageCount): the next page in the chain is one
// directory read on, any other page is found by its remembered offset. False when the
// directory cannot be read.
bool SelectPage(InputHandle& input, int index);

// The memory the page libtiff stands on (read into `layout`) takes while this run converts
// it: see PageWorkingSet.
std::uint64_t PageMemoryNeeded(TIFF* tiff, const PageLayout& layout);

struct PageSpan {
  int first = 0;  // 0-based
  int last = 0;
};
// The pages `TIFF Frame Loading` selects out of `pageCount` (at least 1).
PageSpan PageRange(int pageCount);

// Page `index` decoded by the decoder ChooseDecoder names, with its resolution, XMP packet
// and thumbnail, owned by the caller. None when the page cannot be read; the reason is in
// CurrentPageReport(), which also says whether decoding reported damage. Taking the pages in
// order reads each directory once.
Bitmap TakePage(InputHandle& input, int index);

// An old-style JPEG page decoded again from its own JPEG interchange stream; any other page,
// or one whose stream cannot be found or decoded, is kept as the reader delivered it.
Bitmap FixOldJpegPage(Bitmap picture, const InputHandle& input);

// Grey pages of 16-bit, signed or floating-point samples become 8-bit grey, scaled to their
// own range; pages of more than 32 bits per pixel are tone-mapped to 24 bits.
Bitmap NormalizePage(Bitmap picture);

void CloseInput(InputHandle& input);

}  // namespace quarlin::engine
