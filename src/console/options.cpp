/*
 * Turns option names and their values, from the command line or from a profile file, into writes
 * to the global settings and to the batch values of the command line. A single constant table
 * drives it: FindOption picks the row, and ApplyOption stores the row's side effect and value in
 * the form that the row's kind and the setting's storage call for. ReadProfile sends each entry of
 * a profile's CLI group down the same path and then notes in g_origins which file and line the
 * setting came from. Whatever is applied last wins, so a profile has to be read before the
 * command-line options that are to override it.
 */
#include "console/options.h"

#include <map>
#include <optional>

#include "console/command_line.h"
#include "console/console_texts.h"
#include "platform/console.h"
#include "resources/language.h"
#include "settings/keywords.h"
#include "settings/pref_file.h"
#include "util/text_util.h"

namespace quarlin::console {

namespace {

namespace kw = settings::keywords;
using S = settings::SettingId;
using enum OptionKind;

// For rows that touch nothing beyond their own target. ApplyOption looks at the present member
// before it uses the other two.
constexpr SideEffect kNoSide{};
// Gives a row a second setting to store, so that naming a value also turns on the step that uses
// it: "--WIDTH 800" stores 800 in imageWidth and 1 in doImageResize. "--WM-TEXT" and "--WM-IMAGE"
// share doWatermark with the values 1 and 2, so the later of the two decides it.
constexpr SideEffect Also(S setting, std::int8_t value) { return {true, setting, value}; }

// Rows by settings group. The frame opacity is the one option whose profile key differs.
// clang-format off
constexpr OptionRow kOptions[] = {
  // name                      profile name           kind       vocabulary             target                      flag side effect
  // Input
  {"--DDS-LOAD-AS",            "",                    kKeyword,  kw::kDdsLoad,          S::ddsLoadAs,               0,  kNoSide},
  {"--GIF-FRAME-LOADING",      "",                    kKeyword,  kw::kFrameLoading,     S::gifFrameLoading,         0,  kNoSide},
  {"--ICO-FRAME-LOADING",      "",                    kKeyword,  kw::kFrameLoading,     S::icoFrameLoading,         0,  kNoSide},
  {"--PSD-COLOR-MODE",         "",                    kKeyword,  kw::kColorMode,        S::psdColorMode,            0,  kNoSide},
  {"--RAW-LOAD-AS",            "",                    kKeyword,  kw::kRawLoad,          S::rawLoadAs,               0,  kNoSide},
  {"--RAW-HEADER-SIZE",        "",                    kInteger,  -1,                    S::rawHeaderSize,           0,  kNoSide},
  {"--RAW-WIDTH",              "",                    kInteger,  -1,                    S::rawImageWidth,           0,  kNoSide},
  {"--RAW-HEIGHT",             "",                    kInteger,  -1,                    S::rawImageHeight,          0,  kNoSide},
  {"--RAW-TONE-MAPPING",       "",                    kKeyword,  kw::kToneMapping,      S::rawToneMapping,          0,  kNoSide},
  {"--TIFF-FRAME-LOADING",     "",                    kKeyword,  kw::kFrameLoading,     S::tiffFrameLoading,        0,  kNoSide},
  {"--MAX-PAGE-MEMORY",        "",                    kInteger,  -1,                    S::maxPageMemory,           0,  kNoSide},
  // Output
  {"--BMP-BPP",                "",                    kInteger,  -1,                    S::bmpBpp,                  0,  kNoSide},
  {"--BMP-COMPRESSION",        "",                    kKeyword,  kw::kCompression,      S::bmpCompression,          0,  kNoSide},
  {"--BMP-COLOR-TABLE",        "",                    kKeyword,  kw::kColorTable,       S::bmpColorTable,           0,  kNoSide},
  {"--DDS-BPP",                "",                    kInteger,  -1,                    S::ddsBpp,                  0,  kNoSide},
  {"--EXR-BPP",                "",                    kInteger,  -1,                    S::exrBpp,                  0,  kNoSide},
  {"--EXR-COMPRESSION",        "",                    kKeyword,  kw::kCompression,      S::exrCompression,          0,  kNoSide},
  {"--GIF-BPP",                "",                    kInteger,  -1,                    S::gifBpp,                  0,  kNoSide},
  {"--HDR-BPP",                "",                    kInteger,  -1,                    S::hdrBpp,                  0,  kNoSide},
  {"--ICO-BPP",                "",                    kInteger,  -1,                    S::icoBpp,                  0,  kNoSide},
  {"--J2K-BPP",                "",                    kInteger,  -1,                    S::j2kBpp,                  0,  kNoSide},
  {"--JNG-BPP",                "",                    kInteger,  -1,                    S::jngBpp,                  0,  kNoSide},
  {"--JP2-BPP",                "",                    kInteger,  -1,                    S::jp2Bpp,                  0,  kNoSide},
  {"--JPG-BPP",                "",                    kInteger,  -1,                    S::jpgBpp,                  0,  kNoSide},
  {"--JPG-QUALITY",            "",                    kInteger,  -1,                    S::jpgQuality,              0,  kNoSide},
  {"--JPG-CHROMA",             "",                    kKeyword,  kw::kChroma,           S::jpgChroma,               0,  kNoSide},
  {"--JPG-SAVE-AS",            "",                    kKeyword,  kw::kJpegSave,         S::jpgSaveAs,               0,  kNoSide},
  {"--JXR-BPP",                "",                    kInteger,  -1,                    S::jxrBpp,                  0,  kNoSide},
  {"--PBM-BPP",                "",                    kInteger,  -1,                    S::pbmBpp,                  0,  kNoSide},
  {"--PCX-BPP",                "",                    kInteger,  -1,                    S::pcxBpp,                  0,  kNoSide},
  {"--PFM-BPP",                "",                    kInteger,  -1,                    S::pfmBpp,                  0,  kNoSide},
  {"--PGM-BPP",                "",                    kInteger,  -1,                    S::pgmBpp,                  0,  kNoSide},
  {"--PNG-BPP",                "",                    kInteger,  -1,                    S::pngBpp,                  0,  kNoSide},
  {"--PNG-COMPRESSION",        "",                    kKeyword,  kw::kCompression,      S::pngCompression,          0,  kNoSide},
  {"--PNG-INTERLACED",         "",                    kFlag,     -1,                    S::pngInterlaced,           1,  kNoSide},
  {"--PPM-BPP",                "",                    kInteger,  -1,                    S::ppmBpp,                  0,  kNoSide},
  {"--PSD-BPP",                "",                    kInteger,  -1,                    S::psdBpp,                  0,  kNoSide},
  {"--TGA-BPP",                "",                    kInteger,  -1,                    S::tgaBpp,                  0,  kNoSide},
  {"--TGA-COMPRESSION",        "",                    kKeyword,  kw::kCompression,      S::tgaCompression,          0,  kNoSide},
  {"--TIFF-BPP",               "",                    kInteger,  -1,                    S::tiffBpp,                 0,  kNoSide},
  {"--TIFF-COMPRESSION",       "",                    kKeyword,  kw::kCompression,      S::tiffCompression,         0,  kNoSide},
  {"--TIFF-COLOR-MODE",        "",                    kKeyword,  kw::kColorMode,        S::tiffColorMode,           0,  kNoSide},
  {"--ICC",                    "",                    kKeyword,  kw::kIccHandling,      S::iccHandling,             0,  kNoSide},
  {"--METADATA",               "",                    kKeyword,  kw::kMetadata,         S::metadata,                0,  kNoSide},
  {"--WBMP-BPP",               "",                    kInteger,  -1,                    S::wbmpBpp,                 0,  kNoSide},
  {"--WEBP-BPP",               "",                    kInteger,  -1,                    S::webpBpp,                 0,  kNoSide},
  {"--WEBP-QUALITY",           "",                    kInteger,  -1,                    S::webpQuality,             0,  kNoSide},
  {"--XPM-BPP",                "",                    kInteger,  -1,                    S::xpmBpp,                  0,  kNoSide},
  // Transform
  {"--ROTATION-TYPE",          "",                    kKeyword,  kw::kRotationType,     S::imageRotationType,       0,  kNoSide},
  {"--ROTATION",               "",                    kInteger,  -1,                    S::imageRotation,           0,  Also(S::doImageRotation, 1)},
  {"--ROTATION-BACK-COLOR",    "",                    kText,     -1,                    S::imageRotationBackColor,  0,  kNoSide},
  {"--WIDTH",                  "",                    kInteger,  -1,                    S::imageWidth,              0,  Also(S::doImageResize, 1)},
  {"--WIDTH-UNIT",             "",                    kKeyword,  kw::kSizeUnit,         S::imageWidthUnit,          0,  kNoSide},
  {"--HEIGHT",                 "",                    kInteger,  -1,                    S::imageHeight,             0,  Also(S::doImageResize, 1)},
  {"--HEIGHT-UNIT",            "",                    kKeyword,  kw::kSizeUnit,         S::imageHeightUnit,         0,  kNoSide},
  {"--KEEP-ASPECT-RATIO",      "",                    kFlag,     -1,                    S::keepAspectRatio,         1,  kNoSide},
  {"--RESIZE-TYPE",            "",                    kKeyword,  kw::kResizeType,       S::imageResizeType,         0,  kNoSide},
  {"--RESIZE-ALGORITHM",       "",                    kKeyword,  kw::kResizeAlgorithm,  S::imageResizeAlgorithm,    0,  kNoSide},
  {"--FLIP-HORIZONTAL",        "",                    kFlag,     -1,                    S::doImageFlipHorizontal,   1,  kNoSide},
  {"--FLIP-VERTICAL",          "",                    kFlag,     -1,                    S::doImageFlipVertical,     1,  kNoSide},
  // Adjustment
  {"--BRIGHTNESS",             "",                    kInteger,  -1,                    S::imageBrightness,         0,  Also(S::doImageColorCorrection, 1)},
  {"--CONTRAST",               "",                    kInteger,  -1,                    S::imageContrast,           0,  Also(S::doImageColorCorrection, 1)},
  {"--GAMMA",                  "",                    kReal,     -1,                    S::imageGamma,              0,  Also(S::doImageColorCorrection, 1)},
  {"--INVERT",                 "",                    kFlag,     -1,                    S::imageInvert,             1,  Also(S::doImageColorCorrection, 1)},
  {"--GREYSCALE",              "",                    kFlag,     -1,                    S::doImageGreyscale,        1,  kNoSide},
  {"--THRESHOLD",              "",                    kInteger,  -1,                    S::imageThreshold,          0,  Also(S::doImageThreshold, 1)},
  {"--DITHER",                 "",                    kKeyword,  kw::kDither,           S::imageDitherAlgorithm,    0,  Also(S::doImageDither, 1)},
  // Frame
  {"--FR-SOLID-LEFT",          "",                    kInteger,  -1,                    S::solidLeft,               0,  Also(S::doFrame, 1)},
  {"--FR-SOLID-RIGHT",         "",                    kInteger,  -1,                    S::solidRight,              0,  Also(S::doFrame, 1)},
  {"--FR-SOLID-TOP",           "",                    kInteger,  -1,                    S::solidTop,                0,  Also(S::doFrame, 1)},
  {"--FR-SOLID-BOTTOM",        "",                    kInteger,  -1,                    S::solidBottom,             0,  Also(S::doFrame, 1)},
  {"--FR-SOLID-LEFT-COLOR",    "",                    kText,     -1,                    S::solidLeftColor,          0,  kNoSide},
  {"--FR-SOLID-RIGHT-COLOR",   "",                    kText,     -1,                    S::solidRightColor,         0,  kNoSide},
  {"--FR-SOLID-TOP-COLOR",     "",                    kText,     -1,                    S::solidTopColor,           0,  kNoSide},
  {"--FR-SOLID-BOTTOM-COLOR",  "",                    kText,     -1,                    S::solidBottomColor,        0,  kNoSide},
  {"--FR-SOLID-OPACITY",       "--WM-SOLID-OPACITY",  kInteger,  -1,                    S::solidOpacity,            0,  kNoSide},
  // Watermark
  {"--WM-TEXT",                "",                    kText,     -1,                    S::text,                    0,  Also(S::doWatermark, 1)},
  {"--WM-FONT",                "",                    kText,     -1,                    S::font,                    0,  kNoSide},
  {"--WM-FONT-SIZE",           "",                    kInteger,  -1,                    S::fontSize,                0,  kNoSide},
  {"--WM-FONT-LEADING",        "",                    kInteger,  -1,                    S::fontLeading,             0,  kNoSide},
  {"--WM-FONT-COLOR",          "",                    kText,     -1,                    S::fontColor,               0,  kNoSide},
  {"--WM-FONT-STYLE",          "",                    kKeyword,  kw::kFontStyle,        S::fontStyle,               0,  kNoSide},
  {"--WM-FONT-EFFECT",         "",                    kKeyword,  kw::kFontEffect,       S::fontEffect,              0,  kNoSide},
  {"--WM-TEXT-ANTIALIASING",   "",                    kFlag,     -1,                    S::textAntialiasing,        1,  kNoSide},
  {"--WM-TEXT-ALIGNMENT",      "",                    kKeyword,  kw::kAlignment,        S::textAlignment,           0,  kNoSide},
  {"--WM-TEXT-PADDING",        "",                    kInteger,  -1,                    S::textPadding,             0,  kNoSide},
  {"--WM-TEXT-OPACITY",        "",                    kInteger,  -1,                    S::textOpacity,             0,  kNoSide},
  {"--WM-BACK-COLOR",          "",                    kText,     -1,                    S::backColor,               0,  kNoSide},
  {"--WM-BACK-OPACITY",        "",                    kInteger,  -1,                    S::backOpacity,             0,  kNoSide},
  {"--WM-TEXT-BOUNDARY",       "",                    kKeyword,  kw::kBoundary,         S::textBoundary,            0,  kNoSide},
  {"--WM-TEXT-POSITION",       "",                    kKeyword,  kw::kPosition,         S::textPosition,            0,  kNoSide},
  {"--WM-TEXT-X-OFFSET",       "",                    kInteger,  -1,                    S::textXOffset,             0,  kNoSide},
  {"--WM-TEXT-Y-OFFSET",       "",                    kInteger,  -1,                    S::textYOffset,             0,  kNoSide},
  {"--WM-TEXT-ROTATION",       "",                    kInteger,  -1,                    S::textRotation,            0,  kNoSide},
  {"--WM-TEXT-SIZE",           "",                    kKeyword,  kw::kSizeMode,         S::textSize,                0,  kNoSide},
  {"--WM-IMAGE",               "",                    kText,     -1,                    S::image,                   0,  Also(S::doWatermark, 2)},
  {"--WM-IMAGE-GREYSCALE",     "",                    kFlag,     -1,                    S::imageGreyscale,          1,  kNoSide},
  {"--WM-IMAGE-OPACITY",       "",                    kInteger,  -1,                    S::imageOpacity,            0,  kNoSide},
  {"--WM-IMAGE-BOUNDARY",      "",                    kKeyword,  kw::kBoundary,         S::imageBoundary,           0,  kNoSide},
  {"--WM-IMAGE-POSITION",      "",                    kKeyword,  kw::kPosition,         S::imagePosition,           0,  kNoSide},
  {"--WM-IMAGE-X-OFFSET",      "",                    kInteger,  -1,                    S::imageXOffset,            0,  kNoSide},
  {"--WM-IMAGE-Y-OFFSET",      "",                    kInteger,  -1,                    S::imageYOffset,            0,  kNoSide},
  {"--WM-IMAGE-ROTATION",      "",                    kInteger,  -1,                    S::watermarkImageRotation,  0,  kNoSide},
  {"--WM-IMAGE-SIZE",          "",                    kKeyword,  kw::kSizeMode,         S::imageSize,               0,  kNoSide},
  // Advanced
  {"--FILENAME-MASK",          "",                    kText,     -1,                    S::filenameMask,            0,  kNoSide},
  {"--FILE-TIMESTAMP",         "",                    kKeyword,  kw::kTimestamp,        S::fileTimestamp,           0,  kNoSide},
  {"--FILE-TIMESTAMP-CUSTOM",  "",                    kInteger,  -1,                    S::customTimestamp,         0,  kNoSide},
  {"--NO-SUBFOLDERS",          "",                    kFlag,     -1,                    S::keepSubfolders,          0,  kNoSide},
  {"--JOBS",                   "",                    kInteger,  -1,                    S::parallelJobs,            0,  kNoSide},
  // The inputs and the bookkeeping of a batch
  {"--INPUT-FOLDER",           "",                    kRunValue, kInputFolder,          S{},                        0,  kNoSide},
  {"--RECURSIVE",              "",                    kRunFlag,  kRecursive,            S{},                        0,  kNoSide},
  {"--INPUT-LIST",             "",                    kRunValue, kInputList,            S{},                        0,  kNoSide},
  {"--SKIP-EXISTING",          "",                    kRunFlag,  kSkipExisting,         S{},                        0,  kNoSide},
  {"--REPORT",                 "",                    kRunValue, kReport,               S{},                        0,  kNoSide},
  {"--SHARD",                  "",                    kRunValue, kShard,                S{},                        0,  kNoSide},
};
// clang-format on

// A number stored into a byte keeps the low 8 bits, into an int32 the low 32 bits.
void StoreInteger(const settings::SettingDescriptor& d, std::int64_t value) {
  // The masks below work on an unsigned copy, so that negative numbers keep their two's complement
  // bits: -1 becomes all ones, and its low byte 0xFF is stored as -1 again.
  const auto bits = static_cast<std::uint64_t>(value);
  // The width comes from the setting's descriptor and not from the option row, so keywords, flags
  // and side effects can all go through here whatever type their setting has.
  switch (settings::StorageOf(d.type)) {
    case settings::Storage::Int8:
      // Out-of-range numbers wrap without a report: 300 is 0x12C and is stored as 0x2C, which is
      // 44, and 200 is stored as -56, the signed reading of the byte 0xC8.
      settings::Int8Field(settings::g_settings, d) = static_cast<std::int8_t>(bits & 0xFFu);
      break;
    case settings::Storage::Int32:
      // The same wrap at 32 bits: 4294967297, which is 2^32 + 1, is stored as 1.
      settings::Int32Field(settings::g_settings, d) =
          static_cast<std::int32_t>(static_cast<std::uint32_t>(bits));
      break;
    case settings::Storage::Float:
      // A float holds whole numbers exactly up to 16777216; larger ones may be rounded.
      settings::FloatField(settings::g_settings, d) = static_cast<float>(value);
      break;
    case settings::Storage::String:
      // The text is rebuilt from the parsed number, so the way the user wrote it is lost: "$10"
      // ends up as "16" and "007" as "7".
      settings::StringField(settings::g_settings, d) = std::to_string(value);
      break;
  }
}

// The quotes a shell leaves in place are taken off, as for "-i".
std::string WithoutEnclosingQuotes(std::string_view text);

// Handles the rows that describe the run itself and have no setting behind them. For these rows
// the selector says which batch value to fill, where keyword rows use it for their vocabulary. The
// two flags here ignore the value, so an empty one is fine.
void StoreRunValue(const OptionRow& row, std::string_view value) {
  BatchValues& batch = g_commandLine.batch;
  const std::string text = WithoutEnclosingQuotes(value);
  switch (row.selector) {
    // Input folders add up over repeated options and keep the order in which they were given;
    // input lists do the same.
    case kInputFolder: batch.inputFolders.push_back(text); break;
    case kRecursive: batch.recursive = true; break;
    case kInputList: batch.inputLists.push_back(text); break;
    case kSkipExisting: batch.skipExisting = true; break;
    // A plain assignment, unlike the lists above: when the option is repeated, the last path
    // replaces the earlier ones.
    case kReport: batch.reportPath = text; break;
    // Kept as text. Nothing is parsed or checked at this point, so whoever reads the shard has to
    // do that.
    case kShard: batch.shard = text; break;
    default: break;
  }
}

// Stores the value of one row, converted by the row's kind. The caller has already settled whether
// a value is present, so an empty one is taken as it is: an integer becomes 0 and a text becomes
// empty.
void StoreValue(const OptionRow& row, std::string_view value) {
  // Run rows carry S{} as a mere filler in the target column, so they have to leave before a
  // descriptor is looked up and written through.
  if (row.kind == kRunValue || row.kind == kRunFlag) return StoreRunValue(row, value);
  const settings::SettingDescriptor& d = settings::Descriptor(row.target);
  switch (row.kind) {
    case kInteger: StoreInteger(d, ParseOptionInteger(value)); break;
    // The selector names the vocabulary that the word is looked up in, so the same word may give
    // different numbers for different options. Blanks around the word are taken off first; the
    // resulting number is stored like any other integer.
    case kKeyword: StoreInteger(d, kw::ParseKeyword(row.selector, util::Trim(value))); break;
    // The number comes from the row and the value is not looked at, so a profile entry turns a
    // flag on by its presence, whatever stands after the key. "--NO-SUBFOLDERS" is the one
    // settings flag whose number is 0, since it switches keepSubfolders off.
    case kFlag: StoreInteger(d, row.flagValue); break;
    // Text is stored unchanged, with its blanks and quotes. Any trimming or unquoting has to
    // happen before this call, as ReadProfile does.
    case kText: settings::StringField(settings::g_settings, d) = std::string(value); break;
    case kRunValue:
    case kRunFlag: break;
    case kReal: {
      // Read as a real number first, even if the setting turns out to hold something else, so that
      // the fraction is at hand for a float field.
      const float real = util::ParseLeadingReal(value);
      if (settings::StorageOf(d.type) == settings::Storage::Float) {
        settings::FloatField(settings::g_settings, d) = real;
      } else {
        // A setting without float storage gets the whole part, cut towards zero: 1.8 is stored as
        // 1 and -1.8 as -1.
        StoreInteger(d, static_cast<std::int64_t>(real));
      }
      break;
    }
  }
}

// Gives the value of a digit in any base up to 16. It doesn't know the base in use, so its caller
// has to compare the result with it.
int DigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  // Larger than every base the parser uses, so the one test "digit >= base" stops both at
  // characters that are no digits and at digits too big for the base.
  return 99;
}

// The profile writes the file-name mask in double quotes so that its blanks show.
std::string WithoutEnclosingQuotes(std::string_view text) {
  while (text.starts_with('"')) text.remove_prefix(1);
  while (text.ends_with('"')) text.remove_suffix(1);
  // Any number of quotes goes from each end, whether or not they pair up, while quotes in the
  // middle stay. A text of nothing but quotes becomes empty. Blanks are not trimmed, so a quote
  // with a blank outside it is not at the end and stays.
  return std::string(text);
}

// Holds the profile file and line behind a setting's current value. A setting has no entry if no
// profile gave it a value or if a command-line option replaced that value afterwards. Settings
// changed through a side effect get no entry of their own.
std::map<settings::SettingId, ValueOrigin> g_origins;

}  // namespace

