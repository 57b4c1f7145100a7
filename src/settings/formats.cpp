/*
 * Answers questions about image formats from constant tables: what can be read or written, at
 * which bit depths, and with which FreeImage flags. Two short lists pick the formats this build
 * uses out of much larger catalogues. BuildFormatCatalogues crosses the input list with the input
 * catalogue to fill g_inputExtensionList, so it has to run before the extension queries, which
 * find nothing until then. Output queries read the tables directly and need no such step. Save
 * flags go from an id through a rule table to a small function that turns stored setting codes
 * into flag bits.
 */
#include "settings/formats.h"

#include <FreeImage.h>

#include <algorithm>
#include <array>
#include <charconv>

#include "settings/settings.h"

namespace quarlin::settings::formats {

namespace {
// Holds group names of kInputExtensions, not extensions: the one entry "tiff" lets in both "tiff"
// and "tif". An entry "tif" would match no group and so accept nothing.
constexpr std::array<std::string_view, 1> kInputFormats = {"tiff"};
// Holds ids of kOutputCatalogue. The list also decides which per-format output keys a saved
// config.ini contains, so adding a format here adds its keys to the file.
constexpr std::array<std::string_view, 1> kOutputFormats = {"jpg"};
}  // namespace

std::span<const std::string_view> InputFormatList() { return kInputFormats; }
std::span<const std::string_view> OutputFormatList() { return kOutputFormats; }

namespace {

// Every extension the conversion core knows as an input. The description belongs to the
// extension, not to the group: "apm" is a wmf file, and each raw extension names its maker.
// clang-format off
constexpr std::array<InputExtension, 79> kInputExtensions = {{
  {"bmp",   "bmp",  "Windows or OS/2 Bitmap"},
  {"rle",   "bmp",  "Windows or OS/2 Bitmap"},
  {"dib",   "bmp",  "Windows or OS/2 Bitmap"},
  {"dds",   "dds",  "DirectDraw Surface File"},
  {"emf",   "emf",  "Enhanced Metafile Format"},
  {"emz",   "emf",  "Enhanced Metafile Format"},
  {"gif",   "gif",  "GIF File"},
  {"hdr",   "hdr",  "High Dynamic Range File"},
  {"hdri",  "hdr",  "High Dynamic Range File"},
  {"ico",   "ico",  "Windows Icon"},
  {"jpg",   "jpg",  "JPEG File"},
  {"jpeg",  "jpg",  "JPEG File"},
  {"jpe",   "jpg",  "JPEG File"},
  {"jif",   "jpg",  "JPEG File"},
  {"pcd",   "pcd",  "Kodak PhotoCD File"},
  {"pcd1",  "pcd",  "Kodak PhotoCD File"},
  {"pcds",  "pcd",  "Kodak PhotoCD File"},
  {"ppcd",  "pcd",  "Kodak PhotoCD File"},
  {"pcx",   "pcx",  "ZSoft Paintbrush File"},
  {"pic",   "pic",  "Macintosh PICT"},
  {"pict",  "pic",  "Macintosh PICT"},
  {"pct",   "pic",  "Macintosh PICT"},
  {"png",   "png",  "Portable Network Graphics"},
  {"psd",   "psd",  "Adobe Photoshop File"},
  {"tga",   "tga",  "Truevision Targa"},
  {"targa", "tga",  "Truevision Targa"},
  {"tiff",  "tiff", "Tagged Image File Format"},
  {"tif",   "tiff", "Tagged Image File Format"},
  {"wmf",   "wmf",  "Windows Metafile Format"},
  {"wmz",   "wmf",  "Windows Metafile Format"},
  {"apm",   "wmf",  "Aldus Placeable Metafile"},
  {"raw",   "raw",  "Camera RAW Image"},
  {"raw1",  "raw",  "Camera RAW Image"},
  {"raw2",  "raw",  "Camera RAW Image"},
  {"3fr",   "raw",  "Hasselblad Camera RAW Image"},
  {"arw",   "raw",  "Sony Camera RAW Image"},
  {"sr2",   "raw",  "Sony Camera RAW Image"},
  {"srf",   "raw",  "Sony Camera RAW Image"},
  {"bay",   "raw",  "Casio Camera RAW Image"},
  {"bmq",   "raw",  "NuCore RAW Image"},
  {"cap",   "raw",  "Phase One Camera RAW Image"},
  {"iiq",   "raw",  "Phase One Camera RAW Image"},
  {"eip",   "raw",  "Phase One Camera RAW Image"},
  {"cine",  "raw",  "Phantom RAW Image"},
  {"cr2",   "raw",  "Canon Camera RAW Image"},
  {"crw",   "raw",  "Canon Camera RAW Image"},
  {"cs1",   "raw",  "Capture Shop RAW Image"},
  {"dc2",   "raw",  "Kodak Camera RAW Image"},
  {"dcr",   "raw",  "Kodak Camera RAW Image"},
  {"drf",   "raw",  "Kodak Camera RAW Image"},
  {"dsc",   "raw",  "Kodak Camera RAW Image"},
  {"k25",   "raw",  "Kodak Camera RAW Image"},
  {"kc2",   "raw",  "Kodak Camera RAW Image"},
  {"kdc",   "raw",  "Kodak Camera RAW Image"},
  {"dcs",   "raw",  "Kodak Camera RAW Image"},
  {"dng",   "raw",  "Adobe Digital Negative Image"},
  {"erf",   "raw",  "Epson Camera RAW Image"},
  {"fff",   "raw",  "Imacon Camera RAW Image"},
  {"ia",    "raw",  "Sinar RAW Image"},
  {"sti",   "raw",  "Sinar RAW Image"},
  {"mdc",   "raw",  "Minolta Camera RAW Image"},
  {"mrw",   "raw",  "Minolta Camera RAW Image"},
  {"mef",   "raw",  "Mamiya Camera RAW Image"},
  {"mos",   "raw",  "Mamiya Camera RAW Image"},
  {"nef",   "raw",  "Nikon Camera RAW Image"},
  {"nrw",   "raw",  "Nikon Camera RAW Image"},
  {"orf",   "raw",  "Olympus Camera RAW Image"},
  {"pef",   "raw",  "Pentax Camera RAW Image"},
  {"ptx",   "raw",  "Pentax Camera RAW Image"},
  {"pxn",   "raw",  "Logitech Camera RAW Image"},
  {"qtk",   "raw",  "Apple Quicktake Camera RAW Image"},
  {"raf",   "raw",  "Fuji Camera RAW Image"},
  {"rdc",   "raw",  "Digital Foto Maker RAW Image"},
  {"rw2",   "raw",  "Panasonic Camera RAW Image"},
  {"rwz",   "raw",  "Rawzor Camera RAW Image"},
  {"x3f",   "raw",  "Sigma Camera RAW Image"},
  {"ari",   "raw",  "ARRI RAW Image"},
  {"r3d",   "raw",  "RED RAW Image"},
  {"rwl",   "raw",  "Leica Camera RAW Image"},
}};

// Every format the conversion core can write, in creation order.
constexpr std::array<OutputFormat, 20> kOutputCatalogue = {{
  {"bmp",  FIF_BMP,   "Windows or OS/2 Bitmap",       "1,4,8,16,24,32"},
  {"exr",  FIF_EXR,   "ILM OpenEXR",                  "96"},
  {"gif",  FIF_GIF,   "Graphics Interchange Format",  "8"},
  {"hdr",  FIF_HDR,   "High Dynamic Range Image",     "96"},
  {"ico",  FIF_ICO,   "Windows Icon",                 "1,4,8,16,24,32"},
  {"j2k",  FIF_J2K,   "JPEG-2000 Codestream",         "8,24,32,48"},
  {"jng",  FIF_JNG,   "JPEG Network Graphics",        "24,32"},
  {"jp2",  FIF_JP2,   "JPEG-2000 File Format",        "8,24,32,48"},
  {"jpg",  FIF_JPEG,  "JPEG File Format",             "8,24"},
  {"jxr",  FIF_JXR,   "JPEG XR Image Format",         "1,8,16,24,32,48,96"},
  {"pbm",  FIF_PBM,   "Portable Bitmap",              "1"},
  {"pfm",  FIF_PFM,   "Portable Floatmap",            "96"},
  {"pgm",  FIF_PGM,   "Portable Greymap",             "8"},
  {"png",  FIF_PNG,   "Portable Network Graphics",    "1,4,8,24,32,48"},
  {"ppm",  FIF_PPM,   "Portable Pixelmap",            "24,48"},
  {"tga",  FIF_TARGA, "Truevision Targa",             "8,16,24,32"},
  {"tiff", FIF_TIFF,  "Tagged Image File Format",     "1,4,8,24,32,48,96"},
  {"wbmp", FIF_WBMP,  "Wireless Bitmap",              "1"},
  {"webp", FIF_WEBP,  "Google WebP Image Format",     "24,32"},
  {"xpm",  FIF_XPM,   "X11 Pixmap Format",            "24"},
}};

// Save flags by the stored code of a list-valued setting; the index is the code, and a code
// past the end of its list adds no flag.
constexpr std::array<int, 5> kExrCompressionFlags   = {EXR_NONE, EXR_ZIP, EXR_PIZ, EXR_PXR24,
                                                       EXR_B44};
// Code 0 is a real flag here and differs from a code outside the list: 0 asks for 4:4:4, while 7
// adds nothing and leaves FreeImage its default of 4:2:0.
constexpr std::array<int, 4> kJpegChromaFlags       = {JPEG_SUBSAMPLING_444, JPEG_SUBSAMPLING_422,
                                                       JPEG_SUBSAMPLING_420, JPEG_SUBSAMPLING_411};
constexpr std::array<int, 4> kJpegSaveAsFlags       = {0, JPEG_BASELINE, JPEG_OPTIMIZE,
                                                       JPEG_PROGRESSIVE};
constexpr std::array<int, 4> kPngCompressionFlags   = {PNG_Z_NO_COMPRESSION, PNG_Z_BEST_SPEED,
                                                       PNG_Z_DEFAULT_COMPRESSION,
                                                       PNG_Z_BEST_COMPRESSION};
// Runs parallel to the tiff compression words in keywords.cpp: LZW has code 6 there and TIFF_LZW
// sits at index 6 here. Moving an entry in one place only would save with another method than the
// one named.
constexpr std::array<int, 9> kTiffCompressionFlags  = {TIFF_NONE, TIFF_CCITTFAX3, TIFF_CCITTFAX4,
                                                       TIFF_PACKBITS, TIFF_DEFLATE,
                                                       TIFF_ADOBE_DEFLATE, TIFF_LZW, TIFF_JPEG,
                                                       TIFF_LOGLUV};
// clang-format on

// The compression setting of bmp and tga uses code 1 for run-length encoding.
constexpr int kRleCode = 1;
// The colour-mode code of CMYK.
constexpr int kCmykCode = 1;
// A WebP quality of 100 asks for lossless encoding.
constexpr int kLosslessWebpQuality = 100;

// N is deduced from the list, so the range check follows when a flag is added at the end.
template <std::size_t N>
int FlagOf(const std::array<int, N>& flags, std::int32_t code) {
  // The code comes from a settings record and is not assumed to be in range. With the four chroma
  // flags, 3 is the last code that reads the array; -1 and 4 both give 0.
  return (code >= 0 && static_cast<std::size_t>(code) < N) ? flags[static_cast<std::size_t>(code)]
                                                           : 0;
}

int BmpFlags(const Settings& s) { return s.bmpCompression == kRleCode ? BMP_SAVE_RLE : 0; }
int ExrFlags(const Settings& s) { return FlagOf(kExrCompressionFlags, s.exrCompression); }
// FreeImage takes the JPEG quality as a plain number in the low bits of the flags, so OR-ing the
// option bits onto it works while the quality stays within 0 to 100. Quality 90 with chroma 2 and
// save-as 3 gives 90 | JPEG_SUBSAMPLING_420 | JPEG_PROGRESSIVE.
int JpgFlags(const Settings& s) {
  return s.jpgQuality | FlagOf(kJpegChromaFlags, s.jpgChroma) |
         FlagOf(kJpegSaveAsFlags, s.jpgSaveAs);
}
// Takes the record only to fit the function type in SaveFlagRule; no setting changes the result.
int JxrFlags(const Settings&) { return JXR_LOSSLESS; }
int PngFlags(const Settings& s) {
  return FlagOf(kPngCompressionFlags, s.pngCompression) |
         (s.pngInterlaced != 0 ? PNG_INTERLACED : 0);
}
int TgaFlags(const Settings& s) { return s.tgaCompression == kRleCode ? TARGA_SAVE_RLE : 0; }
// Compression and colour mode are independent bits: compression 6 with mode 1 gives TIFF_LZW |
// TIFF_CMYK. A mode other than CMYK adds no bit.
int TiffFlags(const Settings& s) {
  return FlagOf(kTiffCompressionFlags, s.tiffCompression) |
         (s.tiffColorMode == kCmykCode ? TIFF_CMYK : 0);
}
// The quality itself is the flag value, so 80 returns 80. At 100 the lossless flag replaces the
// number, because a bare 100 would still mean lossy encoding.
int WebpFlags(const Settings& s) {
  return s.webpQuality == kLosslessWebpQuality ? WEBP_LOSSLESS : s.webpQuality;
}

// Ties an output id to the function that works out its flags. A format with settings of its own
// needs both a function of this shape and a row in the table; without the row SaveFlags returns 0
// for it.
struct SaveFlagRule {
  std::string_view id;
  int (*flags)(const Settings&);
};

// Formats whose settings change the save flags; every other id saves with 0.
// clang-format off
constexpr std::array<SaveFlagRule, 8> kSaveFlagRules = {{
  {"bmp",  BmpFlags},
  {"exr",  ExrFlags},
  {"jpg",  JpgFlags},
  {"jxr",  JxrFlags},
  {"png",  PngFlags},
  {"tga",  TgaFlags},
  {"tiff", TiffFlags},
  {"webp", WebpFlags},
}};
// clang-format on

// Derived from the catalogue and the input-format list by BuildFormatCatalogues.
std::vector<std::string> g_inputExtensionList;

bool Contains(std::span<const std::string_view> list, std::string_view id) {
  return std::find(list.begin(), list.end(), id) != list.end();
}

// A field of an allowed-depths text as a decimal number; anything else counts as 0.
int DepthField(std::string_view field) {
  int value = 0;
  const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), value);
  // from_chars stops at the first character it cannot use, so reaching the end is checked as well:
  // "24x" gives 0, as do an empty field and a number too large for an int.
  return (error == std::errc{} && end == field.data() + field.size()) ? value : 0;
}

}  // namespace

