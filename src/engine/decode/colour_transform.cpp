#include "engine/decode/colour_transform.h"

#include <lcms2.h>
#include <tiffio.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/row_team.h"

namespace quarlin::engine {

namespace {

// FreeImage keeps 8-bit pixels in blue, green, red order on this platform.
static_assert(FI_RGBA_RED == 2 && FI_RGBA_BLUE == 0, "FreeImage pixels are expected as BGR(A)");

// lcms2 reports through a callback per context; each operation gets a context of its own, so
// the message lands in the string of the call that caused it, whatever thread it runs on.
void RecordError(cmsContext context, cmsUInt32Number /*code*/, const char* text) {
  auto* message = static_cast<std::string*>(cmsGetContextUserData(context));
  if (message != nullptr && message->empty() && text != nullptr) *message = text;
}

struct ContextDeleter {
  void operator()(cmsContext context) const noexcept { cmsDeleteContext(context); }
};
using Context = std::unique_ptr<std::remove_pointer_t<cmsContext>, ContextDeleter>;

struct ProfileCloser {
  void operator()(cmsHPROFILE profile) const noexcept { cmsCloseProfile(profile); }
};
using Profile = std::unique_ptr<std::remove_pointer_t<cmsHPROFILE>, ProfileCloser>;

struct TransformDeleter {
  void operator()(cmsHTRANSFORM transform) const noexcept { cmsDeleteTransform(transform); }
};
using Transform = std::unique_ptr<std::remove_pointer_t<cmsHTRANSFORM>, TransformDeleter>;

}  // namespace

// The message must outlive the context that points at it, and the context the transform and
// profiles made in it: members are destroyed in reverse order.
struct ColourTransform::State {
  std::unique_ptr<std::string> message = std::make_unique<std::string>();
  Context context{cmsCreateContext(nullptr, message.get())};
  Transform transform;