// The span refers to the constant table, so it and pointers to its rows stay valid for the whole
// run.
std::span<const OptionRow> OptionTable() { return kOptions; }

// Walks the table and returns the first row whose full name matches in any letter case; shortened
// names don't match. The source matters, because a profile accepts fewer rows and spells one of
// them differently, so look up a name with the source it came from.
const OptionRow* FindOption(std::string_view name, OptionSource source) {
  for (const OptionRow& row : kOptions) {
    // Inputs and batch bookkeeping belong to a single run, so a profile can't set them. A key such
    // as "--REPORT" in a profile is treated like an unknown name.
    if (source == OptionSource::kProfile && (row.kind == kRunValue || row.kind == kRunFlag)) {
      continue;
    }
    // A profile name replaces the row's name and is no extra spelling: the frame opacity is
    // "--WM-SOLID-OPACITY" in a profile and "--FR-SOLID-OPACITY" on the command line, and neither
    // source takes the other's name.
    const std::string_view rowName =
        source == OptionSource::kProfile && !row.profileName.empty() ? row.profileName : row.name;
    if (util::EqualsIgnoreCase(rowName, name)) return &row;
  }
  return nullptr;
}

// Reads blanks, one optional sign, an optional base mark and then digits up to the first character
// that doesn't fit. It has no way to report failure: "90px" gives 90, while "abc" and an empty
// text give 0.
std::int64_t ParseOptionInteger(std::string_view text) {
  std::size_t at = 0;
  while (at < text.size() && (text[at] == ' ' || text[at] == '\t')) ++at;
  bool negative = false;
  // The sign has to stand before the base mark: "-$10" gives -16, but "$-10" gives 0 because the
  // minus is no digit. The index moves on for a plus as well as for a minus.
  if (at < text.size() && (text[at] == '+' || text[at] == '-')) negative = text[at++] == '-';
  int base = 10;
  // A dollar sign marks hexadecimal and a percent sign binary, so "$1F" is 31 and "%101" is 5.
  // Without a mark the number is decimal, and a leading zero changes nothing.
  if (at < text.size() && text[at] == '$') {
    base = 16;
    ++at;
  } else if (at < text.size() && text[at] == '%') {
    base = 2;
    ++at;
  }
  // Unsigned arithmetic wraps instead of overflowing; only the low bits are kept anyway.
  std::uint64_t value = 0;
  for (; at < text.size(); ++at) {
    const int digit = DigitValue(text[at]);
    if (digit >= base) break;
    // For "$1F" this gives 0 * 16 + 1 = 1 and then 1 * 16 + 15 = 31.
    value = value * static_cast<std::uint64_t>(base) + static_cast<std::uint64_t>(digit);
  }
  // Two's complement negation done on the unsigned value, which is defined for every bit pattern,
  // where negating the smallest signed number would overflow.
  if (negative) value = ~value + 1u;
  return static_cast<std::int64_t>(value);
}

