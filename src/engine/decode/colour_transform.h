#pragma once
// Colour management with lcms2. CMYK pages with a profile of their own and CIE L*a*b* pages
// become sRGB while they are decoded; RGB and grey pages with a profile become sRGB after
// decoding when the settings ask for it. Every transform is relative colorimetric with
// black-point compensation: the paper white becomes the screen white, and the deepest black
// the source can show becomes sRGB black, as a print proof on screen looks.
//
// Profiles come from files, so nothing here trusts them: a profile that lcms2 cannot parse, of
// the wrong class or colour space, or of an absurd size is refused with a reason, and the page
// keeps its pixels (CMYK falls back to the plain formula, RGB and grey stay as stored).

#include <FreeImage.h>
#include <tiffio.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace quarlin::engine {

// Helper threads a whole page's colour transform may borrow from the run's free slots.
inline constexpr unsigned kMaxColourHelpers = 3;

// Profiles larger than this are neither read nor written: a JPEG carries a profile in at most
// 255 numbered segments of 65,519 bytes, and real profiles stay far below that.
inline constexpr std::size_t kLargestProfileBytes = std::size_t{255} * 65519;

// What the colour of a page's pixels means once it is decoded.
enum class PageColour : std::uint8_t {
  kAsStored,  // the page's own colour space; its profile (if any) describes it
  kSrgb,      // converted to sRGB (or grey with sRGB's tone curve)
};

// The colour spaces a source profile is checked against.
enum class ProfileSpace : std::uint8_t { kRgb, kGrey, kCmyk };

// Why `profile` cannot describe pixels of `space`; empty when lcms2 reads it and it can.
std::string ProfileProblem(const std::vector<std::uint8_t>& profile, ProfileSpace space);

// The sample layouts a decoder hands to a transform, per pixel, without padding.
enum class TransformInput : std::uint8_t {
  kCmyk8,   // C, M, Y, K, 0 = no ink
  kCmyk16,  // the same in 16 bits, machine byte order
  kLab16,   // L*, a*, b* in 16 bits, encoded as lcms2's TYPE_Lab_16 (EncodeLab16)
};
enum class TransformOutput : std::uint8_t {
  kRgb8,   // red, green, blue, 8 bits each
  kRgb16,  // the same in 16 bits, machine byte order
};

// One lcms2 transform and the context that owns it.
class ColourTransform {
 public:
  ColourTransform();
  ~ColourTransform();
  ColourTransform(ColourTransform&&) noexcept;
  ColourTransform& operator=(ColourTransform&&) noexcept;
  ColourTransform(const ColourTransform&) = delete;
  ColourTransform& operator=(const ColourTransform&) = delete;

  explicit operator bool() const noexcept;
  // Transforms `pixels` pixels from `in` to `out` in the formats the transform was made for.
  // Several threads may call it at once on rows of their own.
  void Apply(const void* in, void* out, std::uint32_t pixels) const;

  struct State;

 private:
  std::unique_ptr<State> state_;
  friend ColourTransform MakeTransform(std::unique_ptr<State> state, std::string& why);
};

// A CMYK page's own profile to sRGB. Empty, with the reason in `why`, when the profile cannot
// be used.
ColourTransform CmykToSrgb(const std::vector<std::uint8_t>& profile, TransformInput input,
                           TransformOutput output, std::string& why);
// CIE L*a*b* relative to the white point (x, y) to sRGB; x = y = 0 means D50, the white of
// ICC's L*a*b*. Empty only when lcms2 runs out of memory.
ColourTransform LabToSrgb(double whiteX, double whiteY, TransformOutput output, std::string& why);

// The white point of the L*a*b* page `tiff` stands on, as LabToSrgb takes it (0, 0 without).
void LabWhitePoint(TIFF* tiff, double& whiteX, double& whiteY);
// LabToSrgb for the L*a*b* page `tiff` stands on, relative to its own white point.
ColourTransform LabPageToSrgb(TIFF* tiff, TransformOutput output, std::string& why);

// L* 0..100 and a*, b* about -128..127 in TransformInput::kLab16's encoding.
void EncodeLab16(double lightness, double a, double b, std::uint16_t out[3]);

// Sample `s` (0: L*, 1: a*, 2: b*) of an integer L*a*b* pixel of `bits` bits a sample stored
// as `raw`: L* 0..100, a* and b* in about -128..127. `icc`: ICC L*a*b*, whose a* and b* are
// stored with an offset of half their range; else they are signed.
double LabSample(unsigned s, std::uint64_t raw, unsigned bits, bool icc);

// Every stored value of such samples (8 or 16 bits) in TransformInput::kLab16's encoding:
// 2^bits entries for L*, then a*, then b*. Each sample is encoded on its own, so a page with
// more pixels than the table has entries is encoded faster through it, to the same values.
std::vector<std::uint16_t> LabEncodingTable(unsigned bits, bool icc);

// True when the decoder turns this page's colour into sRGB: L*a*b* pages always, CMYK pages
// with a profile that can be used.
bool DecoderConvertsToSrgb(std::uint16_t photometric, const std::vector<std::uint8_t>& profile);

// Rows of 8-bit RGB pixels (red first) or grey pixels described by `profile` to sRGB (grey:
// sRGB's tone curve), in place: Apply(row, row, width). Empty, with the reason in `why`, when
// the profile cannot be used.
ColourTransform RowsToSrgb(const std::vector<std::uint8_t>& profile, bool grey, std::string& why);

// Re-expresses an RGB, palette or grey picture described by `profile` in sRGB (grey pictures:
// grey with sRGB's tone curve), in place and at the picture's own depth. False, with the reason
// in `why` and the picture untouched, when the profile or the picture's type does not allow it.
bool ConvertPictureToSrgb(FIBITMAP* picture, const std::vector<std::uint8_t>& profile,
                          std::string& why);

// The transform ConvertPictureToSrgb applies to a 48-bit RGB picture's rows (red first, 16
// bits a sample in machine order, in place), for converting them while the page is decoded.
// Empty, with the reason in `why`, when the profile cannot be used.
ColourTransform Rgb16PictureToSrgb(const std::vector<std::uint8_t>& profile, std::string& why);

// The profiles sRGB pictures are tagged with: lcms2's sRGB, and a grey profile with sRGB's
// white and tone curve. Version 2 profiles, which every reader takes.
const std::vector<std::uint8_t>& SrgbProfile();
const std::vector<std::uint8_t>& SrgbGreyProfile();

}  // namespace quarlin::engine
