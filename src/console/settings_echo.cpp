/*
 * Walks one constant table that both prints the settings of a run and validates them, so lines and
 * checks come in table order. EchoAndCheckSettings is the way in: for a row it asks Applies
 * whether the row concerns this run, then either writes the label with ValueText when debug is on,
 * or hands the row to Passes. The first failed check ends the walk and its message is the result.
 * Values are read from settings::g_settings, so options and profiles have to be applied
 * beforehand; nothing here changes a setting.
 */
#include "console/settings_echo.h"

#include <cstdint>

#include "console/console_texts.h"
#include "console/options.h"
#include "engine/overlay/watermark_font.h"
#include "platform/console.h"
#include "platform/files.h"
#include "resources/language.h"
#include "settings/formats.h"
#include "settings/keywords.h"
#include "settings/settings.h"
#include "util/text_util.h"

namespace quarlin::console {

namespace {

using settings::SettingId;
using S = settings::SettingId;
namespace kw = settings::keywords;

// How a value is written: a keyword vocabulary selector (0 and up), or one of these forms.
constexpr int kPlain = -1;        // number in decimal, switch as 0/1, text as stored
// The special forms are negative so that they cannot collide with a vocabulary selector; ValueText
// takes anything from 0 up as a keyword lookup.
constexpr int kTwoDecimals = -2;  // the gamma: 1 is written 1.00

// When a row applies.
struct When {
  // The kind decides which other members count: format for the two format kinds, id for IsSet, id
  // and value for Equals. The rest keep neutral values and are not read.
  enum Kind : std::uint8_t { Always, InputFormat, OutputFormat, IsSet, Equals } kind = Always;
  std::string_view format;
  SettingId id{};
  int value = 0;
};

// The default kind is Always, so an empty initialiser is enough for a row without a condition.
constexpr When kAlways{};
// The name is compared exactly, letter case included, so callers have to pass the spelling used in
// the table, such as "tiff". A name that matches no row skips that format's lines and its checks
// without a message.
constexpr When Input(std::string_view format) { return {When::InputFormat, format, {}, 0}; }
constexpr When Output(std::string_view format) { return {When::OutputFormat, format, {}, 0}; }
// Set means that the setting's whole-number value is not 0. This suits switches and codes; a text
// setting reads as 0 and would therefore not count as set.
constexpr When IsSet(SettingId id) { return {When::IsSet, {}, id, 0}; }
// Selects one code of a setting with several choices. With doFrame at 2, for example, the "Frame:
// " line still appears, but the rows for sides, colours and opacity, which ask for 1, are left
// out.
constexpr When Is(SettingId id, int value) { return {When::Equals, {}, id, value}; }

// The rule a checking row applies to its setting. A new rule needs a case in Passes as well, since
// a value without one is treated as failed there.
enum class Check : std::uint8_t {
  None,
  BitDepth,        // the output format allows the depth; 0 (automatic) always passes
  Quality,         // 1 to 100
  NotZero,         // a size of 0 cannot be resized to
  Positive,        // 1 or more
  Percent,         // -100 to 100
  Gamma,           // 0.01 to 9.99 as 32-bit floats; not a number fails
  WatermarkFont,   // the run's watermark font can be made
  WatermarkImage,  // the picture is an existing file of at least one byte
};

// A row either echoes a labelled value (label not empty) or checks a setting.
struct EchoRow {
  // The condition covers the whole row, including the second value of a pair. It holds for checks
  // too: a bad size is not reported while resizing is off.
  When when;
  // An empty label is what marks a row as a check, so an echo row has to have a label; otherwise
  // its value would not be printed. The views refer to string literals, which live as long as the
  // program.
  std::string_view label;
  SettingId id{};
  int form = kPlain;
  std::string_view joiner;  // not empty: a second value follows, after this text
  SettingId second{};
  int secondForm = kPlain;
  Check check = Check::None;
  std::string_view error;
};

// The form defaults to kPlain, so rows for numbers, switches and texts can leave it out, while
// keyword rows name their vocabulary. The check stays None and the error empty, as an echo row
// does not use them.
constexpr EchoRow Echo(When when, std::string_view label, SettingId id, int form = kPlain) {
  EchoRow row;
  row.when = when;
  row.label = label;
  row.id = id;
  row.form = form;
  return row;
}
// Builds on Echo and adds the second value, so both parts share one label and one condition. The
// joiner must not be empty, or the second value is dropped from the line.
constexpr EchoRow EchoPair(When when, std::string_view label, SettingId id, int form,
                           std::string_view joiner, SettingId second, int secondForm) {
  EchoRow row = Echo(when, label, id, form);
  row.joiner = joiner;
  row.second = second;
  row.secondForm = secondForm;
  return row;
}
// Leaves the label empty, which is what sends the row to Passes instead of the output. The id is
// also used to look up the profile line that set the value, so it should name the setting the
// error speaks of.
constexpr EchoRow Test(When when, SettingId id, Check check, std::string_view error) {
  EchoRow row;
  row.when = when;
  row.id = id;
  row.check = check;
  row.error = error;
  return row;
}

// clang-format off
constexpr EchoRow kEchoTable[] = {
  // Load options of the input format.
  Echo(Input("dds"),  "DDS Load As: ",          S::ddsLoadAs,          kw::kDdsLoad),
  Echo(Input("gif"),  "GIF Frame Loading: ",    S::gifFrameLoading,    kw::kFrameLoading),
  Echo(Input("ico"),  "ICO Frame Loading: ",    S::icoFrameLoading,    kw::kFrameLoading),
  Echo(Input("psd"),  "PSD Color Mode: ",       S::psdColorMode,       kw::kColorMode),
  Echo(Input("raw"),  "RAW Load As: ",          S::rawLoadAs,          kw::kRawLoad),
  Echo(Input("raw"),  "RAW Header Size: ",      S::rawHeaderSize),
  Echo(Input("raw"),  "RAW Image Width: ",      S::rawImageWidth),
  Echo(Input("raw"),  "RAW Image Height: ",     S::rawImageHeight),
  Echo(Input("raw"),  "RAW Tone Mapping: ",     S::rawToneMapping,     kw::kToneMapping),
  Echo(Input("tiff"), "TIFF Frame Loading: ",   S::tiffFrameLoading,   kw::kFrameLoading),
  Test(kAlways, S::maxPageMemory, Check::Positive, "Error: Invalid max-page-memory value"),

  // Settings of the output format: its lines first, then its checks.
  Echo(Output("bmp"),  "BMP BPP: ",             S::bmpBpp),
  Echo(Output("bmp"),  "BMP Compression: ",     S::bmpCompression,     kw::kCompression),
  Echo(Output("bmp"),  "BMP Color Table: ",     S::bmpColorTable,      kw::kColorTable),
  Test(Output("bmp"),  S::bmpBpp,  Check::BitDepth, "Error: Invalid bmp-bpp value"),
  Echo(Output("dds"),  "DDS BPP: ",             S::ddsBpp),
  Test(Output("dds"),  S::ddsBpp,  Check::BitDepth, "Error: Invalid dds-bpp value"),
  Echo(Output("exr"),  "EXR BPP: ",             S::exrBpp),
  Echo(Output("exr"),  "EXR Compression: ",     S::exrCompression,     kw::kCompression),
  Test(Output("exr"),  S::exrBpp,  Check::BitDepth, "Error: Invalid exr-bpp value"),
  Echo(Output("gif"),  "GIF BPP: ",             S::gifBpp),
  Test(Output("gif"),  S::gifBpp,  Check::BitDepth, "Error: Invalid gif-bpp value"),
  Echo(Output("hdr"),  "HDR BPP: ",             S::hdrBpp),
  Test(Output("hdr"),  S::hdrBpp,  Check::BitDepth, "Error: Invalid hdr-bpp value"),
  Echo(Output("ico"),  "ICO BPP: ",             S::icoBpp),
  Test(Output("ico"),  S::icoBpp,  Check::BitDepth, "Error: Invalid ico-bpp value"),
  Echo(Output("j2k"),  "J2K BPP: ",             S::j2kBpp),
  Test(Output("j2k"),  S::j2kBpp,  Check::BitDepth, "Error: Invalid j2k-bpp value"),
  Echo(Output("jng"),  "JNG BPP: ",             S::jngBpp),
  Test(Output("jng"),  S::jngBpp,  Check::BitDepth, "Error: Invalid jng-bpp value"),
  Echo(Output("jp2"),  "JP2 BPP: ",             S::jp2Bpp),
  Test(Output("jp2"),  S::jp2Bpp,  Check::BitDepth, "Error: Invalid jp2-bpp value"),
  Echo(Output("jpg"),  "JPG BPP: ",             S::jpgBpp),
  Echo(Output("jpg"),  "JPG Quality: ",         S::jpgQuality),
  Echo(Output("jpg"),  "JPG Chroma Subsampling: ", S::jpgChroma,       kw::kChroma),
  Echo(Output("jpg"),  "JPG Save As: ",         S::jpgSaveAs,          kw::kJpegSave),
  Echo(Output("jpg"),  "ICC Handling: ",        S::iccHandling,        kw::kIccHandling),
  Echo(Output("jpg"),  "Metadata: ",            S::metadata,           kw::kMetadata),
  Test(Output("jpg"),  S::jpgBpp,     Check::BitDepth, "Error: Invalid jpg-bpp value"),
  Test(Output("jpg"),  S::jpgQuality, Check::Quality,  "Error: Invalid jpg-quality value"),
  Echo(Output("jxr"),  "JXR BPP: ",             S::jxrBpp),
  Test(Output("jxr"),  S::jxrBpp,  Check::BitDepth, "Error: Invalid jxr-bpp value"),
  Echo(Output("pbm"),  "PBM BPP: ",             S::pbmBpp),
  Test(Output("pbm"),  S::pbmBpp,  Check::BitDepth, "Error: Invalid pbm-bpp value"),
  Echo(Output("pcx"),  "PCX BPP: ",             S::pcxBpp),
  Test(Output("pcx"),  S::pcxBpp,  Check::BitDepth, "Error: Invalid pcx-bpp value"),
  Echo(Output("pfm"),  "PFM BPP: ",             S::pfmBpp),
  Test(Output("pfm"),  S::pfmBpp,  Check::BitDepth, "Error: Invalid pfm-bpp value"),
  Echo(Output("pgm"),  "PGM BPP: ",             S::pgmBpp),
  Test(Output("pgm"),  S::pgmBpp,  Check::BitDepth, "Error: Invalid pgm-bpp value"),
  Echo(Output("png"),  "PNG BPP: ",             S::pngBpp),
  Echo(Output("png"),  "PNG Compression: ",     S::pngCompression,     kw::kCompression),
  Echo(Output("png"),  "PNG Interlaced: ",      S::pngInterlaced),
  Test(Output("png"),  S::pngBpp,  Check::BitDepth, "Error: Invalid png-bpp value"),
  Echo(Output("ppm"),  "PPM BPP: ",             S::ppmBpp),
  Test(Output("ppm"),  S::ppmBpp,  Check::BitDepth, "Error: Invalid ppm-bpp value"),
  Echo(Output("psd"),  "PSD BPP: ",             S::psdBpp),
  Test(Output("psd"),  S::psdBpp,  Check::BitDepth, "Error: Invalid psd-bpp value"),
  Echo(Output("tga"),  "TGA BPP: ",             S::tgaBpp),
  Echo(Output("tga"),  "TGA Compression: ",     S::tgaCompression,     kw::kCompression),
  Test(Output("tga"),  S::tgaBpp,  Check::BitDepth, "Error: Invalid tga-bpp value"),
  Echo(Output("tiff"), "TIFF BPP: ",            S::tiffBpp),
  Echo(Output("tiff"), "TIFF Compression: ",    S::tiffCompression,    kw::kCompression),
  Echo(Output("tiff"), "TIFF Color Mode: ",     S::tiffColorMode,      kw::kColorMode),
  Test(Output("tiff"), S::tiffBpp, Check::BitDepth, "Error: Invalid tiff-bpp value"),
  Echo(Output("wbmp"), "WBMP BPP: ",            S::wbmpBpp),
  Test(Output("wbmp"), S::wbmpBpp, Check::BitDepth, "Error: Invalid wbmp-bpp value"),
  Echo(Output("webp"), "WEBP BPP: ",            S::webpBpp),
  Echo(Output("webp"), "WEBP Quality: ",        S::webpQuality),
  Test(Output("webp"), S::webpBpp,     Check::BitDepth, "Error: Invalid webp-bpp value"),
  Test(Output("webp"), S::webpQuality, Check::Quality,  "Error: Invalid webp-quality value"),
  Echo(Output("xpm"),  "XPM BPP: ",             S::xpmBpp),
  Test(Output("xpm"),  S::xpmBpp,  Check::BitDepth, "Error: Invalid xpm-bpp value"),

  // Rotation.
  Echo(IsSet(S::doImageRotation), "Image Rotation Type: ",       S::imageRotationType, kw::kRotationType),
  Echo(IsSet(S::doImageRotation), "Image Rotation: ",            S::imageRotation),
  Echo(IsSet(S::doImageRotation), "Image Rotation Back Color: ", S::imageRotationBackColor),

  // Resizing: only a size of 0 is refused; negative sizes pass.
  EchoPair(IsSet(S::doImageResize), "Width: ",  S::imageWidth,  kPlain, " ", S::imageWidthUnit,  kw::kSizeUnit),
  Test(IsSet(S::doImageResize), S::imageWidth,  Check::NotZero, "Error: Invalid width value"),
  EchoPair(IsSet(S::doImageResize), "Height: ", S::imageHeight, kPlain, " ", S::imageHeightUnit, kw::kSizeUnit),
  Test(IsSet(S::doImageResize), S::imageHeight, Check::NotZero, "Error: Invalid height value"),
  Echo(IsSet(S::doImageResize), "Keep Aspect Ratio: ",      S::keepAspectRatio),
  Echo(IsSet(S::doImageResize), "Image Resize Type: ",      S::imageResizeType,      kw::kResizeType),
  Echo(IsSet(S::doImageResize), "Image Resize Algorithm: ", S::imageResizeAlgorithm, kw::kResizeAlgorithm),

  // Flips.
  Echo(kAlways, "Flip Horizontal: ", S::doImageFlipHorizontal),
  Echo(kAlways, "Flip Vertical: ",   S::doImageFlipVertical),

  // Colour correction.
  Echo(IsSet(S::doImageColorCorrection), "Brightness: ", S::imageBrightness),
  Test(IsSet(S::doImageColorCorrection), S::imageBrightness, Check::Percent, "Error: Invalid brightness value"),
  Echo(IsSet(S::doImageColorCorrection), "Contrast: ",   S::imageContrast),
  Test(IsSet(S::doImageColorCorrection), S::imageContrast,   Check::Percent, "Error: Invalid contrast value"),
  Echo(IsSet(S::doImageColorCorrection), "Gamma: ",      S::imageGamma, kTwoDecimals),
  Test(IsSet(S::doImageColorCorrection), S::imageGamma,      Check::Gamma,   "Error: Invalid gamma value"),
  Echo(IsSet(S::doImageColorCorrection), "Invert: ",     S::imageInvert),

  // Greyscale, threshold, dithering.
  Echo(kAlways,                     "Greyscale: ",                 S::doImageGreyscale),
  Echo(IsSet(S::doImageThreshold),  "Image Threshold: ",           S::imageThreshold),
  Echo(IsSet(S::doImageDither),     "Image Dithering Algorithm: ", S::imageDitherAlgorithm, kw::kDither),

  // Frame borders.
  Echo(kAlways,         "Frame: ",              S::doFrame, kw::kFrameType),
  Echo(Is(S::doFrame, 1), "Frame left: ",         S::solidLeft),
  Echo(Is(S::doFrame, 1), "Frame right: ",        S::solidRight),
  Echo(Is(S::doFrame, 1), "Frame top: ",          S::solidTop),
  Echo(Is(S::doFrame, 1), "Frame bottom: ",       S::solidBottom),
  Echo(Is(S::doFrame, 1), "Frame left color: ",   S::solidLeftColor),
  Echo(Is(S::doFrame, 1), "Frame right color: ",  S::solidRightColor),
  Echo(Is(S::doFrame, 1), "Frame top color: ",    S::solidTopColor),
  Echo(Is(S::doFrame, 1), "Frame bottom color: ", S::solidBottomColor),
  Echo(Is(S::doFrame, 1), "Frame opacity: ",      S::solidOpacity),

  // Watermark: 1 text, 2 picture.
  Echo(kAlways, "Watermark: ", S::doWatermark, kw::kWatermarkType),
  Echo(Is(S::doWatermark, 1), "Watermark text: ",               S::text),
  Echo(Is(S::doWatermark, 1), "Watermark font: ",               S::font),
  Echo(Is(S::doWatermark, 1), "Watermark font size: ",          S::fontSize),
  Echo(Is(S::doWatermark, 1), "Watermark font leading: ",       S::fontLeading),
  Echo(Is(S::doWatermark, 1), "Watermark font color: ",         S::fontColor),
  Echo(Is(S::doWatermark, 1), "Watermark font style: ",         S::fontStyle,     kw::kFontStyle),
  Echo(Is(S::doWatermark, 1), "Watermark font effect: ",        S::fontEffect,    kw::kFontEffect),
  Echo(Is(S::doWatermark, 1), "Watermark text antialiasing: ",  S::textAntialiasing),
  Echo(Is(S::doWatermark, 1), "Watermark text alignment: ",     S::textAlignment, kw::kAlignment),
  Echo(Is(S::doWatermark, 1), "Watermark text padding: ",       S::textPadding),
  Echo(Is(S::doWatermark, 1), "Watermark text opacity: ",       S::textOpacity),
  Echo(Is(S::doWatermark, 1), "Watermark background color: ",   S::backColor),
  Echo(Is(S::doWatermark, 1), "Watermark background opacity: ", S::backOpacity),
  Echo(Is(S::doWatermark, 1), "Watermark boundary: ",           S::textBoundary,  kw::kBoundary),
  Echo(Is(S::doWatermark, 1), "Watermark position: ",           S::textPosition,  kw::kPosition),
  EchoPair(Is(S::doWatermark, 1), "Watermark offset (x/y): ",   S::textXOffset, kPlain, "/", S::textYOffset, kPlain),
  Echo(Is(S::doWatermark, 1), "Watermark rotation: ",           S::textRotation),
  Echo(Is(S::doWatermark, 1), "Watermark size/mode: ",          S::textSize,      kw::kSizeMode),
  Test(Is(S::doWatermark, 1), S::font, Check::WatermarkFont, "Error: Invalid watermark font"),
  Echo(Is(S::doWatermark, 2), "Watermark image: ",              S::image),
  Echo(Is(S::doWatermark, 2), "Watermark greyscale: ",          S::imageGreyscale),
  Echo(Is(S::doWatermark, 2), "Watermark opacity: ",            S::imageOpacity),
  Echo(Is(S::doWatermark, 2), "Watermark boundary: ",           S::imageBoundary, kw::kBoundary),
  Echo(Is(S::doWatermark, 2), "Watermark position: ",           S::imagePosition, kw::kPosition),
  EchoPair(Is(S::doWatermark, 2), "Watermark offset (x/y): ",   S::imageXOffset, kPlain, "/", S::imageYOffset, kPlain),
  Echo(Is(S::doWatermark, 2), "Watermark rotation: ",           S::watermarkImageRotation),
  Echo(Is(S::doWatermark, 2), "Watermark size/mode: ",          S::imageSize,     kw::kSizeMode),
  Test(Is(S::doWatermark, 2), S::image, Check::WatermarkImage, "Error: Invalid watermark image"),

  // Output names and times.
  Echo(kAlways,                  "Filename Mask: ",    S::filenameMask),
  Echo(kAlways,                  "File Timestamp: ",   S::fileTimestamp,   kw::kTimestamp),
  Echo(Is(S::fileTimestamp, 2),  "Custom Timestamp: ", S::customTimestamp),
  Echo(kAlways,                  "Keep Subfolders: ",  S::keepSubfolders),
};
// clang-format on

// The setting as a whole number (codes, switches, sizes); texts read as 0.
std::int64_t IntegerValue(SettingId id) {
  // The descriptor gives the field's place and type; the accessor has to match the storage, hence
  // the switch before any read. Reals lose their fraction towards zero, so 0.75 reads as 0 and
  // -1.5 as -1.
  const settings::SettingDescriptor& d = settings::Descriptor(id);
  switch (settings::StorageOf(d.type)) {
    case settings::Storage::Int8: return settings::Int8Field(settings::g_settings, d);
    case settings::Storage::Int32: return settings::Int32Field(settings::g_settings, d);
    case settings::Storage::Float:
      return static_cast<std::int64_t>(settings::FloatField(settings::g_settings, d));
    case settings::Storage::String: return 0;
  }
  // Reached only if the storage kind is none of those listed; such a setting then reads as 0, like
  // a text.
  return 0;
}

// Gives the printed form of one setting. The row's form is looked at first and the storage type
// second, so a keyword row shows a word even though the setting is stored as a number.
std::string ValueText(SettingId id, int form, std::string_view outputFormat) {
  const settings::SettingDescriptor& d = settings::Descriptor(id);
  if (form >= 0) {
    // The output format goes along with the code, as one vocabulary serves several formats:
    // kCompression is used by the bmp, exr, png, tga and tiff rows.
    return kw::KeywordName(form, static_cast<int>(IntegerValue(id)), outputFormat);
  }
  switch (settings::StorageOf(d.type)) {
    case settings::Storage::String: return settings::StringField(settings::g_settings, d);
    case settings::Storage::Float:
      // Gamma rows ask for 2 digits and other reals pass 6. The value is taken from the float
      // field directly, because IntegerValue would cut off the fraction.
      return util::FormatReal(settings::FloatField(settings::g_settings, d),
                              form == kTwoDecimals ? 2 : 6);
    // Covers both integer widths. IntegerValue widens them to 64 bits first, so an 8-bit code is
    // written as a number and not as a character.
    default: return std::to_string(IntegerValue(id));
  }
}

// Decides whether a row concerns this run. The last two kinds read the settings at the moment of
// the call, so a row follows the current value of its switch.
bool Applies(const When& when, std::string_view inputFormat, std::string_view outputFormat) {
  switch (when.kind) {
    case When::Always: return true;
    case When::InputFormat: return when.format == inputFormat;
    case When::OutputFormat: return when.format == outputFormat;
    case When::IsSet: return IntegerValue(when.id) != 0;
    case When::Equals: return IntegerValue(when.id) == when.value;
  }
  return false;
}

// Judges one checking row; true means the value is acceptable. The caller has already tested the
// row's condition, so for a bit depth row the given output format is the one named in that row.
bool Passes(const EchoRow& row, std::string_view outputFormat) {
  const settings::SettingDescriptor& d = settings::Descriptor(row.id);
  switch (row.check) {
    case Check::None: return true;
    case Check::BitDepth: {
      // A depth of 0 passes before the format is asked, so the list of allowed depths need not
      // contain it. Other depths depend on the format.
      const std::int64_t depth = IntegerValue(row.id);
      return depth == 0 ||
             settings::formats::IsBitDepthAllowed(outputFormat, static_cast<int>(depth));
    }
    case Check::Quality: {
      // Both ends are included: 1 and 100 pass, 0 and 101 fail. There is no automatic value here,
      // unlike for the bit depth.
      const std::int64_t quality = IntegerValue(row.id);
      return quality >= 1 && quality <= 100;
    }
    // Only zero fails, so -50 passes here while Positive below would refuse it.
    case Check::NotZero: return IntegerValue(row.id) != 0;
    case Check::Positive: return IntegerValue(row.id) > 0;
    case Check::Percent: {
      // The ends count as valid: -100 and 100 pass, -101 and 101 fail.
      const std::int64_t value = IntegerValue(row.id);
      return value >= -100 && value <= 100;
    }
    case Check::Gamma: {
      // Written so that not-a-number fails both comparisons.
      const float gamma = settings::FloatField(settings::g_settings, d);
      // The limits are 32-bit like the stored value, so a gamma of exactly 0.01 or 9.99 passes.
      // Against a 64-bit 0.01 the stored value, about 0.0099999998, would be too small.
      // IntegerValue is no use here, as it would turn 0.01 into 0.
      return gamma >= 0.01f && gamma <= 9.99f;
    }
    // Tries out the whole font setup instead of looking at one value: the loader gets all
    // settings, and only whether it delivered a font matters. The font itself is dropped again.
    case Check::WatermarkFont: return engine::LoadWatermarkFont(settings::g_settings).has_value();
    case Check::WatermarkImage:
      // A size of 0 fails, so an empty file is refused along with a path for which no size of 1 or
      // more is reported. The picture is not decoded, so a file with unusable content still
      // passes.
      return platform::FileSize(settings::StringField(settings::g_settings, d)) >= 1;
  }
  // A rule without a case above counts as failed, so a forgotten case shows up as an error and not
  // as a silent pass.
  return false;
}

}  // namespace

// Returns the first error, or an empty string when no applicable check failed. The debug switch
// affects the printed lines only; checks run either way, so a quiet run refuses the same values.
std::string EchoAndCheckSettings(std::string_view inputFormat, std::string_view outputFormat,
                                 bool debug) {
  // Order matters: with debug on, lines above a failing check have already been written when the
  // error is returned. Since the width line stands before the width check, a width of 0 is shown
  // and then refused, and the height rows are not reached.
  for (const EchoRow& row : kEchoTable) {
    if (!Applies(row.when, inputFormat, outputFormat)) continue;
    if (!row.label.empty()) {
      // This skips only the printing of a labelled row; rows with an empty label take the other
      // branch and are still checked.
      if (!debug) continue;
      std::string line(row.label);
      line += ValueText(row.id, row.form, outputFormat);
      // The second value follows the joiner directly, so spacing belongs in the joiner:
      // whole-number offsets 10 and -5 with "/" end the line in "10/-5", while width and unit are
      // parted by " ".
      if (!row.joiner.empty()) {
        line += row.joiner;
        line += ValueText(row.second, row.secondForm, outputFormat);
      }
      platform::WriteLine(line);
    } else if (!Passes(row, outputFormat)) {
      std::string error(row.error);
      // A value from a profile is wrong in the file: say where, so it can be found.
      if (const ValueOrigin* origin = ProfileOrigin(row.id)) {
        // The place is added to the end of the row's message. A default or a command line value
        // has no origin, so its error stays as the table has it.
        error += resources::ExpandPlaceholders(texts::kValueWhere, origin->file,
                                               std::to_string(origin->line));
      }
      // One error is reported per call; further bad values show up only after this one has been
      // corrected.
      return error;
    }
  }
  // The empty string stands for success, so a checking row needs a non-empty error text, or its
  // failure would look like a pass.
  return {};
}

}  // namespace quarlin::console