  State() {
    if (context) cmsSetLogErrorHandlerTHR(context.get(), RecordError);
  }
};

ColourTransform::ColourTransform() = default;
ColourTransform::~ColourTransform() = default;
ColourTransform::ColourTransform(ColourTransform&&) noexcept = default;
ColourTransform& ColourTransform::operator=(ColourTransform&&) noexcept = default;

ColourTransform::operator bool() const noexcept { return state_ && state_->transform; }

void ColourTransform::Apply(const void* in, void* out, std::uint32_t pixels) const {
  if (*this) cmsDoTransform(state_->transform.get(), in, out, pixels);
}

ColourTransform MakeTransform(std::unique_ptr<ColourTransform::State> state, std::string& why) {
  ColourTransform made;
  if (!state->transform) {
    why = state->message->empty() ? "lcms2 cannot make the colour transform"
                                  : "lcms2 cannot make the colour transform: " + *state->message;
    return made;
  }
  made.state_ = std::move(state);
  return made;
}

namespace {

// One transform may run on several threads at once: lcms2 (since 2.3) gives every call a copy
// of the transform's one-pixel cache, so the calls share nothing they write. The cache stays:
// pages with runs of equal pixels gain much from it.
constexpr cmsUInt32Number kFlags = cmsFLAGS_BLACKPOINTCOMPENSATION;

cmsColorSpaceSignature SignatureOf(ProfileSpace space) {
  switch (space) {
    case ProfileSpace::kRgb: return cmsSigRgbData;
    case ProfileSpace::kGrey: return cmsSigGrayData;
    case ProfileSpace::kCmyk: return cmsSigCmykData;
  }
  return cmsSigRgbData;
}

const char* NameOf(ProfileSpace space) {
  switch (space) {
    case ProfileSpace::kRgb: return "RGB";
    case ProfileSpace::kGrey: return "grey";
    case ProfileSpace::kCmyk: return "CMYK";
  }
  return "";
}

std::uint32_t BigEndian32(const std::uint8_t* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) |
         p[3];
}

// Checks what can be checked without lcms2, then lets lcms2 parse the profile in `context`.
Profile OpenChecked(cmsContext context, const std::string& message,
                    const std::vector<std::uint8_t>& bytes, ProfileSpace space, std::string& why) {
  if (bytes.empty()) {
    why = "the ICC profile is empty";
    return {};
  }
  if (bytes.size() > kLargestProfileBytes) {
    why = "the ICC profile of " + std::to_string(bytes.size()) + " bytes is larger than " +
          std::to_string(kLargestProfileBytes) + " bytes";
    return {};
  }
  if (bytes.size() < 132 || BigEndian32(bytes.data()) > bytes.size() ||
      BigEndian32(bytes.data()) < 132) {
    why = "the ICC profile is cut short or declares a wrong size";
    return {};
  }
  Profile profile(
      cmsOpenProfileFromMemTHR(context, bytes.data(), static_cast<cmsUInt32Number>(bytes.size())));
  if (!profile) {
    why = message.empty() ? "lcms2 cannot read the ICC profile"
                          : "lcms2 cannot read the ICC profile: " + message;
    return {};
  }
  if (cmsGetColorSpace(profile.get()) != SignatureOf(space)) {
    why = std::string("the ICC profile does not describe ") + NameOf(space) + " pixels";
    return {};
  }
  const cmsProfileClassSignature kind = cmsGetDeviceClass(profile.get());
  if (kind != cmsSigInputClass && kind != cmsSigDisplayClass && kind != cmsSigOutputClass &&
      kind != cmsSigColorSpaceClass) {
    why = "the ICC profile is of a class that does not describe a page's pixels";
    return {};
  }
  // Without a table of its own for the intent, lcms2 reads the perceptual one (AToB0).
  if (!cmsIsIntentSupported(profile.get(), INTENT_RELATIVE_COLORIMETRIC, LCMS_USED_AS_INPUT) &&
      !cmsIsIntentSupported(profile.get(), INTENT_PERCEPTUAL, LCMS_USED_AS_INPUT)) {
    why = "the ICC profile cannot be read from its colours to sRGB";
    return {};
  }
  return profile;
}

cmsUInt32Number InputFormat(TransformInput input) {
  switch (input) {
    case TransformInput::kCmyk8: return TYPE_CMYK_8;
    case TransformInput::kCmyk16: return TYPE_CMYK_16;
    case TransformInput::kLab16: return TYPE_Lab_16;
  }
  return TYPE_CMYK_8;
}

cmsUInt32Number OutputFormat(TransformOutput output) {
  return output == TransformOutput::kRgb8 ? TYPE_RGB_8 : TYPE_RGB_16;
}

Profile Srgb(cmsContext context) { return Profile(cmsCreate_sRGBProfileTHR(context)); }

// A grey profile with sRGB's white and tone curve (its parametric curve of type 4).
Profile SrgbGrey(cmsContext context) {
  constexpr cmsFloat64Number kSrgbCurve[5] = {2.4, 1.0 / 1.055, 0.055 / 1.055, 1.0 / 12.92,
                                              0.04045};
  cmsToneCurve* curve = cmsBuildParametricToneCurve(context, 4, kSrgbCurve);
  if (curve == nullptr) return {};
  Profile grey(cmsCreateGrayProfileTHR(context, cmsD50_xyY(), curve));
  cmsFreeToneCurve(curve);
  return grey;
}

std::vector<std::uint8_t> SavedVersion2(Profile profile) {
  std::vector<std::uint8_t> bytes;
  if (!profile) return bytes;
  cmsSetProfileVersion(profile.get(), 2.1);
  cmsUInt32Number size = 0;
  if (!cmsSaveProfileToMem(profile.get(), nullptr, &size) || size == 0) return bytes;
  bytes.resize(size);
  if (!cmsSaveProfileToMem(profile.get(), bytes.data(), &size) || size < 128) {
    bytes.clear();
    return bytes;
  }
  // lcms2 stamps the profile with the time it was made; a fixed date keeps every file written
  // with it the same from one run to the next.
  constexpr std::uint8_t kCreated[12] = {0x07, 0xE8, 0, 1, 0, 1, 0, 0, 0, 0, 0, 0};  // 2024-01-01
  std::memcpy(bytes.data() + 24, kCreated, sizeof kCreated);
  return bytes;
}

}  // namespace

std::string ProfileProblem(const std::vector<std::uint8_t>& profile, ProfileSpace space) {
  std::string message;
  const Context context(cmsCreateContext(nullptr, &message));
  if (!context) return "lcms2 has no memory left";
  cmsSetLogErrorHandlerTHR(context.get(), RecordError);
  std::string why;
  OpenChecked(context.get(), message, profile, space, why);
  return why;
}

ColourTransform CmykToSrgb(const std::vector<std::uint8_t>& profile, TransformInput input,
                           TransformOutput output, std::string& why) {
  auto state = std::make_unique<ColourTransform::State>();
  if (!state->context) {
    why = "lcms2 has no memory left";
    return {};
  }
  cmsContext context = state->context.get();
  const Profile source = OpenChecked(context, *state->message, profile, ProfileSpace::kCmyk, why);
  if (!source) return {};
  const Profile target = Srgb(context);
  if (!target) return MakeTransform(std::move(state), why);
  state->transform.reset(cmsCreateTransformTHR(context, source.get(), InputFormat(input),
                                               target.get(), OutputFormat(output),
                                               INTENT_RELATIVE_COLORIMETRIC, kFlags));
  return MakeTransform(std::move(state), why);
}

