#pragma once
// Opening a TIFF input, choosing its pages, copying each page out of the file and bringing it
// to a type the later steps take.

#include <cstdint>
#include <string>
#include <vector>

#include "engine/bitmap.h"
#include "engine/decode/colour_transform.h"
#include "engine/decode/tiff_probe.h"
#include "engine/load_limits.h"
#include "engine/output/page_exif.h"

namespace quarlin::settings {
struct Settings;
}

namespace quarlin::engine {

struct RunContext;

// One input file from OpenInput to CloseInput. A handle belongs to one thread: libtiff keeps
// its place in the file inside it. Threads that take pages of the same file each open their
// own.
struct InputHandle {
  std::string path;
  std::string problem;  // why the file could not be opened
  int pageCount = 0;
  TiffHandle tiff;  // the one open of the file
  // Where each page's directory starts, in the order of the file's chain of pages.
  std::vector<std::uint64_t> pageOffsets;
  int currentPage = -1;  // the page libtiff's current directory belongs to, or -1
  // The first error libtiff raised while it read that directory (a tag value it refused), or
  // empty: the page is damaged however often it is selected.
  std::string directoryError;
};

// Opens the file and walks its chain of pages once, remembering where each one starts: a
// chain that loops or breaks off ends at the last page read.
InputHandle OpenInput(const std::string& path);

// Moves libtiff to page `index` (0-based, below pageCount): the next page in the chain is one
// directory read on, any other page is found by its remembered offset. False when the
// directory cannot be read. An error libtiff raised while reading the directory fails the page
// in the current thread's report, also when the page was selected already.
bool SelectPage(InputHandle& input, int index);

// The memory the page libtiff stands on (read into `layout`) takes while `run` converts it:
// see PageWorkingSet.
std::uint64_t PageMemoryNeeded(TIFF* tiff, const PageLayout& layout, const RunContext& run);

struct PageSpan {
  int first = 0;  // 0-based
  int last = 0;
};
// The pages `TIFF Frame Loading` selects out of `pageCount` (at least 1).
PageSpan PageRange(int pageCount, const settings::Settings& settings);

// A page as it was taken out of the file, with the layout libtiff read for it.
struct TakenPage {
  Bitmap picture;
  PageLayout layout;
  PageColour colour = PageColour::kAsStored;  // what the decoded colours mean
  PageExif exif;  // what the page's tags say about its picture, for the EXIF block
};

// Page `index` decoded by the decoder ChooseDecoder names, with its resolution, XMP packet
// and thumbnail, owned by the caller, checked against the run's load limits first. No picture
// when the page cannot be read; the reason is in CurrentPageReport(), which also says whether
// decoding reported damage. Taking the pages in order reads each directory once.
TakenPage TakePage(InputHandle& input, int index, const RunContext& run);

// An old-style JPEG page decoded again from its own JPEG interchange stream; any other page,
// or one whose stream cannot be found or decoded, is kept as the reader delivered it.
Bitmap FixOldJpegPage(Bitmap picture, const InputHandle& input, const PageLayout& layout,
                      const LoadLimits& limits);

// Grey pages of 16-bit, signed or floating-point samples become 8-bit grey, scaled to their
// own range; pages of more than 32 bits per pixel are tone-mapped to 24 bits.
Bitmap NormalizePage(Bitmap picture);

void CloseInput(InputHandle& input);

}  // namespace quarlin::engine
