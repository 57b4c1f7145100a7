/*
 * Holds the constant tables that describe the preferences window. Value lists feed rows, rows feed
 * panels and pages, and Pages() and Rules() hand the finished tables out as spans. The rules refer
 * to rows by setting id, to panels by name and to list entries by position, so a change to an id,
 * a panel name or the order of a value list has to be carried into kRules as well. The entries are
 * positional aggregates: a field in the middle that is not needed still takes a placeholder, such
 * as {} or kNoSetting, to reach the ones after it.
 */
#include "desktop/preferences/rows.h"

namespace quarlin::desktop::preferences {

namespace {

using S = settings::SettingId;
using enum Control;
using V = std::string_view;

// clang-format off
// Value lists, by `Preferences` key; entry i is the value i.
constexpr V kUpdateRange[]    = {"Every day", "Every week", "Every month", "Every 3 months", "Every 6 months", "Never"};
// The position is what gets stored, "Medium" being 1, so inserting or reordering entries in these
// lists changes what saved settings mean; appending does not.
constexpr V kUiSize[]         = {"Small", "Medium", "Large"};
constexpr V kDdsLoad[]        = {"Auto", "BGRA", "RGBA"};
// Shared by the gif, ico and tiff rows, so a change here alters the values of three settings.
constexpr V kFrameLoading[]   = {"All Frames", "First Frame", "Middle Frame", "Last Frame", "Random Frame"};
constexpr V kPsdColorMode[]   = {"RGB", "CMYK", "LAB"};
// Two rules depend on these positions: entries 1 and 2 ("RGB8", "RGB16") enable the header and
// size rows, entries 4 and 5 ("RGB48HS", "RGB48") enable tone mapping. With entry 0 or 3 both
// groups are disabled.
constexpr V kRawLoad[]        = {"Auto", "RGB8", "RGB16", "RGB24", "RGB48HS", "RGB48"};
constexpr V kToneMapping[]    = {"None", "Linear", "Adaptive Logarithmic", "DR Reduction", "Gradient Domain"};
// Unit lists for Number rows. A single key is a fixed label and needs no unit setting.
constexpr V kBytes[]          = {"Bytes"};
constexpr V kPixels[]         = {"Pixels"};
constexpr V kPoints[]         = {"Points"};
// Two keys make the unit a choice, so each row that uses this list also names a unitSetting, where
// 0 is pixels and 1 is percent.
constexpr V kPixelsPercent[]  = {"Pixels", "Percent"};
// Used by both the bmp and the tga output rows.
constexpr V kNoneRle[]        = {"None", "RLE"};
constexpr V kRleOnly[]        = {"RLE"};
constexpr V kColorTable[]     = {"Auto", "Exact"};
constexpr V kExrCompression[] = {"None", "ZIP", "PIZ", "PXR24", "B44"};
constexpr V kPngCompression[] = {"None", "ZLIB1", "ZLIB6", "ZLIB9"};
constexpr V kTiffCompression[]= {"None", "CCITTFAX3", "CCITTFAX4", "PACKBITS", "DEFLATE", "ADOBEDEFLATE", "LZW", "JPEG", "LOGLUV"};
constexpr V kTiffColorMode[]  = {"RGB", "CMYK"};
constexpr V kChroma[]         = {"None", "Low", "Medium", "High"};
constexpr V kJpegSave[]       = {"Baseline Standard", "Baseline Simple", "Baseline Optimized", "Progressive"};
constexpr V kIccHandling[]    = {"Keep Profile", "Convert to sRGB", "Strip Profile"};
constexpr V kMetadata[]       = {"All Metadata", "No GPS", "No Metadata"};
constexpr V kRotationType[]   = {"Simple Rotation", "Advanced Rotation"};
constexpr V kResizeType[]     = {"All Images", "Large Images"};
constexpr V kResizeAlgorithm[]= {"Box", "Bilinear", "Bspline", "Bicubic", "Catmullrom", "Lanczos"};
constexpr V kDither[]         = {"FS", "Bayer4", "Bayer8", "Bayer16", "Cluster6", "Cluster8", "Cluster16"};
// Entry 1 is the value that shows the "frame" panel; with entry 0 the page keeps only its top row.
constexpr V kFrameType[]      = {"None", "Frame Solid"};
// Entry 1 shows the "text" panel and entry 2 the "image" panel. Each rule hides its panel for
// other values, so at most one of them is visible and "None" hides both.
constexpr V kWatermarkType[]  = {"None", "Watermark Text", "Watermark Image"};
constexpr V kFontStyle[]      = {"Regular", "Bold", "Italic", "Bold Italic"};
// Runs parallel to kFontStyle and must keep its length and order. ChooseRowFont looks up the
// chooser's style among these numbers, while the stored value stays the index: "Bold Italic"
// carries 768 but is stored as 3.
constexpr int kFontStyleData[] = {0, 256, 512, 768};
constexpr V kFontEffect[]     = {"None", "Underline", "Strikeout"};
// Parallel to kFontEffect in the same way: "Strikeout" carries 8 and is stored as 2.
constexpr int kFontEffectData[] = {0, 4, 8};
constexpr V kAlignment[]      = {"Align Left", "Align Center", "Align Right"};
// Here data and index happen to be equal, unlike in the two tables above.
constexpr int kAlignmentData[] = {0, 1, 2};
constexpr V kBoundary[]       = {"Bound Image", "Bound Frame"};
// A 3 x 3 grid in reading order, so the value is 3 * row + column: "Middle-Right" is 3 * 1 + 2 =
// 5. Both watermark panels use it.
constexpr V kPosition[]       = {"Top-Left", "Top-Center", "Top-Right", "Middle-Left", "Middle-Center",
                                 "Middle-Right", "Bottom-Left", "Bottom-Center", "Bottom-Right"};
constexpr V kSizeMode[]       = {"Fixed"};
// The rule for the custom timestamp row tests for value 2, so "Custom" has to stay the third
// entry.
constexpr V kTimestamp[]      = {"Current", "Original", "Custom"};
constexpr V kFoldersHistory[] = {"Clean On Exit", "Keep Folders"};

// Pages and panels: caption key, control, setting, values, range, unit setting, list setting,
// item data, always hidden.
constexpr RowSpec kGeneral[] = {
  {"Language",             Language, S::language},
  {"Check for Updates",    List,     S::updateRange,        kUpdateRange},
  {"Save window position", Check,    S::saveWindowPosition},
};
// The theme row has no value list because the ThemeList control offers the installed themes
// itself.
constexpr RowSpec kInterface[] = {
  {"UI Theme", ThemeList, S::uiTheme},
  {"UI Size",  List,      S::uiSize,  kUiSize},
};

// A page with panels has just one row of its own: it starts at y 10 and takes a step of 30, which
// ends at kPanelY, 40. A second row would run into the panel.
constexpr RowSpec kInputTop[] = {{"Input Format", InputFormat, S::inputFormat}};
constexpr RowSpec kDdsInput[] = {{"Load As", List, S::ddsLoadAs, kDdsLoad}};
constexpr RowSpec kGifInput[] = {{"Frame Loading", List, S::gifFrameLoading, kFrameLoading}};
constexpr RowSpec kIcoInput[] = {{"Frame Loading", List, S::icoFrameLoading, kFrameLoading}};
constexpr RowSpec kPsdInput[] = {{"Color Mode", List, S::psdColorMode, kPsdColorMode}};
// The load mode in the first row controls the other four through two separate rules.
constexpr RowSpec kRawInput[] = {
  {"Load As",      List,   S::rawLoadAs,      kRawLoad},
  {"Header Size",  Number, S::rawHeaderSize,  kBytes},
  {"Image Width",  Number, S::rawImageWidth,  kPixels},
  {"Image Height", Number, S::rawImageHeight, kPixels},
  {"Tone Mapping", List,   S::rawToneMapping, kToneMapping},
};
constexpr RowSpec kTiffInput[] = {{"Frame Loading", List, S::tiffFrameLoading, kFrameLoading}};
// Only formats with options of their own have an entry, since input panels have no bit depth row
// to show. The name is "input:" followed by the format.
constexpr PanelSpec kInputPanels[] = {
  {"input:dds",  "dds",  false, kDdsInput},
  {"input:gif",  "gif",  false, kGifInput},
  {"input:ico",  "ico",  false, kIcoInput},
  {"input:psd",  "psd",  false, kPsdInput},
  {"input:raw",  "raw",  false, kRawInput},
  {"input:tiff", "tiff", false, kTiffInput},
};

// As on the input page, this single row fills the space above the panels.
constexpr RowSpec kOutputTop[] = {{"Output Format", OutputFormat, S::outputFormat}};
constexpr RowSpec kBmpOutput[] = {
  {"Compression", List, S::bmpCompression, kNoneRle},
  {"Color Table", List, S::bmpColorTable,  kColorTable},
};
constexpr RowSpec kExrOutput[] = {{"Compression", List, S::exrCompression, kExrCompression}};
// The quality row passes {} for its value list only to reach the range, 1 to 100, behind it.
constexpr RowSpec kJpgOutput[] = {
  {"Image Quality",      Pair, S::jpgQuality, {},       1, 100},
  {"Chroma Subsampling", List, S::jpgChroma,  kChroma},
  {"Save As",            List, S::jpgSaveAs,  kJpegSave},
  {"ICC Handling",       List, S::iccHandling, kIccHandling},
  {"Metadata",           List, S::metadata,    kMetadata},
};
// With kNoSetting there is nothing to read or store; the list shows its one entry for information.
constexpr RowSpec kPcxOutput[] = {{"Compression", List, kNoSetting, kRleOnly}};
constexpr RowSpec kPngOutput[] = {
  {"Compression", List,  S::pngCompression, kPngCompression},
  {"Interlaced",  Check, S::pngInterlaced},
};
constexpr RowSpec kTgaOutput[] = {{"Compression", List, S::tgaCompression, kNoneRle}};
constexpr RowSpec kTiffOutput[] = {
  {"Compression", List, S::tiffCompression, kTiffCompression},
  {"Color Mode",  List, S::tiffColorMode,   kTiffColorMode},
};
constexpr RowSpec kWebpOutput[] = {{"Image Quality", Pair, S::webpQuality, {}, 1, 100}};
// Formats with an empty row list still need an entry, because the `true` gives every output panel
// its bit depth row. For "gif" that row is the whole panel.
constexpr PanelSpec kOutputPanels[] = {
  {"output:bmp",  "bmp",  true, kBmpOutput},
  {"output:dds",  "dds",  true, {}},
  {"output:exr",  "exr",  true, kExrOutput},
  {"output:gif",  "gif",  true, {}},
  {"output:hdr",  "hdr",  true, {}},
  {"output:ico",  "ico",  true, {}},
  {"output:j2k",  "j2k",  true, {}},
  {"output:jng",  "jng",  true, {}},
  {"output:jp2",  "jp2",  true, {}},
  {"output:jpg",  "jpg",  true, kJpgOutput},
  {"output:jxr",  "jxr",  true, {}},
  {"output:pbm",  "pbm",  true, {}},
  {"output:pcx",  "pcx",  true, kPcxOutput},
  {"output:pfm",  "pfm",  true, {}},
  {"output:pgm",  "pgm",  true, {}},
  {"output:png",  "png",  true, kPngOutput},
  {"output:ppm",  "ppm",  true, {}},
  {"output:psd",  "psd",  true, {}},
  {"output:tga",  "tga",  true, kTgaOutput},
  {"output:tiff", "tiff", true, kTiffOutput},
  {"output:wbmp", "wbmp", true, {}},
  {"output:webp", "webp", true, kWebpOutput},
  {"output:xpm",  "xpm",  true, {}},
};

// Twelve rows: 10 + 12 * 30 = 370, which is why kPages gives this page an inner height of 375. A
// further row needs 30 more there. The rotation and resize check boxes each control the rows that
// follow them, apart from the two flips, which depend on nothing.
constexpr RowSpec kTransform[] = {
  {"Image Rotation",        Check,        S::doImageRotation},
  {"Rotation Type",         List,         S::imageRotationType,      kRotationType},
  {"Rotation Angle",        Pair,         S::imageRotation,          {}, 0, 360},
  {"Background Color",      ColourButton, S::imageRotationBackColor},
  {"Image Resize",          Check,        S::doImageResize},
  {"Image Width",           Number,       S::imageWidth,             kPixelsPercent, 0, 0, S::imageWidthUnit},
  {"Image Height",          Number,       S::imageHeight,            kPixelsPercent, 0, 0, S::imageHeightUnit},
  {"Keep Aspect Ratio",     Check,        S::keepAspectRatio},
  {"Resize Type",           List,         S::imageResizeType,        kResizeType},
  {"Resize Algorithm",      List,         S::imageResizeAlgorithm,   kResizeAlgorithm},
  {"Image Flip Horizontal", Check,        S::doImageFlipHorizontal},
  {"Image Flip Vertical",   Check,        S::doImageFlipVertical},
};

// Nine rows end at 10 + 9 * 30 = 280, inside the inner height of 285 in kPages. Brightness and
// contrast run from -100 to 100 on a slider from 0 to 200, so -25 sits at slider position 75.
// Gamma is given in hundredths: 1 to 999 means 0.01 to 9.99.
constexpr RowSpec kAdjustment[] = {
  {"Image Brightness", OffsetPair, S::imageBrightness,      {}, -100, 100},
  {"Image Contrast",   OffsetPair, S::imageContrast,        {}, -100, 100},
  {"Image Gamma",      GammaPair,  S::imageGamma,           {}, 1, 999},
  {"Image Invert",     Check,      S::imageInvert},
  {"Image Greyscale",  Check,      S::doImageGreyscale},
  {"Image Threshold",  Check,      S::doImageThreshold},
  {"Threshold Level",  Pair,       S::imageThreshold,       {}, 0, 255},
  {"Image Dither",     Check,      S::doImageDither},
  {"Dither Algorithm", List,       S::imageDitherAlgorithm, kDither},
};

constexpr RowSpec kFrameTop[] = {{"Frame Type", List, S::doFrame, kFrameType}};
constexpr RowSpec kSolidFrame[] = {
  {"Left",         Number,       S::solidLeft,        kPixels},
  {"Right",        Number,       S::solidRight,       kPixels},
  {"Top",          Number,       S::solidTop,         kPixels},
  {"Bottom",       Number,       S::solidBottom,      kPixels},
  {"Left Color",   ColourButton, S::solidLeftColor},
  {"Right Color",  ColourButton, S::solidRightColor},
  {"Top Color",    ColourButton, S::solidTopColor},
  {"Bottom Color", ColourButton, S::solidBottomColor},
  {"Opacity",      Pair,         S::solidOpacity,     {}, 1, 255},
};
// The name must match the panel of the doFrame rule. Nine rows need 280 of the 310 inner height.
constexpr PanelSpec kFramePanels[] = {{"frame", "", false, kSolidFrame, 310}};

constexpr RowSpec kWatermarkTop[] = {{"Watermark Type", List, S::doWatermark, kWatermarkType}};
// The colour and font lists name two settings: the third field is the selected value, the eighth
// is the list that the "..." button extends. The lone kNoSetting before it fills the unit field;
// rows with item data skip both unit and list and so pass two. ChooseRowFont finds the size and
// style rows here by their setting ids, so it stops filling them if those ids change.
constexpr RowSpec kTextWatermark[] = {
  {"Text",               Text,       S::text},
  {"Font",               FontList,   S::font,          {}, 0, 0, kNoSetting, S::fonts},
  {"Font Size",          Number,     S::fontSize,      kPoints},
  {"Font Leading",       Number,     S::fontLeading,   kPixels},
  {"Font Color",         ColourList, S::fontColor,     {}, 0, 0, kNoSetting, S::fontColors},
  {"Font Style",         List,       S::fontStyle,     kFontStyle, 0, 0, kNoSetting, kNoSetting, kFontStyleData},
  {"Font Effect",        List,       S::fontEffect,    kFontEffect, 0, 0, kNoSetting, kNoSetting, kFontEffectData},
  {"Antialiasing",       Check,      S::textAntialiasing},
  {"Text Alignment",     List,       S::textAlignment, kAlignment, 0, 0, kNoSetting, kNoSetting, kAlignmentData},
  {"Text Padding",       Number,     S::textPadding,   kPixels},
  {"Text Opacity",       Pair,       S::textOpacity,   {}, 1, 255},
  {"Background Color",   ColourList, S::backColor,     {}, 0, 0, kNoSetting, S::backColors},
  {"Background Opacity", Pair,       S::backOpacity,   {}, 1, 255},
  {"Boundary",           List,       S::textBoundary,  kBoundary},
  {"Position",           List,       S::textPosition,  kPosition},
  {"X-Offset",           Number,     S::textXOffset,   kPixels},
  {"Y-Offset",           Number,     S::textYOffset,   kPixels},
  {"Rotation Angle",     Pair,       S::textRotation,  {}, 0, 360},
  {"Size",               List,       S::textSize,      kSizeMode},
  {"Scale",              Pair,       S::textScale,     {}, 1, 200},
};
// Several ids resemble those of the page tables but are different settings: imageGreyscale is the
// watermark's and doImageGreyscale the picture's, just as watermarkImageRotation is separate from
// imageRotation.
constexpr RowSpec kImageWatermark[] = {
  {"Image",           ImageFile, S::image},
  {"Image Greyscale", Check,     S::imageGreyscale},
  {"Opacity",         Pair,      S::imageOpacity,           {}, 1, 255},
  {"Boundary",        List,      S::imageBoundary,          kBoundary},
  {"Position",        List,      S::imagePosition,          kPosition},
  {"X-Offset",        Number,    S::imageXOffset,           kPixels},
  {"Y-Offset",        Number,    S::imageYOffset,           kPixels},
  {"Rotation Angle",  Pair,      S::watermarkImageRotation, {}, 0, 360},
  {"Size",            List,      S::imageSize,              kSizeMode},
  {"Scale",           Pair,      S::imageScale,             {}, 1, 200},
};
// The rules show these panels by name; the format stays empty because no format selects them. The
// inner heights follow the row counts exactly: 10 + 20 * 30 = 610 and 10 + 10 * 30 = 310, so a new
// row needs 30 more.
constexpr PanelSpec kWatermarkPanels[] = {
  {"text",  "", false, kTextWatermark,  610},
  {"image", "", false, kImageWatermark, 310},
};

// The trailing `true` on "Keep Subfolders" is alwaysHidden: the row still takes part in filling,
// so its setting keeps a control although nobody sees it. The long run of defaults before it is
// needed to reach that last field.
constexpr RowSpec kAdvanced[] = {
  {"Filename Mask",       Text,     S::filenameMask},
  {"File Timestamp",      List,     S::fileTimestamp,     kTimestamp},
  {"Custom Timestamp",    DateTime, S::customTimestamp},
  {"Out Folders History", List,     S::outFoldersHistory, kFoldersHistory},
  {"Out Folders Number",  Pair,     S::outFoldersNumber,  {}, 1, 50},
  {"Keep Subfolders",     Check,    S::keepSubfolders,    {}, 0, 0, kNoSetting, kNoSetting, {}, true},
  {"Parallel Jobs",       Pair,     S::parallelJobs,      {}, 0, 64},
};

// The bound makes a tenth entry a compile error, but a missing one would only leave an empty page
// at the end, so kPageCount has to change along with the table. Pages with panels pass 0 as inner
// height to reach the panel field; scrolling is then up to each panel.
constexpr PageSpec kPages[kPageCount] = {
  {"General",    kGeneral},
  {"Interface",  kInterface},
  {"Input",      kInputTop,     0,   kInputPanels},
  {"Output",     kOutputTop,    0,   kOutputPanels},
  {"Transform",  kTransform,    375},
  {"Adjustment", kAdjustment,   285},
  {"Frame",      kFrameTop,     0,   kFramePanels},
  {"Watermark",  kWatermarkTop, 0,   kWatermarkPanels},
  {"Advanced",   kAdvanced},
};

// A short name for the unused slots among the five of a rule. The doImageResize rule uses all
// five, so another dependent row would need a second rule with the same controller.
constexpr S kNo = kNoSetting;
// Builds the onValues mask with one bit for each value: {1, 2} gives 2 + 4 = 6, and {4, 5} gives
// 16 + 32 = 48. Values must lie within 0 to 31, the width of the mask.
constexpr std::uint32_t Values(std::initializer_list<int> values) {
  std::uint32_t bits = 0;
  for (const int v : values) bits |= 1u << v;
  return bits;
}

// Controller, values that turn the targets on, effect, panel, rows.
constexpr RuleSpec kRules[] = {
  {S::rawLoadAs,        Values({1, 2}), Effect::Enable, "",      {S::rawHeaderSize, S::rawImageWidth, S::rawImageHeight, kNo, kNo}},
  {S::rawLoadAs,        Values({4, 5}), Effect::Enable, "",      {S::rawToneMapping, kNo, kNo, kNo, kNo}},
  {S::doImageRotation,  Values({1}),    Effect::Enable, "",      {S::imageRotationType, S::imageRotation, S::imageRotationBackColor, kNo, kNo}},
  {S::doImageResize,    Values({1}),    Effect::Enable, "",      {S::imageWidth, S::imageHeight, S::keepAspectRatio, S::imageResizeType, S::imageResizeAlgorithm}},
  {S::doImageThreshold, Values({1}),    Effect::Enable, "",      {S::imageThreshold, kNo, kNo, kNo, kNo}},
  {S::doImageDither,    Values({1}),    Effect::Enable, "",      {S::imageDitherAlgorithm, kNo, kNo, kNo, kNo}},
  {S::doFrame,          Values({1}),    Effect::Show,   "frame", {kNo, kNo, kNo, kNo, kNo}},
  {S::doWatermark,      Values({1}),    Effect::Show,   "text",  {kNo, kNo, kNo, kNo, kNo}},
  {S::doWatermark,      Values({2}),    Effect::Show,   "image", {kNo, kNo, kNo, kNo, kNo}},
  {S::textSize,         Values({1}),    Effect::Show,   "",      {S::textScale, kNo, kNo, kNo, kNo}},
  {S::imageSize,        Values({1}),    Effect::Show,   "",      {S::imageScale, kNo, kNo, kNo, kNo}},
  {S::fileTimestamp,    Values({2}),    Effect::Enable, "",      {S::customTimestamp, kNo, kNo, kNo, kNo}},
};
// clang-format on

}  // namespace

// Both spans view constants with static storage, so callers may keep them for the life of the
// program.
std::span<const PageSpec> Pages() { return kPages; }
std::span<const RuleSpec> Rules() { return kRules; }

}  // namespace quarlin::desktop::preferences