// The common way in for both sources. It checks everything it is going to refuse before it stores
// anything, so a result other than kApplied means that no setting, batch value or origin has
// changed.
OptionResult ApplyOption(std::string_view name, std::string_view value, OptionSource source) {
  const OptionRow* row = FindOption(name, source);
  if (row == nullptr) return OptionResult::kNotAnOption;
  // An option followed directly by another one is missing its value: in "--WM-TEXT --INVERT" the
  // second word isn't taken as the text. A single dash is allowed, so "--BRIGHTNESS -5" works.
  // Profile entries skip this test and may have an empty value or one that starts with two dashes.
  if (row->kind != kFlag && row->kind != kRunFlag && source == OptionSource::kCommandLine &&
      (value.empty() || value.starts_with("--"))) {
    return OptionResult::kMissingValue;
  }
  // The side effect depends on the option being given and not on its value: "--ROTATION 0" still
  // sets doImageRotation to 1.
  if (row->sideEffect.present) {
    StoreInteger(settings::Descriptor(row->sideEffect.setting), row->sideEffect.value);
  }
  StoreValue(*row, value);
  // A later command-line value overrides the profile's; ReadProfile notes its own.
  g_origins.erase(row->target);
  // Means that the name was known and a value was stored. Number ranges are not checked on this
  // path.
  return OptionResult::kApplied;
}