ColourTransform LabToSrgb(double whiteX, double whiteY, TransformOutput output, std::string& why) {
  auto state = std::make_unique<ColourTransform::State>();
  if (!state->context) {
    why = "lcms2 has no memory left";
    return {};
  }
  cmsContext context = state->context.get();
  cmsCIExyY white = *cmsD50_xyY();
  // A white point off the chromaticity diagram would make every colour meaningless.
  if (whiteX > 0.0 && whiteY > 0.0 && whiteX + whiteY < 1.0) {
    white.x = whiteX;
    white.y = whiteY;
  }
  const Profile source(cmsCreateLab4ProfileTHR(context, &white));
  const Profile target = Srgb(context);
  // lcms2 samples L*a*b* to sRGB into a table. At its usual size the table is coarse enough to
  // show in 16-bit results (a smooth gradient comes out most of an 8-bit step off on average),
  // so deep pages get the finer table: it takes longer to make, not to apply.
  const cmsUInt32Number flags =
      output == TransformOutput::kRgb16 ? kFlags | cmsFLAGS_HIGHRESPRECALC : kFlags;
  if (source && target) {
    state->transform.reset(cmsCreateTransformTHR(
        context, source.get(), InputFormat(TransformInput::kLab16), target.get(),
        OutputFormat(output), INTENT_RELATIVE_COLORIMETRIC, flags));
  }
  return MakeTransform(std::move(state), why);
}

void LabWhitePoint(TIFF* tiff, double& whiteX, double& whiteY) {
  float* white = nullptr;
  whiteX = whiteY = 0.0;
  if (TIFFGetField(tiff, TIFFTAG_WHITEPOINT, &white) == 1 && white != nullptr) {
    whiteX = white[0];
    whiteY = white[1];
  }
}

ColourTransform LabPageToSrgb(TIFF* tiff, TransformOutput output, std::string& why) {
  double x = 0.0, y = 0.0;
  LabWhitePoint(tiff, x, y);
  return LabToSrgb(x, y, output, why);
}

double LabSample(unsigned s, std::uint64_t raw, unsigned bits, bool icc) {
  if (s == 0) {
    return static_cast<double>(raw) * 100.0 / static_cast<double>((std::uint64_t{1} << bits) - 1);
  }
  const double scale = bits == 8 ? 1.0 : 256.0;
  if (icc) return static_cast<double>(raw) / scale - 128.0;
  const std::uint64_t sign = std::uint64_t{1} << (bits - 1);
  return static_cast<double>(static_cast<std::int64_t>((raw ^ sign) - sign)) / scale;
}

std::vector<std::uint16_t> LabEncodingTable(unsigned bits, bool icc) {
  const std::size_t entries = std::size_t{1} << bits;
  std::vector<std::uint16_t> table(entries * 3);
  for (std::size_t raw = 0; raw < entries; ++raw) {
    std::uint16_t encoded[3];
    EncodeLab16(LabSample(0, raw, bits, icc), LabSample(1, raw, bits, icc),
                LabSample(2, raw, bits, icc), encoded);
    for (unsigned s = 0; s < 3; ++s) table[s * entries + raw] = encoded[s];
  }
  return table;
}

void EncodeLab16(double lightness, double a, double b, std::uint16_t out[3]) {
  // NaN would survive the encoder's clamping; such a sample reads as black.
  const auto finite = [](double v) { return std::isfinite(v) ? v : 0.0; };
  const cmsCIELab lab{finite(lightness), finite(a), finite(b)};
  cmsFloat2LabEncoded(out, &lab);
}

bool DecoderConvertsToSrgb(std::uint16_t photometric, const std::vector<std::uint8_t>& profile) {
  if (photometric == PHOTOMETRIC_CIELAB || photometric == PHOTOMETRIC_ICCLAB) return true;
  return photometric == PHOTOMETRIC_SEPARATED && !profile.empty() &&
         ProfileProblem(profile, ProfileSpace::kCmyk).empty();
}

ColourTransform RowsToSrgb(const std::vector<std::uint8_t>& profile, bool grey, std::string& why) {
  auto state = std::make_unique<ColourTransform::State>();
  if (!state->context) {
    why = "lcms2 has no memory left";
    return {};
  }
  cmsContext context = state->context.get();
  const ProfileSpace space = grey ? ProfileSpace::kGrey : ProfileSpace::kRgb;
  const Profile source = OpenChecked(context, *state->message, profile, space, why);
  if (!source) return {};
  const Profile target = grey ? SrgbGrey(context) : Srgb(context);
  const cmsUInt32Number format = grey ? TYPE_GRAY_8 : TYPE_RGB_8;
  if (target) {
    state->transform.reset(cmsCreateTransformTHR(context, source.get(), format, target.get(),
                                                 format, INTENT_RELATIVE_COLORIMETRIC, kFlags));
  }
  return MakeTransform(std::move(state), why);
}

