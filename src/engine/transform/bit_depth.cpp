/*
 * Picks a page's output depth and converts the picture to it; each conversion takes over the
 * Bitmap it is given and hands back the replacement. NoteSourcePage has to run on the picture as
 * taken, before other steps change it, because AutomaticSourceDepth later weighs that record
 * against the picture that reaches ConvertBitDepth. The depth it yields goes through AutoBitDepth
 * and the format's catalogue list, and the outcome is kept in the PageContext. ConvertToRgb24 is
 * the common ground for CMYK, deep and floating-point pictures that a target depth cannot take
 * directly.
 */
#include "engine/transform/bit_depth.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <string>

#include "engine/decode/bilevel_expand.h"
#include "engine/decode/grey_stretch.h"
#include "engine/run_context.h"
#include "settings/formats.h"

namespace quarlin::engine {

namespace {

// The formats whose 8-bit form is grey rather than a quantized palette.
constexpr std::array<std::string_view, 4> kGreyEightBitFormats{"j2k", "jp2", "jpg", "jxr"};
// The depth of plain RGB colour.
constexpr int kColourDepth = 24;
// The formats whose 16-bit form is 555 rather than 565.
constexpr std::array<std::string_view, 2> kFiveFiveFiveFormats{"ico", "tga"};

bool InList(std::string_view id, auto const& list) {
  for (std::string_view entry : list) {
    if (entry == id) return true;
  }
  return false;
}

// The whole field must be a number: "24" gives 24, while "24 " and an empty field give 0, because
// parsing has to stop exactly at the end.
int FieldValue(std::string_view field) {
  int value = 0;
  const auto [end, ec] = std::from_chars(field.data(), field.data() + field.size(), value);
  return ec == std::errc{} && end == field.data() + field.size() ? value : 0;
}

Bitmap CmykToRgb24(Bitmap picture) {
  const unsigned width = FreeImage_GetWidth(picture.get());
  const unsigned height = FreeImage_GetHeight(picture.get());
  Bitmap rgb(FreeImage_Allocate(static_cast<int>(width), static_cast<int>(height), 24));
  if (!rgb) return rgb;
  // A newly allocated bitmap has neither the metadata nor the resolution of the old one, so both
  // are carried over here.
  FreeImage_CloneMetadata(rgb.get(), picture.get());
  FreeImage_SetDotsPerMeterX(rgb.get(), FreeImage_GetDotsPerMeterX(picture.get()));
  FreeImage_SetDotsPerMeterY(rgb.get(), FreeImage_GetDotsPerMeterY(picture.get()));
  for (unsigned y = 0; y < height; ++y) {
    // FreeImage stores CMYK samples in file order: C, M, Y, K.
    const BYTE* in = FreeImage_GetScanLine(picture.get(), static_cast<int>(y));
    BYTE* out = FreeImage_GetScanLine(rgb.get(), static_cast<int>(y));
    for (unsigned x = 0; x < width; ++x, in += 4, out += 3) {
      // Samples are amounts of ink, so 255 minus the sample is the light left, scaled by what
      // black lets through. With C = 55 and K = 55, red is 200 * 200 / 255 = 156; with K = 255 all
      // three channels are 0.
      const unsigned white = 255U - in[3];
      out[FI_RGBA_RED] = static_cast<BYTE>((255U - in[0]) * white / 255U);
      out[FI_RGBA_GREEN] = static_cast<BYTE>((255U - in[1]) * white / 255U);
      out[FI_RGBA_BLUE] = static_cast<BYTE>((255U - in[2]) * white / 255U);
    }
  }
  return rgb;
}

// A palette picture with at least one entry that is not a shade of grey. FreeImage calls a
// grey ramp FIC_MINISBLACK or FIC_MINISWHITE; other palettes may still hold only greys.
bool HasColourPalette(FIBITMAP* picture) {
  if (picture == nullptr || FreeImage_GetImageType(picture) != FIT_BITMAP ||
      FreeImage_GetColorType(picture) != FIC_PALETTE) {
    return false;
  }
  const RGBQUAD* palette = FreeImage_GetPalette(picture);
  const unsigned entries = FreeImage_GetColorsUsed(picture);
  // Entries count even if no pixel uses them, so a true answer does not prove the page shows
  // colour; AutomaticSourceDepth therefore looks at the pixels too.
  for (unsigned i = 0; palette != nullptr && i < entries; ++i) {
    if (palette[i].rgbRed != palette[i].rgbGreen || palette[i].rgbGreen != palette[i].rgbBlue) {
      return true;
    }
  }
  return false;
}

// Whether a 24- or 32-bit RGB picture has a pixel whose red, green and blue differ; palette
// and other pictures answer false.
bool HasColourPixel(FIBITMAP* picture) {
  if (picture == nullptr || FreeImage_GetImageType(picture) != FIT_BITMAP) return false;
  const unsigned bpp = FreeImage_GetBPP(picture);
  if (bpp != 24 && bpp != 32) return false;
  // In a 32-bit picture the fourth byte is stepped over and never compared.
  const unsigned step = bpp / 8;
  const unsigned width = FreeImage_GetWidth(picture);
  const unsigned height = FreeImage_GetHeight(picture);
  for (unsigned y = 0; y < height; ++y) {
    // The pointer is fetched anew for each row because FreeImage pads scan lines to a multiple of
    // four bytes.
    const BYTE* pixel = FreeImage_GetScanLine(picture, static_cast<int>(y));
    for (unsigned x = 0; x < width; ++x, pixel += step) {
      if (pixel[FI_RGBA_RED] != pixel[FI_RGBA_GREEN] || pixel[FI_RGBA_GREEN] != pixel[FI_RGBA_BLUE])
        return true;
    }
  }
  return false;
}

using Converter = FIBITMAP* (*)(FIBITMAP*);

// The parameter is a plain function pointer, so FreeImage functions and lambdas without captures
// fit; a lambda that captures has to go to Replace directly.
Bitmap Apply(Bitmap picture, Converter converter) { return Replace(std::move(picture), converter); }

}  // namespace

Bitmap ConvertToRgb24(Bitmap picture) {
  if (!picture) return picture;
  switch (FreeImage_GetImageType(picture.get())) {
    case FIT_BITMAP:
      // Tested before the general converter, and for 32 bits because CmykToRgb24 steps through
      // four bytes a pixel.
      if (FreeImage_GetBPP(picture.get()) == 32 &&
          FreeImage_GetColorType(picture.get()) == FIC_CMYK) {
        return CmykToRgb24(std::move(picture));
      }
      return Apply(std::move(picture), FreeImage_ConvertTo24Bits);
    case FIT_RGB16:
    case FIT_RGBA16: return Apply(std::move(picture), FreeImage_ConvertTo24Bits);
    case FIT_RGBF:
    case FIT_RGBAF:
      // Floating-point colour has no fixed white, so it is tone-mapped to 24 bits, with gamma 1.0
      // and exposure 0.0, instead of being cut off at 1.
      return Apply(std::move(picture),
                   [](FIBITMAP* dib) { return FreeImage_TmoDrago03(dib, 1.0, 0.0); });
    default:
      // Deep grey samples take the same stretch to their own range as the normalisation step
      // gives them, so a step that needs 24 bits before it (rotation) does not change tones.
      picture =
          Replace(std::move(picture), [](FIBITMAP* dib) { return StretchGrey(dib).release(); });
      return Apply(std::move(picture), FreeImage_ConvertTo24Bits);
  }
}

// The list is walked in the order it is written, so the answer is the smallest sufficient depth
// only if the list ascends. With "1,8,24", a source of 4 gives 8 and a source of 48 gives 24.
int AutoBitDepth(std::string_view formatId, int sourceDepth) {
  const settings::formats::OutputFormat format = settings::formats::LookupOutputFormat(formatId);
  if (format.id.empty()) return 0;
  std::string_view rest = format.bitDepths;
  int depth = 0;
  while (true) {
    const std::size_t comma = rest.find(',');
    depth = FieldValue(rest.substr(0, comma));
    // The test for a missing comma must come before remove_prefix: npos + 1 wraps to 0, which
    // would remove nothing and repeat the last field for good.
    if (depth >= sourceDepth || comma == std::string_view::npos) break;
    rest.remove_prefix(comma + 1);
  }
  return depth;
}

// Without a picture the depth is 0, which AutoBitDepth answers with the first depth a known format
// lists.
void NoteSourcePage(PageContext& page, FIBITMAP* taken) {
  page.sourceBitDepth = taken != nullptr ? static_cast<int>(FreeImage_GetBPP(taken)) : 0;
  page.sourceColourPalette = HasColourPalette(taken);
}

int AutomaticSourceDepth(const PageContext& page, FIBITMAP* picture) {
  // The pixel scan comes last because a picture without colour is read to its end; it is skipped
  // when an overlay already brought colour or the source had no colour palette. An 8-bit palette
  // page that still shows colour as RGB starts from 24, while a 48-bit source stays at 48.
  const bool colour = page.overlayColour || (page.sourceColourPalette && HasColourPixel(picture));
  return colour ? std::max(page.sourceBitDepth, kColourDepth) : page.sourceBitDepth;
}

// Compares the choice with and without the rise to 24. If a format allows "8,24", an 8-bit source
// gives 8 against 24, so colour matters; a 24-bit source gives 24 both times, so it does not.
bool OverlayColourMatters(const PageContext& page) {
  const OutputValues& output = page.run.output;
  return output.automaticDepth &&
         AutoBitDepth(output.formatName, page.sourceBitDepth) <
             AutoBitDepth(output.formatName, std::max(page.sourceBitDepth, kColourDepth));
}

Bitmap ConvertBitDepth(Bitmap picture, PageContext& page) {
  const OutputValues& output = page.run.output;
  const int target = output.automaticDepth ? AutoBitDepth(output.formatName,
                                                          AutomaticSourceDepth(page, picture.get()))
                                           : output.bitDepth;
  // Stored before the check for an empty picture, so the page has its depth on record even when
  // there is nothing to convert.
  page.outputBitDepth = target;
  if (!picture) return picture;
  // CMYK pixels only stay CMYK when CMYK is what is asked; every other depth starts from RGB.
  if (target != 32 && FreeImage_GetImageType(picture.get()) == FIT_BITMAP &&
      FreeImage_GetColorType(picture.get()) == FIC_CMYK) {
    picture = ConvertToRgb24(std::move(picture));
    if (!picture) return picture;
  }
  // CMYK mixed to RGB above already has 24 bits, so a target of 24 ends here.
  if (static_cast<int>(FreeImage_GetBPP(picture.get())) == target) return picture;

  switch (target) {
    case 1:
      return Apply(std::move(picture), [](FIBITMAP* dib) { return FreeImage_Dither(dib, FID_FS); });
    case 4: return Apply(std::move(picture), FreeImage_ConvertTo4Bits);
    case 8:
      if (InList(output.formatName, kGreyEightBitFormats)) {
        if (FreeImage_GetBPP(picture.get()) == 1) {
          return Replace(std::move(picture),
                         [](FIBITMAP* dib) { return ExpandBilevelTo8Bits(dib).release(); });
        }
        return Apply(std::move(picture), FreeImage_ConvertTo8Bits);
      }
      // The quantizer works on RGB colour, so other depths are brought to 24 bits first. It then
      // builds a palette of up to 256 colours with none reserved.
      if (FreeImage_GetBPP(picture.get()) != 24) picture = ConvertToRgb24(std::move(picture));
      return Apply(std::move(picture), [](FIBITMAP* dib) {
        return FreeImage_ColorQuantizeEx(dib, FIQ_WUQUANT, 256, 0, nullptr);
      });
    case 16:
      // The 16-bit converters accept standard bitmaps, not the deep or floating-point types, so
      // pictures above 32 bits go through 24-bit RGB.
      if (FreeImage_GetBPP(picture.get()) > 32) picture = ConvertToRgb24(std::move(picture));
      return Apply(std::move(picture), InList(output.formatName, kFiveFiveFiveFormats)
                                           ? FreeImage_ConvertTo16Bits555
                                           : FreeImage_ConvertTo16Bits565);
    case 24: return ConvertToRgb24(std::move(picture));
    case 32: return Apply(std::move(picture), FreeImage_ConvertTo32Bits);
    case 48: return Apply(std::move(picture), FreeImage_ConvertToRGB16);
    case 96: return Apply(std::move(picture), FreeImage_ConvertToRGBF);
    // The 0 that AutoBitDepth gives for an unknown format also ends here, as an empty picture.
    default: return {};
  }
}

}  // namespace quarlin::engine
