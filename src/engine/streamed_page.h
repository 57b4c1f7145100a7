#pragma once
// Pages written while they are decoded. When nothing in a page's pipeline needs the whole
// picture, its rows go from libtiff's decoder on one thread through a short queue of row
// bands to the JPEG encoder on another: decoding and encoding overlap, and the page never has
// to be held whole, so its size is bounded only by what JPEG allows. The file is the one the
// whole-page path writes for the same page, to the byte.

#include <tiffio.h>

#include <cstdint>
#include <string>

#include "engine/decode/row_source.h"
#include "engine/decode/tiff_probe.h"
#include "engine/output/page_save.h"
#include "settings/settings.h"

namespace quarlin::engine {

// True when no step of the page's pipeline changes pixels (no rotation, resize, flip, colour
// step, greyscale, threshold, dither, frame or watermark) and the page is written as JPEG at
// the depth of its own samples, so its decoded rows are the written rows.
bool PipelineKeepsPixels(const settings::Settings& settings, int formatCode, int bitDepth);

// True when libtiff can hand the page over row by row as the JPEG encoder takes them (see
// RowKind: 8-bit RGB or min-is-black grey, JPEG-compressed YCbCr, 8-bit CMYK, 16-bit grey,
// 8-bit L*a*b*, in strips; RGB and L*a*b* also in separate planes), carrying nothing but its
// profile and resolution; `kind` says which.
bool StreamableLayout(TIFF* tiff, const PageLayout& layout, RowKind& kind);

// Decodes the page `tiff` is positioned on and writes it at `bitDepth` (24 or 8, see
// WritableDepth) to request.target through the same checks and atomic write as SavePage.
// False with `problem` when the page could not be decoded or written; a decoding error also
// marks the page failed in the current thread's report. `iccHandling` and `metadata` are the
// run's `ICC Handling` and `Metadata`, for the profile and the EXIF and XMP blocks the file
// carries.
bool StreamPage(TIFF* tiff, const PageLayout& layout, RowKind kind, int bitDepth,
                const SaveRequest& request, int iccHandling, int metadata, std::string& problem);

}  // namespace quarlin::engine
