#pragma once
// Our own page decoder on libtiff's strip and tile reading: any bits per sample from 1 to 32
// for unsigned and signed integers, 16-, 24-, 32- and 64-bit floating point, contiguous or
// separate planes, grey, palette, RGB, CMYK and CIE L*a*b* pages with or without alpha. It
// exists for the many layouts FreeImage's reader cannot take or decodes wrongly.

#include <tiffio.h>

#include <cstdint>

#include "engine/bitmap.h"
#include "engine/decode/colour_transform.h"
#include "engine/decode/tiff_probe.h"

namespace quarlin::engine {

// The current directory of `tiff` (as read by ReadPageLayout into `layout`, which
// SamplesDecodable accepts) as a picture of a type the pipeline takes:
//   grey:    8-bit (up to 8 bits a sample), FIT_UINT16 (deeper), FIT_FLOAT (floating point);
//            min-is-white pages are inverted, so black is always 0;
//   palette: 8-bit palette picture (up to 8 bits a sample), 24-bit RGB (deeper palettes);
//   RGB and CMYK: 24/32-bit (up to 8 bits), FIT_RGB16/FIT_RGBA16 (deeper), FIT_RGBF/FIT_RGBAF;
//   L*a*b*:  24/32-bit sRGB.
// CMYK pages with a usable ICC profile and L*a*b* pages are converted to sRGB with lcms2
// (colour_transform.h), CMYK of more than 8 bits a sample at 16 bits into FIT_RGB16/RGBA16;
// `colour`, when given, says whether that happened. Other CMYK pages take the plain formula.
// Odd depths are scaled to the full range of the picture's type (12 bits: v * 65535 / 4095),
// signed samples are offset by half their range so that their order is kept, and alpha is
// straight (associated alpha is divided out; grey pages drop it). None when a strip or tile
// cannot be decoded or the page would need more than `maxBytes` of memory; the reason is in
// the page report.
Bitmap DecodeSamples(TIFF* tiff, const PageLayout& layout, std::uint64_t maxBytes,
                     PageColour* colour = nullptr);

// The IEEE half-precision and Adobe 24-bit floating-point encodings.
float HalfToFloat(std::uint16_t bits);
float Float24ToFloat(std::uint32_t bits);

}  // namespace quarlin::engine
