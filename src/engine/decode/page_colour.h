#pragma once
// What happens to a page's colour profile between decoding and saving, by the `ICC Handling`
// setting: keep the page's own profile (0), convert the page to sRGB (1), or write no profile
// (2). Pages the decoder already converted to sRGB (CMYK with a profile, L*a*b*) are tagged
// sRGB unless profiles are stripped.

#include <FreeImage.h>

#include <cstdint>
#include <vector>

#include "engine/bitmap.h"
#include "engine/decode/colour_transform.h"
#include "engine/decode/tiff_probe.h"

namespace quarlin::engine {

enum IccHandling : int { kIccKeep = 0, kIccSrgb = 1, kIccStrip = 2 };

// Notes in the page report when the page's profile cannot be used, and why.
void NoteUnusableProfile(const PageLayout& layout);

// True when `iccHandling` asks for sRGB and the page is RGB, palette or grey with a profile
// that can be used: such a page still in its own colours is converted to sRGB.
bool ProfileConvertsToSrgb(const PageLayout& layout, int iccHandling);

// With kIccSrgb, an RGB, palette or grey page still in its own colours and with a usable
// profile is converted to sRGB in place, and `colour` becomes kSrgb; otherwise the page is
// returned unchanged (a page that cannot be converted keeps its profile, with a note why).
Bitmap ConvertPageToSrgb(Bitmap picture, const PageLayout& layout, PageColour& colour,
                         int iccHandling);

// Puts the profile the page is written with on the picture and removes any other: none with
// kIccStrip; sRGB (or sRGB grey) for sRGB pages; else the page's own profile when lcms2 can
// read it and its colour space fits the picture.
void AttachOutputProfile(FIBITMAP* picture, const PageLayout& layout, PageColour colour,
                         int iccHandling);

// The profile AttachOutputProfile puts on an 8-bit grey (`grey`) or a 24-bit RGB picture, for
// pages written without a picture; nullptr for none.
const std::vector<std::uint8_t>* OutputProfileFor(const PageLayout& layout, PageColour colour,
                                                  int iccHandling, bool grey);

}  // namespace quarlin::engine
