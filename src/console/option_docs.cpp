/*
 * Keeps the option descriptions in two constant tables and combines them with rows of the option
 * table to tell how an option is presented: its value name, its hint, its default and whether it
 * takes effect. Commands are described with all their spellings packed into one comma-separated
 * string, while the other descriptions are joined to option rows by name, ignoring letter case. A
 * row needs no description, because the functions that look one up fall back to the row's kind or
 * to a neutral answer. Nothing here changes after start-up, so the functions can be called in any
 * order.
 */
#include "console/option_docs.h"

#include <algorithm>

#include "settings/formats.h"
#include "settings/keywords.h"
#include "settings/settings.h"
#include "util/text_util.h"

namespace quarlin::console {

namespace {

using enum ValueHint;

// clang-format off
constexpr CommandDoc kCommandDocs[] = {
  {"-h,-?,--help",        "",       kNone,
   "Display the usage text and exit. Only recognised as the first parameter."},
  {"-v,--version",        "",       kNone,
   "Display the version and exit. Only recognised as the first parameter."},
  {"-i,--input",          "FILE",   kTiffFile,
   "The TIFF file to convert (extension .tif or .tiff). A relative path is taken from the "
   "current directory. Written as -i FILE or --input=FILE."},
  {"-o,--output",         "FOLDER", kFolder,
   "The folder the JPEG files are written to; it must exist. A relative folder is taken from "
   "the current directory; without this option the files go next to the input."},
  {"-c,--conversion",     "FORMAT", kFormat,
   "The output format, in lower case. This build writes jpg, which is also the default."},
  {"--profile",           "FILE",   kFile,
   "Apply the options of the [CLI] group of a profile file at this place (see PROFILE FILES); "
   "options after it override the profile's."},
  {"-q,--quiet",          "",       kNone,  "Print no status lines; errors are still printed."},
  {"-d,--debug",          "",       kNone,
   "Print every setting before the run and a line for each file."},
  {"-p,--pause",          "",       kNone,
   "Wait for a key before exiting (only when standard input is a terminal)."},
  {"-T",                  "FOLDER", kFolder,
   "Write a screenshot of the main window with sample content into FOLDER (pexmoor1.jpg and "
   "the 180-pixel-wide pexmoor1x.jpg). Only recognised as the first parameter; needs a display."},
  {"-U",                  "",       kNone,
   "Open the maker's uninstall page in the web browser. Only recognised as the first "
   "parameter."},
};

// Names and values in the option table's order. Range: the values the run accepts; the run
// stops with an "Error: " line for a value outside a checked range.
constexpr OptionDoc kOptionDocs[] = {
  // Input
  {"--TIFF-FRAME-LOADING",     "", kNone, "",
   "Which pages of the TIFF file are converted: all of them, or only the first, the middle, "
   "the last or one picked at random."},
  {"--MAX-PAGE-MEMORY",        "", kNone, "MiB, 1 or more (default 1024)",
   "The most memory one page may take while it is converted: the decoded page, the copies "
   "its steps make and the JPEG writer's buffers. A page that would need more is not "
   "converted, and the message says how much it needs."},
  // Output
  {"--JPG-BPP",                "", kNone, "0 (automatic), 8 (grey) or 24 (colour)",
   "Bits per pixel of the JPEG files; 0 chooses from each page's own depth, so colour stays "
   "colour and black-and-white pages become 8-bit grey."},
  {"--JPG-QUALITY",            "", kNone, "1 to 100",
   "JPEG quality: higher values keep more detail in larger files."},
  {"--JPG-CHROMA",             "", kNone, "",
   "Chroma subsampling, from none (4:4:4) through low (4:2:2) and medium (4:2:0) to high "
   "(4:1:1)."},
  {"--JPG-SAVE-AS",            "", kNone, "",
   "JPEG encoding: standard or simple baseline, optimized baseline (smaller Huffman tables) or "
   "progressive."},
  {"--ICC",                    "", kNone, "",
   "What becomes of the colour profile of RGB and grey pages: keep writes the page's own profile, "
   "srgb converts the page to sRGB and tags it so, strip writes no profile. CMYK pages with a "
   "profile and CIE L*a*b* pages are always converted to sRGB (relative colorimetric with "
   "black-point compensation) and tagged sRGB unless profiles are stripped; CMYK pages without "
   "one take the plain formula. A damaged profile is left out and the page still converts."},
  {"--METADATA",               "", kNone, "",
   "What describes the picture in the JPEG: all writes the page's TIFF tags (Artist, Copyright, "
   "ImageDescription, Make, Model, Software, DateTime, Orientation) and its EXIF and GPS "
   "directories as EXIF, with its XMP and IPTC blocks; nogps leaves out every GPS field, the "
   "XMP location fields and the IPTC datasets that name a place (city, sub-location, province or "
   "state, country, content location); none writes no EXIF, XMP or IPTC. Resolution and the "
   "colour profile are written in every case. A block too large for its JPEG segment, or a "
   "damaged IPTC block, is left out and the page still converts."},
  // Transform
  {"--ROTATION-TYPE",          "", kNone, "",
   "simple enlarges the page to hold the rotated picture and fills the corners with the "
   "background colour; advanced keeps the page size and fills the uncovered parts by "
   "mirroring."},
  {"--ROTATION",               "", kNone, "degrees, 0 to 360; only 1 to 359 rotate",
   "Rotate every page anticlockwise by this angle. Switches rotation on."},
  {"--ROTATION-BACK-COLOR",    "RRGGBB", kNone, "six hexadecimal digits; any other text is black",
   "Background colour of a simple rotation."},
  {"--WIDTH",                  "", kNone, "not 0; pixels, or percent with --width-unit=percent",
   "Resize every page to this width. Switches resizing on; give --height as well."},
  {"--WIDTH-UNIT",             "", kNone, "",
   "Unit of --width: pixels, or percent of the page's width."},
  {"--HEIGHT",                 "", kNone, "not 0; pixels, or percent with --height-unit=percent",
   "Resize every page to this height. Switches resizing on; give --width as well."},
  {"--HEIGHT-UNIT",            "", kNone, "",
   "Unit of --height: pixels, or percent of the page's height."},
  {"--KEEP-ASPECT-RATIO",      "", kNone, "",
   "Keep each page's proportions when resizing: one target side is computed from the other."},
  {"--RESIZE-TYPE",            "", kNone, "",
   "allimages resizes every page; largeimages leaves pages alone that are smaller than the "
   "target in both directions."},
  {"--RESIZE-ALGORITHM",       "", kNone, "", "Resampling filter used for resizing."},
  {"--FLIP-HORIZONTAL",        "", kNone, "", "Mirror every page left to right."},
  {"--FLIP-VERTICAL",          "", kNone, "", "Mirror every page top to bottom."},
  // Adjustment
  {"--BRIGHTNESS",             "", kNone, "-100 to 100 (percent)",
   "Make every page lighter (positive) or darker (negative). Switches colour correction on."},
  {"--CONTRAST",               "", kNone, "-100 to 100 (percent)",
   "Raise (positive) or lower (negative) the contrast. Switches colour correction on."},
  {"--GAMMA",                  "", kNone, "0.01 to 9.99, with \".\" as decimal point",
   "Gamma correction; 1.0 changes nothing. Switches colour correction on."},
  {"--INVERT",                 "", kNone, "",
   "Invert the colours of every page. Switches colour correction on."},
  {"--GREYSCALE",              "", kNone, "", "Turn every page grey."},
  {"--THRESHOLD",              "", kNone, "0 to 255",
   "Turn every page black and white: grey levels below the threshold become black, the others "
   "white. Switches thresholding on."},
  {"--DITHER",                 "", kNone, "",
   "Turn every page black and white by dithering with this method (Floyd-Steinberg, ordered "
   "Bayer or clustered dots). Switches dithering on."},
  // Frame
  {"--FR-SOLID-LEFT",          "", kNone, "pixels, 0 or more",
   "Width of the solid frame's left side, drawn over the page's edge. Switches the frame on."},
  {"--FR-SOLID-RIGHT",         "", kNone, "pixels, 0 or more",
   "Width of the frame's right side. Switches the frame on."},
  {"--FR-SOLID-TOP",           "", kNone, "pixels, 0 or more",
   "Height of the frame's top side. Switches the frame on."},
  {"--FR-SOLID-BOTTOM",        "", kNone, "pixels, 0 or more",
   "Height of the frame's bottom side. Switches the frame on."},
  {"--FR-SOLID-LEFT-COLOR",    "RRGGBB", kNone, "six hexadecimal digits; any other text is black",
   "Colour of the frame's left side."},
  {"--FR-SOLID-RIGHT-COLOR",   "RRGGBB", kNone, "six hexadecimal digits; any other text is black",
   "Colour of the frame's right side."},
  {"--FR-SOLID-TOP-COLOR",     "RRGGBB", kNone, "six hexadecimal digits; any other text is black",
   "Colour of the frame's top side."},
  {"--FR-SOLID-BOTTOM-COLOR",  "RRGGBB", kNone, "six hexadecimal digits; any other text is black",
   "Colour of the frame's bottom side."},
  {"--FR-SOLID-OPACITY",       "", kNone, "0 (transparent) to 255 (opaque)",
   "Opacity of the whole frame."},
  // Watermark
  {"--WM-TEXT",                "", kNone, "any text; %eol% starts a new line",
   "Stamp this text on every page; the file-name mask tokens (see FILE-NAME MASK TOKENS) are "
   "replaced. Switches the text watermark on."},
  {"--WM-FONT",                "FONT", kNone, "an installed font family",
   "Font of the text watermark; the run stops with an error when it cannot be loaded."},
  {"--WM-FONT-SIZE",           "", kNone, "points", "Size of the watermark font."},
  {"--WM-FONT-LEADING",        "", kNone, "pixels", "Extra space between the lines of the text."},
  {"--WM-FONT-COLOR",          "RRGGBB", kNone, "six hexadecimal digits; any other text is black",
   "Colour of the text."},
  {"--WM-FONT-STYLE",          "", kNone, "", "Style of the watermark font."},
  {"--WM-FONT-EFFECT",         "", kNone, "",
   "Underline the text, or strike it out (strikethrought)."},
  {"--WM-TEXT-ANTIALIASING",   "", kNone, "",
   "Draw the text as smooth vector text instead of plain text."},
  {"--WM-TEXT-ALIGNMENT",      "", kNone, "", "Alignment of the lines inside the text box."},
  {"--WM-TEXT-PADDING",        "", kNone, "pixels, 0 or more",
   "Space between the text and the edge of its box."},
  {"--WM-TEXT-OPACITY",        "", kNone, "0 (transparent) to 255 (opaque)",
   "Opacity of the text."},
  {"--WM-BACK-COLOR",          "RRGGBB", kNone, "six hexadecimal digits; any other text is black",
   "Colour of the box behind the text."},
  {"--WM-BACK-OPACITY",        "", kNone, "0 (transparent) to 255 (opaque)",
   "Opacity of the box behind the text; the default 1 leaves it almost invisible."},
  {"--WM-TEXT-BOUNDARY",       "", kNone, "",
   "image places the text on the whole page; frame keeps it inside the frame borders."},
  {"--WM-TEXT-POSITION",       "", kNone, "", "Where on the page the text box is anchored."},
  {"--WM-TEXT-X-OFFSET",       "", kNone, "pixels",
   "Distance of the text box from the left or right edge (not used for centred positions)."},
  {"--WM-TEXT-Y-OFFSET",       "", kNone, "pixels",
   "Distance of the text box from the top or bottom edge (not used for middle positions)."},
  {"--WM-TEXT-ROTATION",       "", kNone, "degrees, 0 to 360; only 1 to 359 rotate",
   "Rotation of the text box."},
  {"--WM-TEXT-SIZE",           "", kNone, "", "Size mode of the text; fixed is the only one."},
  {"--WM-IMAGE",               "FILE", kFile, "a JPEG, PNG or BMP file",
   "Stamp this picture on every page. Switches the picture watermark on (after --wm-text, "
   "the last of the two wins)."},
  {"--WM-IMAGE-GREYSCALE",     "", kNone, "", "Draw the watermark picture in grey."},
  {"--WM-IMAGE-OPACITY",       "", kNone, "0 (transparent) to 255 (opaque)",
   "Opacity of the watermark picture."},
  {"--WM-IMAGE-BOUNDARY",      "", kNone, "",
   "image places the picture on the whole page; frame keeps it inside the frame borders."},
  {"--WM-IMAGE-POSITION",      "", kNone, "", "Where on the page the picture is anchored."},
  {"--WM-IMAGE-X-OFFSET",      "", kNone, "pixels",
   "Distance of the picture from the left or right edge (not used for centred positions)."},
  {"--WM-IMAGE-Y-OFFSET",      "", kNone, "pixels",
   "Distance of the picture from the top or bottom edge (not used for middle positions)."},
  {"--WM-IMAGE-ROTATION",      "", kNone, "degrees, 0 to 360; only 1 to 359 rotate",
   "Rotation of the watermark picture."},
  {"--WM-IMAGE-SIZE",          "", kNone, "", "Size mode of the picture; fixed is the only one."},
  // Advanced
  {"--FILENAME-MASK",          "MASK", kNone, "text and the tokens of FILE-NAME MASK TOKENS",
   "Name of each output file; an empty mask acts as the default."},
  {"--FILE-TIMESTAMP",         "", kNone, "",
   "Modification time of each output file: the time of writing (current), the input file's "
   "(original), or --file-timestamp-custom (custom)."},
  {"--FILE-TIMESTAMP-CUSTOM",  "", kNone, "seconds since 1970-01-01 00:00:00 local time",
   "The modification time given with --file-timestamp=custom."},
  {"--NO-SUBFOLDERS",          "", kNone, "",
   "Write every output file straight into the output folder, without the input's relative "
   "subfolder below it."},
  {"--JOBS",                   "", kNone, "0 (every core this process may use) to 4096",
   "How many pages are converted at once, over the files of a batch; 1 converts one after "
   "the other. The output files are the same whatever the number."},
  // Batch
  {"--INPUT-FOLDER",           "FOLDER", kFolder, "",
   "Convert every file in FOLDER whose extension is .tif or .tiff (any letter case). FOLDER "
   "is the input base folder: with subfolders kept (the default) FOLDER/a/x.tif is written "
   "to OUT/a/x.jpg, creating the missing folders. Without -o the output folder is FOLDER. "
   "May be given more than once and with -i and --input-list."},
  {"--RECURSIVE",              "", kNone, "",
   "With --input-folder, also convert the files of its subfolders. Links to folders are not "
   "followed."},
  {"--INPUT-LIST",             "FILE", kFile, "",
   "Convert the files named in FILE, one path a line (UTF-8; blank lines and lines beginning "
   "with # are skipped; relative paths are taken from the current directory); - reads the "
   "list from standard input. The inputs of all sources are converted in the order of their "
   "paths, each once."},
  {"--SKIP-EXISTING",          "", kNone, "",
   "Do not convert again an input whose output files all exist, so an interrupted batch can "
   "be run again to finish it. A mask with %bpp%, %width%, %height%, %rnd% or %n% names "
   "files only the conversion can tell: such inputs are always converted."},
  {"--REPORT",                 "FILE", kFile, "",
   "Write one JSON object a line for each page to FILE: input, page, output, status "
   "(converted, failed or skipped), reason (when not converted), width, height, bytes and ms. "
   "A page of null stands for a file none of whose pages could be read."},
  {"--SHARD",                  "K/N", kNone, "1 <= K <= N",
   "Of the sorted inputs, convert only those whose index modulo N is K-1, so N runs with "
   "K = 1 to N share a batch between them."},
};
// clang-format on

}  // namespace

// The span refers to the constant table itself, so it stays valid for the whole run. The man page
// lists the commands in this order, so moving an entry in the table moves it on the page.
std::span<const CommandDoc> CommandDocs() { return kCommandDocs; }
// This gives the descriptions in table order. Code that starts from an option row should go
// through FindOptionDoc instead of relying on equal positions, because a row may have no
// description.
std::span<const OptionDoc> OptionDocs() { return kOptionDocs; }

// Splits the packed spellings at the commas and keeps their order, so "-h,-?,--help" gives "-h",
// "-?" and "--help". The views point into the characters of doc.names and copy nothing; they must
// not outlive that text, which for the table here is a string literal. Spaces are not trimmed, so
// the table must be written without blanks around the commas.
std::vector<std::string_view> NamesOf(const CommandDoc& doc) {
  std::vector<std::string_view> names;
  std::string_view rest = doc.names;
  // Empty names give an empty list. Because the loop stops as soon as nothing is left, a comma at
  // the very end would add no empty spelling, whereas a comma at the start or a doubled one would.
  while (!rest.empty()) {
    const std::size_t comma = rest.find(',');
    // When no comma is left, find returns npos and substr takes everything that remains. The
    // single name "-T" is therefore pushed whole in the first round.
    names.push_back(rest.substr(0, comma));
    // The npos case must be handled apart: npos + 1 wraps round to 0, so substr would return the
    // same text again and the loop would never end.
    rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
  }
  return names;
}

// Compares the name with every spelling of every command and returns the first match, or nullptr.
// Letter case is ignored, so "-t" finds the entry of "-T"; two commands whose names differ only in
// case could not be told apart, and the later one would never be found. The name must come without
// a value: "--input=FILE" matches nothing, while "--input" does.
const CommandDoc* FindCommandDoc(std::string_view name) {
  // The loop variable has to be a reference. Its address is returned, and the address of a copy
  // would dangle once the loop moved on.
  for (const CommandDoc& doc : kCommandDocs) {
    for (const std::string_view spelling : NamesOf(doc)) {
      if (util::EqualsIgnoreCase(spelling, name)) return &doc;
    }
  }
  return nullptr;
}

// Finds a description by the full name, leading dashes included. The table spells names in
// capitals and the man page prints them in lower case, so the comparison ignores case:
// "--jpg-quality" finds "--JPG-QUALITY". A nullptr result is an ordinary answer that callers must
// expect; ValueNameOf then goes by the row's kind, HintOf answers kNone and the man page prints
// the entry without a description.
const OptionDoc* FindOptionDoc(std::string_view name) {
  for (const OptionDoc& doc : kOptionDocs) {
    if (util::EqualsIgnoreCase(doc.name, name)) return &doc;
  }
  return nullptr;
}

// Decides which of two man page sections a row belongs to. An option counts as effective when it
// belongs to the run, when its setting is bound to no format, or when its setting's format is
// among those offered. If the output formats were only jpg, an output setting bound to png would
// be listed with the options of other formats.
bool TakesEffect(const OptionRow& row) {
  // Run options are answered before the descriptor is read, as no format can rule them out.
  // AppendOtherFormatOptions depends on this: it treats every row refused here as a setting.
  if (row.kind == OptionKind::kRunValue || row.kind == OptionKind::kRunFlag) return true;
  const settings::SettingDescriptor& d = settings::Descriptor(row.target);
  // An empty format marks a setting that is not tied to one format, so the lists need not be
  // searched.
  if (d.format.empty()) return true;
  namespace formats = settings::formats;
  // The setting's group chooses the list: Input settings are checked against the formats that can
  // be read, and settings of all other groups against those that can be written. A format offered
  // only for reading thus does not make an output setting effective. The result is kept in a local
  // so that begin and end below belong to the same list.
  const auto list =
      d.group == settings::Group::Input ? formats::InputFormatList() : formats::OutputFormatList();
  // This comparison is exact, unlike the name lookups above, so the descriptor must spell its
  // format in the same letter case as the format lists.
  return std::find(list.begin(), list.end(), d.format) != list.end();
}

// Gives the placeholder printed after an option, as NUM in "--jpg-quality=NUM". A name in the
// description wins, as FONT does for --WM-FONT; otherwise the kind of the row supplies a general
// word. An empty result tells the caller that the option takes no value, and OptionHeading then
// prints the bare name without "=".
std::string_view ValueNameOf(const OptionRow& row) {
  // An empty valueName in the table means that the kind decides, not that the option has no value.
  // That is why most entries can leave the column empty.
  if (const OptionDoc* doc = FindOptionDoc(row.name); doc != nullptr && !doc->valueName.empty()) {
    return doc->valueName;
  }
  // The switch has no default label, so a compiler that checks switches over enumerations can
  // point out a newly added kind that lacks a case.
  switch (row.kind) {
    case OptionKind::kInteger:
    case OptionKind::kReal: return "NUM";
    case OptionKind::kKeyword: return "WORD";
    case OptionKind::kText:
    case OptionKind::kRunValue: return "TEXT";
    // Flags are given by name alone, so there is no value to name.
    case OptionKind::kFlag:
    case OptionKind::kRunFlag: return "";
  }
  // Reached only by a kind without a case above, which is then shown like an option that takes no
  // value.
  return "";
}

// Tells what sort of value an option expects. For a keyword row the kind alone decides, so the
// hint column of its description is not read and may stay kNone. For the others the description
// decides, as with kFile for --WM-IMAGE, and a row without one gets kNone.
ValueHint HintOf(const OptionRow& row) {
  if (row.kind == OptionKind::kKeyword) return kKeyword;
  const OptionDoc* doc = FindOptionDoc(row.name);
  return doc != nullptr ? doc->hint : kNone;
}

// Returns the default as words for the sentence "Default: ..." in the man page. The checks go from
// the cases that need no stored value to those that do: flags, run values, the time marker, and
// last the setting's own default text, which is translated for keywords.
std::string DefaultOf(const OptionRow& row) {
  // The descriptor is fetched before the kind is looked at, so the target of a run option must
  // also be one that Descriptor accepts, although its result is not used for such a row.
  const settings::SettingDescriptor& d = settings::Descriptor(row.target);
  // Flags read "off" without a look at the descriptor, so this answer fits only flags whose
  // setting starts switched off.
  if (row.kind == OptionKind::kFlag || row.kind == OptionKind::kRunFlag) return "off";
  if (row.kind == OptionKind::kRunValue) return "none";
  // The marker is caught before the general path, because printed as it stands it would tell the
  // reader nothing.
  if (d.defaultValue == "@now") return "the time the run starts";
  std::string text = settings::DefaultText(d, true);
  if (row.kind == OptionKind::kKeyword) {
    // A keyword's default is held as a number in text form, while users type words. With the text
    // "2", the number 2 is parsed and KeywordName looks up its word in the list chosen by the
    // row's selector, given the setting's format as well.
    return settings::keywords::KeywordName(
        row.selector, static_cast<int>(util::ParseLeadingInteger(text)), d.format);
  }
  // Without this, an option with an empty default would end in "Default: ." on the page. Other
  // texts, such as numbers, are returned unchanged.
  if (text.empty()) return "none";
  return text;
}

}  // namespace quarlin::console
