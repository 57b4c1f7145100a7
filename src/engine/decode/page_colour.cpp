/*
 * Decides which colour profile a page ends up with and converts its pixels to sRGB where that is
 * asked for. The page's photometric tag gives the space its profile must describe, and
 * ProfileProblem tells whether the profile fits. ConvertPageToSrgb records a conversion in
 * `colour`, which AttachOutputProfile and OutputProfileFor read, so conversion has to come before
 * either of them.
 */
#include "engine/decode/page_colour.h"

#include <string>
#include <vector>

#include "engine/decode/page_messages.h"

namespace quarlin::engine {

namespace {

// The colour space a page's own profile must describe; false for pages whose samples need no
// profile (L*a*b* is defined by itself).
bool SpaceOfPage(const PageLayout& layout, ProfileSpace& space) {
  switch (layout.photometric) {
    case PHOTOMETRIC_MINISBLACK:
    case PHOTOMETRIC_MINISWHITE: space = ProfileSpace::kGrey; return true;
    case PHOTOMETRIC_RGB:
    case PHOTOMETRIC_PALETTE:
    case PHOTOMETRIC_YCBCR: space = ProfileSpace::kRgb; return true;
    case PHOTOMETRIC_SEPARATED: space = ProfileSpace::kCmyk; return true;
    default: return false;
  }
}

bool IsRgbPicture(FIBITMAP* picture) {
  const FREE_IMAGE_COLOR_TYPE colour = FreeImage_GetColorType(picture);
  return FreeImage_GetImageType(picture) == FIT_BITMAP &&
         (colour == FIC_RGB || colour == FIC_RGBALPHA) && FreeImage_GetBPP(picture) >= 24;
}

// A grey picture whose 0 means white, or one of another depth, does not count and so gets no
// profile.
bool IsGreyPicture(FIBITMAP* picture) {
  return FreeImage_GetImageType(picture) == FIT_BITMAP &&
         FreeImage_GetColorType(picture) == FIC_MINISBLACK && FreeImage_GetBPP(picture) == 8;
}

enum class PictureKind { kRgb, kGrey, kOther };

// Shared by AttachOutputProfile and OutputProfileFor, so that a page gets the same profile with or
// without a picture. The page's own profile is tested against the kind of picture being written,
// not against the photometric tag. The result may point into `layout`, which must then outlive it.
const std::vector<std::uint8_t>* ProfileFor(const PageLayout& layout, PageColour colour,
                                            int iccHandling, PictureKind kind) {
  if (iccHandling == kIccStrip || kind == PictureKind::kOther) return nullptr;
  const bool rgb = kind == PictureKind::kRgb;
  const std::vector<std::uint8_t>* profile = nullptr;
  if (colour == PageColour::kSrgb) {
    profile = rgb ? &SrgbProfile() : &SrgbGreyProfile();
  } else if (ProfileProblem(layout.iccProfile, rgb ? ProfileSpace::kRgb : ProfileSpace::kGrey)
                 .empty()) {
    profile = &layout.iccProfile;
  }
  return profile != nullptr && !profile->empty() ? profile : nullptr;
}

}  // namespace

void NoteUnusableProfile(const PageLayout& layout) {
  ProfileSpace space{};
  // A page without a profile is no problem and gets no note.
  if (layout.iccProfile.empty() || !SpaceOfPage(layout, space)) return;
  const std::string problem = ProfileProblem(layout.iccProfile, space);
  if (problem.empty()) return;
  NotePage(space == ProfileSpace::kCmyk
               ? "the page's ICC profile is not used (" + problem +
                     "); its CMYK colours are converted by the plain formula"
               : "the page's ICC profile is left out (" + problem + ")");
}

bool ProfileConvertsToSrgb(const PageLayout& layout, int iccHandling) {
  ProfileSpace space{};
  if (iccHandling != kIccSrgb || layout.iccProfile.empty() || !SpaceOfPage(layout, space) ||
      space == ProfileSpace::kCmyk) {
    return false;
  }
  // An unusable profile has been noted already; there is nothing to convert from.
  return ProfileProblem(layout.iccProfile, space).empty();
}

Bitmap ConvertPageToSrgb(Bitmap picture, const PageLayout& layout, PageColour& colour,
                         int iccHandling) {
  // Only kAsStored pixels are still in the profile's space; converting sRGB pixels through it
  // again would shift their colours.
  if (!picture || colour != PageColour::kAsStored || !ProfileConvertsToSrgb(layout, iccHandling)) {
    return picture;
  }
  std::string why;
  if (ConvertPictureToSrgb(picture.get(), layout.iccProfile, why)) {
    // Set on success only: ProfileFor would otherwise label unconverted pixels as sRGB.
    colour = PageColour::kSrgb;
  } else {
    NotePage("the page is not converted to sRGB (" + why + "); it keeps its own profile");
  }
  return picture;
}

void AttachOutputProfile(FIBITMAP* picture, const PageLayout& layout, PageColour colour,
                         int iccHandling) {
  if (picture == nullptr) return;
  // Removed before the choice is made, so a picture for which ProfileFor returns nullptr ends up
  // without one.
  FreeImage_DestroyICCProfile(picture);
  const PictureKind kind = IsRgbPicture(picture)    ? PictureKind::kRgb
                           : IsGreyPicture(picture) ? PictureKind::kGrey
                                                    : PictureKind::kOther;
  if (const std::vector<std::uint8_t>* profile = ProfileFor(layout, colour, iccHandling, kind)) {
    // FreeImage takes a non-const pointer and copies the bytes itself, so this copy need only last
    // for the call.
    std::vector<std::uint8_t> copy = *profile;
    FreeImage_CreateICCProfile(picture, copy.data(), static_cast<long>(copy.size()));
  }
}

const std::vector<std::uint8_t>* OutputProfileFor(const PageLayout& layout, PageColour colour,
                                                  int iccHandling, bool grey) {
  return ProfileFor(layout, colour, iccHandling, grey ? PictureKind::kGrey : PictureKind::kRgb);
}

}  // namespace quarlin::engine