namespace {

// Where a picture's samples are and in which lcms2 format.
struct PictureSamples {
  ProfileSpace space = ProfileSpace::kRgb;
  cmsUInt32Number format = 0;
  bool palette = false;  // the palette entries are transformed, not the pixels
};

bool SamplesOf(FIBITMAP* picture, PictureSamples& samples) {
  const unsigned bits = FreeImage_GetBPP(picture);
  const FREE_IMAGE_COLOR_TYPE colour = FreeImage_GetColorType(picture);
  switch (FreeImage_GetImageType(picture)) {
    case FIT_BITMAP:
      if (bits == 24 && colour == FIC_RGB) {
        samples = {ProfileSpace::kRgb, TYPE_BGR_8, false};
      } else if (bits == 32 && (colour == FIC_RGB || colour == FIC_RGBALPHA)) {
        samples = {ProfileSpace::kRgb, TYPE_BGRA_8, false};
      } else if (bits == 8 && colour == FIC_MINISBLACK) {
        samples = {ProfileSpace::kGrey, TYPE_GRAY_8, false};
      } else if (bits <= 8 && colour == FIC_PALETTE) {
        samples = {ProfileSpace::kRgb, TYPE_BGRA_8, true};
      } else {
        return false;
      }
      return true;
    case FIT_RGB16: samples = {ProfileSpace::kRgb, TYPE_RGB_16, false}; return true;
    case FIT_RGBA16: samples = {ProfileSpace::kRgb, TYPE_RGBA_16, false}; return true;
    case FIT_UINT16: samples = {ProfileSpace::kGrey, TYPE_GRAY_16, false}; return true;
    case FIT_RGBF: samples = {ProfileSpace::kRgb, TYPE_RGB_FLT, false}; return true;
    case FIT_RGBAF: samples = {ProfileSpace::kRgb, TYPE_RGBA_FLT, false}; return true;
    case FIT_FLOAT: samples = {ProfileSpace::kGrey, TYPE_GRAY_FLT, false}; return true;
    default: return false;
  }
}

// The transform of a picture with `samples` in place, lcms2 copying any alpha.
ColourTransform PictureTransform(const PictureSamples& samples,
                                 const std::vector<std::uint8_t>& profile, std::string& why) {
  auto state = std::make_unique<ColourTransform::State>();
  if (!state->context) {
    why = "lcms2 has no memory left";
    return {};
  }
  cmsContext context = state->context.get();
  const Profile source = OpenChecked(context, *state->message, profile, samples.space, why);
  if (!source) return {};
  const Profile target = samples.space == ProfileSpace::kGrey ? SrgbGrey(context) : Srgb(context);
  if (target) {
    state->transform.reset(
        cmsCreateTransformTHR(context, source.get(), samples.format, target.get(), samples.format,
                              INTENT_RELATIVE_COLORIMETRIC, kFlags | cmsFLAGS_COPY_ALPHA));
  }
  return MakeTransform(std::move(state), why);
}

}  // namespace

ColourTransform Rgb16PictureToSrgb(const std::vector<std::uint8_t>& profile, std::string& why) {
  return PictureTransform({ProfileSpace::kRgb, TYPE_RGB_16, false}, profile, why);
}

bool ConvertPictureToSrgb(FIBITMAP* picture, const std::vector<std::uint8_t>& profile,
                          std::string& why) {
  PictureSamples samples;
  if (picture == nullptr || !SamplesOf(picture, samples)) {
    why = "pictures of this type are not converted to sRGB";
    return false;
  }
  const ColourTransform transform = PictureTransform(samples, profile, why);
  if (!transform) return false;
  if (samples.palette) {
    RGBQUAD* palette = FreeImage_GetPalette(picture);
    const unsigned entries = FreeImage_GetColorsUsed(picture);
    if (palette != nullptr && entries > 0) transform.Apply(palette, palette, entries);
    return true;
  }
  const unsigned width = FreeImage_GetWidth(picture);
  const unsigned height = FreeImage_GetHeight(picture);
  // Formats of equal size on both sides may be transformed in place, by several threads at once.
  RowTeam team(kMaxColourHelpers);
  team.ForRows(height, width, [&](unsigned /*part*/, std::uint32_t first, std::uint32_t end) {
    for (std::uint32_t y = first; y < end; ++y) {
      BYTE* line = FreeImage_GetScanLine(picture, static_cast<int>(y));
      transform.Apply(line, line, width);
    }
  });
  return true;
}

const std::vector<std::uint8_t>& SrgbProfile() {
  static const std::vector<std::uint8_t> bytes = SavedVersion2(Srgb(nullptr));
  return bytes;
}

const std::vector<std::uint8_t>& SrgbGreyProfile() {
  static const std::vector<std::uint8_t> bytes = SavedVersion2(SrgbGrey(nullptr));
  return bytes;
}

}  // namespace quarlin::engine