void BuildFormatCatalogues() {
  // The catalogues themselves are constant tables; only the list this build accepts is
  // derived, and rebuilding it starts from nothing so a second build gives the same list.
  g_inputExtensionList.clear();
  for (const InputExtension& row : kInputExtensions) {
    // Rows are taken in catalogue order, so the list reads "tiff", "tif". The strings are owned
    // copies rather than views.
    if (Contains(kInputFormats, row.group)) g_inputExtensionList.emplace_back(row.extension);
  }
}

std::span<const InputExtension> InputExtensionCatalogue() { return kInputExtensions; }
std::span<const OutputFormat> OutputFormatCatalogue() { return kOutputCatalogue; }

// Refers to the live list, so pointers or iterators to its elements do not survive another
// BuildFormatCatalogues call.
const std::vector<std::string>& InputExtensionList() { return g_inputExtensionList; }

// Compares the text as it is given: "tif" is found, while "TIF" and ".tif" are not. The caller
// lowers the case and strips the dot.
bool IsInputExtension(std::string_view lowerCaseExtension) {
  return std::find(g_inputExtensionList.begin(), g_inputExtensionList.end(), lowerCaseExtension) !=
         g_inputExtensionList.end();
}

// Searches the whole catalogue, so "png" is found although this build does not offer it;
// IsOutputFormatOffered answers that other question. The record is a copy, but its texts view
// string literals and stay valid.
OutputFormat LookupOutputFormat(std::string_view id) {
  for (const OutputFormat& row : kOutputCatalogue) {
    if (row.id == id) return row;
  }
  return OutputFormat{};
}

