#pragma once
// The rows of a page, top down, as the JPEG encoder takes them (RGB with red first, or grey),
// decoded by libtiff a row at a time: the rows of a page written while it is decoded. Each kind
// gives the very samples the whole-page decoders and steps give the same page.

#include <tiffio.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/decode/band_reader.h"
#include "engine/decode/grey_stretch.h"
#include "engine/decode/tiff_probe.h"

namespace quarlin::engine {

enum class RowKind {
  kAsStored,      // 8-bit RGB or min-is-black grey, as libtiff decodes them
  kJpegRgb,       // JPEG-compressed YCbCr, which the JPEG codec turns into RGB itself
  kCmyk,          // 8-bit CMYK without a profile to use, through the plain formula
  kCmykProfiled,  // 8-bit CMYK with a profile to use: the rows as stored, for lcms2 to convert
  kDeepGrey,      // 16-bit grey, stretched to its own range: the whole page is read first
  kLab,           // 8-bit CIE or ICC L*a*b*: the rows as stored, for lcms2 to convert
};

// The kind of rows the page `tiff` stands on gives, when it is one of them: samples in strips,
// contiguous, or for 8-bit RGB and L*a*b* also in separate planes of strips small enough to be
// held a strip of every plane at a time. Sets the JPEG codec to hand over RGB for a JPEG page.
// None for any other layout.
bool RowKindOf(TIFF* tiff, const PageLayout& layout, RowKind& kind);

// The depth of the picture the whole-page decoder makes of such a page.
int DecodedDepth(RowKind kind, const PageLayout& layout);

// Whether rows of `kind` can be written at `depth`: the depth of their own samples, or for
// deep grey also 8 (one grey sample) or 24 (the grey level three times).
bool WritableDepth(RowKind kind, const PageLayout& layout, int depth);

// Bytes a page of `kind` holds besides its rows in flight: the whole page of deep grey.
std::uint64_t HeldPageBytes(RowKind kind, const PageLayout& layout);

class RowSource {
 public:
  // Rows of `components` samples (1 or 3) of the page `tiff` stands on; CMYK rows with a profile
  // to use come as stored, four samples a pixel. A large deep grey page is read by up to
  // `deepGreyThreads` threads, this one included.
  RowSource(TIFF* tiff, const PageLayout& layout, RowKind kind, int components,
            unsigned deepGreyThreads = 2)
      : tiff_(tiff),
        layout_(layout),
        kind_(kind),
        components_(components),
        deepGreyThreads_(deepGreyThreads) {}

  // Everything the rows need first (for deep grey the whole page and its range); false, with
  // the reason in the page report, when the page cannot be decoded.
  bool Prepare();

  // Row `y`, the rows asked for one after the other from the top; false with the reason in
  // the page report when it cannot be decoded.
  bool Row(std::uint32_t y, std::uint8_t* out);

 private:
  bool ReadDeepGrey();
  // Row `y` of a page in separate planes, from the strip of every plane holding it.
  bool SeparateRow(std::uint32_t y, std::uint8_t* out);

  TIFF* tiff_;
  const PageLayout& layout_;
  RowKind kind_;
  int components_;
  unsigned deepGreyThreads_;
  std::vector<std::uint8_t> stored_;       // one stored row (CMYK)
  std::unique_ptr<std::uint16_t[]> page_;  // the whole page (deep grey), not zeroed first
  std::unique_ptr<GreyLevels> levels_;
  // Separate planes: their strips interleaved, rows [bandTop_, bandTop_ + bandCount_).
  std::unique_ptr<BandReader> planes_;
  const std::uint8_t* band_ = nullptr;
  std::uint32_t bandTop_ = 0, bandCount_ = 0;
};

}  // namespace quarlin::engine
