#pragma once
// Opening a TIFF input, choosing its pages, copying each page out of the file and bringing it
// to a type the later steps take.

#include <cstdint>
#include <string>

#include "engine/bitmap.h"
#include "engine/decode/tiff_probe.h"
#include "engine/load_limits.h"

namespace quarlin::settings {
struct Settings;
}

namespace quarlin::engine {

struct RunContext;

// One input file from OpenInput to CloseInput. A handle belongs to one thread: the libraries'
// readers keep their place in the file inside it. Threads that take pages of the same file
// each open their own.
struct InputHandle {
  std::string path;
  MultiBitmap multi;    // the file as FreeImage's multi-page TIFF reader sees it
  bool single = false;  // the multi-page open failed: page 0 is loaded on its own
  int pageCount = 0;
  TiffHandle tiff;  // libtiff's read-only view, for each page's layout and tags
};

InputHandle OpenInput(const std::string& path);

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
};

// A copy of page `index`, owned by the caller, checked against the run's load limits. No
// picture when the page cannot be read; the reason is in CurrentPageReport(), which also says
// whether decoding reported damage. Plain strip layouts are decoded straight into the copy
// (strip_decode.h); the rest go to the decoder ChooseDecoder names.
TakenPage TakePage(InputHandle& input, int index, const RunContext& run);

// An old-style JPEG page decoded again from its own JPEG interchange stream; any other page,
// or one whose stream cannot be found or decoded, is kept as the reader delivered it.
Bitmap FixOldJpegPage(Bitmap picture, const InputHandle& input, const PageLayout& layout,
                      const LoadLimits& limits);

// Grey pages of 16-bit, signed or floating-point samples become 8-bit grey, scaled to their
// own range; pages of more than 32 bits per pixel are tone-mapped to 24 bits.
Bitmap NormalizePage(Bitmap picture);

// Puts the page's own ICC profile (as libtiff read it) on the picture when the profile's
// colour space fits the picture, and removes any other profile.
void AttachSourceProfile(FIBITMAP* picture, const PageLayout& layout);

void CloseInput(InputHandle& input);

}  // namespace quarlin::engine