bool IsOutputFormatOffered(std::string_view id) { return Contains(kOutputFormats, id); }

bool IsBitDepthAllowed(std::string_view id, int bitDepth) {
  // Depth 0 passes for any id, even an unknown one. Answering it first also keeps it from matching
  // the 0 that DepthField returns for an unreadable field.
  if (bitDepth == 0) return true;
  std::string_view depths = LookupOutputFormat(id).bitDepths;
  while (true) {
    const std::size_t comma = depths.find(',');
    // For "8,24" and depth 24 the first pass compares 8, cuts "8," off and compares 24. An unknown
    // id has an empty text, which reads as 0 and cannot match here.
    if (DepthField(depths.substr(0, comma)) == bitDepth) return true;
    // Has to come before the prefix is removed: npos + 1 wraps to 0, so nothing would be cut off
    // and the loop would not end.
    if (comma == std::string_view::npos) return false;
    depths.remove_prefix(comma + 1);
  }
}

// Reads g_settings at the moment of the call, so a later change of settings needs a new call.
int SaveFlags(std::string_view id) { return SaveFlags(id, g_settings); }

int SaveFlags(std::string_view id, const Settings& from) {
  for (const SaveFlagRule& rule : kSaveFlagRules) {
    if (rule.id == id) return rule.flags(from);
  }
  // An unknown id and a known format without a rule, such as "gif", both end here, so 0 does not
  // tell the caller whether the id exists.
  return 0;
}

}  // namespace quarlin::settings::formats