// Applies a profile on top of the current settings; it resets nothing first, so settings that the
// profile doesn't name keep their values. False means that no profile could be read, and then
// nothing has changed.
bool ReadProfile(const std::string& path) {
  if (path.empty()) return false;
  // The reader refuses what is no regular file and bounds what it reads; any bytes it does
  // read are taken by the line rules, so a damaged profile applies what it can and no more.
  const std::optional<settings::PrefFile> file = settings::ReadPrefFile(path);
  if (!file) return false;
  const settings::PrefGroup* group = file->FindGroup("CLI");
  // A readable file without a CLI group counts as a success that applies nothing.
  if (group == nullptr) return true;
  // Entries are applied in the group's order, so a later entry for the same setting replaces the
  // earlier value and its origin.
  for (const settings::PrefEntry& entry : group->entries) {
    // The comparison with the mask's name below is exact and needs upper case; the table lookup
    // ignores case anyway. The message for an unknown key uses entry.key, so the user sees the
    // spelling from the file.
    const std::string name = util::ToUpperAscii(entry.key);
    const std::string_view value = util::Trim(entry.value);
    // The mask is trimmed before its quotes come off, so blanks inside the quotes survive. The
    // unquoted string is a temporary that lives until the end of this statement, which is enough
    // because storing a text makes a copy.
    const OptionResult result =
        name == "--FILENAME-MASK"
            ? ApplyOption(name, WithoutEnclosingQuotes(value), OptionSource::kProfile)
            : ApplyOption(name, value, OptionSource::kProfile);
    // The origin has to be noted after ApplyOption, which erases the setting's entry. The second
    // lookup can't return nullptr, since ApplyOption has just found a row with the same name and
    // source.
    if (result == OptionResult::kApplied) {
      g_origins[FindOption(name, OptionSource::kProfile)->target] = {path, entry.line};
    } else {
      // For a profile the one other result is kNotAnOption, as missing values are checked for the
      // command line alone. The loop goes on after the message, so one unknown key doesn't hold up
      // the rest.
      platform::WriteErrorLine(resources::ExpandPlaceholders(texts::kUnknownProfileKey, entry.key,
                                                             path, std::to_string(entry.line)));
    }
  }
  // Also true when some keys were unknown; those show up in the error output and not in the
  // result.
  return true;
}

// Returns nullptr when the setting's value is not known to come from a profile. The pointer leads
// into the map and is valid until that entry is erased, by a later command-line option for the
// same setting or by ResetValueOrigins, so don't keep it across either.
const ValueOrigin* ProfileOrigin(settings::SettingId id) {
  const auto found = g_origins.find(id);
  return found == g_origins.end() ? nullptr : &found->second;
}

// Forgets where values came from but leaves the values themselves in the settings. Pointers from
// ProfileOrigin are invalid afterwards.
void ResetValueOrigins() { g_origins.clear(); }

}  // namespace quarlin::console
