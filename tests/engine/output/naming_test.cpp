/*
 * Checks how output names and file times are made, first by direct calls and then through whole
 * worker runs. A test changes the global settings or the fixture's file values, builds a page
 * context from them, and compares the expanded token, mask or path with a literal. The run tests
 * put small TIFF files through the conversion worker and read the resulting names or times from a
 * temporary folder. Settings and job are global, so the fixture resets both before each test, and
 * changes must be made before the page or run that is to see them.
 */
#include "engine/output/naming.h"

#include <fcntl.h>
#include <glib.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <tiffio.h>

#include <array>
#include <clocale>
#include <ctime>
#include <filesystem>
#include <iostream>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "engine/job.h"
#include "engine/output/text_case.h"
#include "engine/run_context.h"
#include "engine/worker.h"
#include "settings/formats.h"
#include "settings/settings.h"
#include "support/test_support.h"
#include "util/text_util.h"

namespace quarlin::engine {
namespace {

namespace fs = std::filesystem;

class NamingTest : public ::testing::Test {
 protected:
  // The format name set here is what the extension tokens yield, so the expected names end in jpg
  // unless the mask spells something else.
  void SetUp() override {
    settings::ResetSettings(true);
    ResetJob();
    run_.output.formatName = "jpg";
  }
  // Page 3 of `inputPath`, 640 x 480 at 24 bits, in the run and file of the fixture; the run
  // takes the settings as they are now.
  PageContext Page(const std::string& inputPath) {
    // Taken anew on each call, so a loop may change the mask between cases, provided it does so
    // before it asks for the page.
    run_.settings = settings::g_settings;
    file_.inputPath = inputPath;
    PageContext page(run_, file_, 3, 24);
    page.width = 640;
    page.height = 480;
    return page;
  }
  RunContext run_;
  FileContext file_;
};

// Tokens are fetched by position, so a token inserted or moved in the list has to be moved here as
// well.
TEST_F(NamingTest, TokensComeInTheirProcessingOrder) {
  const std::array<std::string_view, kFileNameTokenCount> expected{
      "%filename%", "%filename[u]%", "%filename[l]%", "%filename[t]%", "%ext%",   "%ext[u]%",
      "%ext[t]%",   "%yyyy%",        "%mm%",          "%dd%",          "%hh%",    "%ii%",
      "%ss%",       "%bpp%",         "%width%",       "%height%",      "%frame%", "%rnd%",
      "%n%"};
  for (int i = 0; i < kFileNameTokenCount; ++i) EXPECT_EQ(FileNameToken(i), expected[i]) << i;
  // An index just past the end or below zero gives an empty text, so a caller can probe without a
  // range check of its own.
  EXPECT_EQ(FileNameToken(kFileNameTokenCount), "");
  EXPECT_EQ(FileNameToken(-1), "");
}

TEST_F(NamingTest, EachTokenHasItsValue) {
  file_.randomNumber = 42;
  file_.fileCounter = 7;
  // The name is what follows the last slash, less its last extension. A backslash is an ordinary
  // character here, so a drive-letter path stays whole, and the dot in a folder such as dir.v2
  // does not count as an extension.
  struct Case {
    const char* input;
    const char* token;
    const char* expected;
  };
  // clang-format off
  const Case cases[] = {
    {"/in/Photo.Final.TIF", "%filename%",    "Photo.Final"},
    {"/in/hELLO.tif",       "%filename[u]%", "HELLO"},
    {"/in/hELLO.tif",       "%filename[l]%", "hello"},
    {"/in/hELLO.tif",       "%filename[t]%", "Hello"},
    {"C:\\in\\scan.tif",    "%filename%",    "C:\\in\\scan"},
    {"/in/back\\slash.tif", "%filename%",    "back\\slash"},
    {"/in/dir.v2/noext",    "%filename%",    "noext"},
    {"bare.tif",            "%filename%",    "bare"},
    {"",                    "%filename%",    ""},
    {"/in/a.tif",           "%ext%",         "jpg"},
    {"/in/a.tif",           "%ext[u]%",      "JPG"},
    {"/in/a.tif",           "%ext[t]%",      "Jpg"},
    {"/in/a.tif",           "%bpp%",         "24"},
    {"/in/a.tif",           "%width%",       "640"},
    {"/in/a.tif",           "%height%",      "480"},
    {"/in/a.tif",           "%frame%",       "3"},
    {"/in/a.tif",           "%rnd%",         "00042"},
    {"/in/a.tif",           "%n%",           "00007"},
  };
  // clang-format on
  for (const Case& c : cases) {
    // The angle brackets show that the text around a token is kept, and they make an empty value
    // visible as a bare pair.
    EXPECT_EQ(ExpandToken(std::string("<") + c.token + ">", c.token, Page(c.input)),
              std::string("<") + c.expected + ">")
        << c.input << " " << c.token;
  }
}

TEST_F(NamingTest, ExpandTokenReplacesEveryOccurrenceInAnyCase) {
  const PageContext page = Page("/in/scan.tif");
  EXPECT_EQ(ExpandToken("%FILENAME%-%Filename%-%filename%", "%filename%", page), "scan-scan-scan");
  // Not one of the tokens, or the token is not in the text: the text stays as it was.
  EXPECT_EQ(ExpandToken("%yyyy-%name%", "%yyyy", page), "%yyyy-%name%");
  // This token does stand in the text, but it is not in the list, so nothing is replaced.
  EXPECT_EQ(ExpandToken("%yyyy-%name%", "%name%", page), "%yyyy-%name%");
  EXPECT_EQ(ExpandToken("plain", "%ext%", page), "plain");
}

// The local clock as the date tokens write it, for the moment `now`.
std::array<std::string, 6> ClockTexts(std::time_t now) {
  // The tm fields count years from 1900 and months from 0, hence the two additions below.
  std::tm t{};
  localtime_r(&now, &t);
  // Pads to two digits: 7 becomes 07 and 12 stays as it is.
  auto two = [](int v) { return (v < 10 ? "0" : "") + std::to_string(v); };
  return {std::to_string(t.tm_year + 1900),
          two(t.tm_mon + 1),
          two(t.tm_mday),
          two(t.tm_hour),
          two(t.tm_min),
          two(t.tm_sec)};
}

TEST_F(NamingTest, DateTokensReadTheLocalClock) {
  const char* tokens[] = {"%yyyy%", "%mm%", "%dd%", "%hh%", "%ii%", "%ss%"};
  // The six tokens are read one after another, so the second may turn between them. Reading the
  // clock before and after shows whether it did: equal texts mean that one second covers all six
  // values. Three attempts make a chance failure very unlikely.
  for (int attempt = 0; attempt < 3; ++attempt) {
    const auto before = ClockTexts(std::time(nullptr));
    std::array<std::string, 6> got;
    for (std::size_t i = 0; i < got.size(); ++i)
      got[i] = ExpandToken(tokens[i], tokens[i], Page("a.tif"));
    const auto after = ClockTexts(std::time(nullptr));
    if (before != after) continue;  // the second turned meanwhile: read again
    EXPECT_EQ(got, before);
    return;
  }
  FAIL() << "the clock kept turning";
}

// The mask's own letters are lowered before values go in, so values keep their case:
// Scan-%filename[u]%.%ext% gives scan-A.jpg. An empty mask acts as %filename%.%ext%. An unknown
// token such as %W% stays as lowered text, and an unclosed %yyyy does not keep the %ext% after it
// from being expanded.
TEST_F(NamingTest, MaskIsLowerCasedAndItsTokensExpanded) {
  // Six digits on purpose: the %rnd% case expects the first five, 12345.
  file_.randomNumber = 123456;
  file_.fileCounter = 1;
  struct Case {
    const char* mask;
    const char* input;
    const char* expected;
  };
  // clang-format off
  const Case cases[] = {
    {"%filename%.%ext%",             "C:\\in\\Photo.Final.TIF", "C:\\in\\Photo.Final.jpg"},
    {"%filename%.%ext%",             "/in/Photo.Final.TIF",     "Photo.Final.jpg"},
    {"",                             "/in/Photo.TIF",           "Photo.jpg"},
    {"%FILENAME%.%EXT%",             "/in/Photo.tif",           "Photo.jpg"},
    {"Scan-%filename[u]%.%ext%",     "/in/a.tif",               "scan-A.jpg"},
    {"%filename[t]%.%ext[u]%",       "/in/hELLO.tif",           "Hello.JPG"},
    {"OUT_%n%_%rnd%.%ext%",          "/in/a.tif",               "out_00001_12345.jpg"},
    {"%W%x%height%_%bpp%.%ext%",     "/in/a.tif",               "%w%x480_24.jpg"},
    {"%yyyy.%ext%",                  "/in/a.tif",               "%yyyy.jpg"},
    {"Plain",                        "/in/a.tif",               "plain"},
    {"ÄÖ-Ünï_%filename%.%ext%",      "/in/a.tif",               "äö-ünï_a.jpg"},
    {"ÄÖ-%FILENAME[U]%.%ext%",       "/in/ünï.tif",             "äö-ÜNÏ.jpg"},
  };
  // clang-format on
  for (const Case& c : cases) {
    // Must come before Page, which takes over the settings.
    settings::g_settings.filenameMask = c.mask;
    EXPECT_EQ(ExpandFileNameMask(Page(c.input)), c.expected) << c.mask;
  }
}

// The case forms work on characters, not bytes, and may change the length: straße becomes STRASSE.
// The [t] form raises the first character and lowers all the rest, so later words start small. A
// capital sigma lowers to its final form at the end of a word, as in οδος, but not before another
// letter, as in ασi.
TEST_F(NamingTest, NamesChangeLetterCaseAsUnicodeText) {
  struct Case {
    const char* input;
    const char* token;
    const char* expected;
  };
  // clang-format off
  const Case cases[] = {
    {"/in/ünïcødé_页.tif",  "%filename[u]%", "ÜNÏCØDÉ_页"},
    {"/in/ÄÖÜ-Straße.tif",  "%filename[l]%", "äöü-straße"},
    {"/in/straße.tif",      "%filename[u]%", "STRASSE"},
    {"/in/éLAN ÉTÉ.tif",    "%filename[t]%", "Élan été"},
    {"/in/页Ab.tif",         "%filename[t]%", "页ab"},
    // Bytes that are not UTF-8 are kept; only the ASCII letters around them change.
    {"/in/\xFF" "ab\xC3.tif", "%filename[u]%", "\xFF" "AB\xC3"},
    {"/in/\xFF" "AB.tif",     "%filename[t]%", "\xFF" "ab"},
    // The same letters whatever the user's locale: no dotted or dotless i of Turkish, no
    // dot above added or taken away as in Lithuanian.
    {"/in/istanbul-Dış.tif",  "%filename[u]%", "ISTANBUL-DIŞ"},
    {"/in/İZMİR-Iğdır.tif",   "%filename[l]%", "izmir-iğdır"},
    {"/in/ÌÍĨĮ-JÍ.tif",       "%filename[l]%", "ìíĩį-jí"},
    {"/in/i\xCC\x87j.tif",     "%filename[u]%", "I\xCC\x87J"},
    {"/in/istraße.tif",       "%filename[u]%", "ISTRASSE"},
    {"/in/ΟΔΟΣ ΑΣI.tif",      "%filename[l]%", "οδος ασi"},
    {"/in/ißΣ.tif",           "%filename[t]%", "Ißς"},
  };
  // clang-format on
  // Locales whose letter case differs from the rest; those the machine lacks are left out.
  const char* const locales[] = {"C.UTF-8", "tr_TR.UTF-8", "az_AZ.UTF-8", "lt_LT.UTF-8"};
  // The returned pointer leads to storage that a later setlocale call may overwrite, so the name
  // is copied into a string.
  const std::string before = setlocale(LC_ALL, nullptr);
  int tried = 0;
  for (const char* locale : locales) {
    // setlocale changes the whole process, which is why the earlier locale is put back after the
    // loop.
    if (setlocale(LC_ALL, locale) == nullptr) continue;
    ++tried;
    for (const Case& c : cases) {
      EXPECT_EQ(ExpandToken(c.token, c.token, Page(c.input)), c.expected)
          << c.input << c.token << " in " << locale;
    }
  }
  setlocale(LC_ALL, before.c_str());
  // If every locale were skipped, no case would have been compared and the test would pass for
  // nothing. A partly equipped machine gets a notice instead of a failure.
  EXPECT_GE(tried, 1);
  if (tried < 4) std::cerr << "only " << tried << " of the locales are installed\n";
}

TEST_F(NamingTest, EveryLetterChangesCaseAlikeInEveryLocale) {
  // Every character of the Latin, Greek, Cyrillic and combining blocks, each between two
  // letters that matter to case rules, mapped in the locales with their own rules must come
  // out as in the plain UTF-8 locale.
  std::string text;
  for (gunichar c = 0x20; c < 0x530; ++c) {
    for (gunichar around : {gunichar{'i'}, gunichar{0x03A3}, gunichar{'I'}}) {
      // Six bytes are the most g_unichar_to_utf8 writes. It adds no terminating zero, so its
      // returned length decides how much is appended.
      char bytes[6];
      text.append(bytes, static_cast<std::size_t>(g_unichar_to_utf8(around, bytes)));
      text.append(bytes, static_cast<std::size_t>(g_unichar_to_utf8(c, bytes)));
    }
    // The space ends the word, so one group cannot affect how the next is mapped.
    text += ' ';
  }
  const std::string before = setlocale(LC_ALL, nullptr);
  // This locale supplies the reference, so the test stops here if it is missing.
  ASSERT_NE(setlocale(LC_ALL, "C.UTF-8"), nullptr);
  // Must be computed while the plain locale is active, before the loop switches to the others.
  const std::string upper = UpperCaseText(text), lower = LowerCaseText(text);
  for (const char* locale : {"tr_TR.UTF-8", "az_AZ.UTF-8", "lt_LT.UTF-8"}) {
    if (setlocale(LC_ALL, locale) == nullptr) continue;
    EXPECT_EQ(UpperCaseText(text), upper) << locale;
    EXPECT_EQ(LowerCaseText(text), lower) << locale;
  }
  setlocale(LC_ALL, before.c_str());
}

// The mask is expanded in one pass, and an inserted value is not searched again. A file named
// %width%x%ext%.tif therefore keeps its name and gives %width%x%ext%.jpg. Replacing token after
// token over the whole text would turn it into 640xjpg.jpg.
TEST_F(NamingTest, TextAValueBringsInIsNotExpandedAgain) {
  struct Case {
    const char* mask;
    const char* input;
    const char* expected;
  };
  // clang-format off
  const Case cases[] = {
    {"%filename%.%ext%",        "/in/%width%x%ext%.tif", "%width%x%ext%.jpg"},
    {"%filename[u]%-%width%",   "/in/%bpp%.tif",         "%BPP%-640"},
    {"%n%_%filename%",          "/in/%n%%rnd%.tif",      "00001_%n%%rnd%"},
    // A token is still found wherever the mask itself spells it, in any case.
    {"%WIDTH%x%Height%_%frame%", "/in/a.tif",            "640x480_3"},
  };
  // clang-format on
  for (const Case& c : cases) {
    settings::g_settings.filenameMask = c.mask;
    EXPECT_EQ(ExpandFileNameMask(Page(c.input)), c.expected) << c.mask << " " << c.input;
  }
  // The same rule holds when the text is passed in directly and the mask setting plays no part:
  // %height% comes from the file's name and stays, while %width% was in the text and becomes 640.
  EXPECT_EQ(ExpandFileNameTokens("%FileName% is %width%", Page("/in/%height%.tif")),
            "%height% is 640");
}

// Both numbers fill exactly five places. Short ones get leading zeros and long ones lose their
// last digits, so 1000000 gives 10000, and two large numbers with the same first five digits give
// the same text.
TEST_F(NamingTest, FiveDigitNumbersArePaddedOrCut) {
  settings::g_settings.filenameMask = "%rnd%";
  // clang-format off
  const std::pair<int, const char*> cases[] = {
    {1, "00001"}, {42, "00042"}, {99999, "99999"}, {123456, "12345"}, {1000000, "10000"},
  };
  // clang-format on
  for (const auto& [value, expected] : cases) {
    file_.randomNumber = value;
    file_.fileCounter = value;
    // One number goes through the mask and the other through a single-token call, so both ways are
    // checked against the same values.
    EXPECT_EQ(ExpandFileNameMask(Page("a.tif")), expected) << value;
    EXPECT_EQ(ExpandToken("%n%", "%n%", Page("a.tif")), expected) << value;
  }
}

TEST_F(NamingTest, FirstFileOfAJobIsNumberOne) {
  // A counter away from its starting value gives the reset something to undo.
  g_job.fileCounter = 9;
  ResetJob();
  // What the worker hands the first file of the job.
  file_.fileCounter = g_job.fileCounter;
  file_.randomNumber = g_job.randomNumber;
  EXPECT_EQ(ExpandToken("%n%", "%n%", Page("a.tif")), "00001");
  const std::string rnd = ExpandToken("%rnd%", "%rnd%", Page("a.tif"));
  // The length is checked before the text is parsed. stoi reads decimal and ignores the leading
  // zeros, so 00042 would count as 42.
  ASSERT_EQ(rnd.size(), 5u);
  EXPECT_GE(std::stoi(rnd), 1);
}

TEST_F(NamingTest, OutputPathAddsTheSubfolderOnlyWhenKept) {
  // Folder and subfolder end in a slash, and the expected paths are the parts simply put together.
  run_.outputFolder = "/out/";
  file_.relativeSubfolder = "sub/";
  settings::g_settings.keepSubfolders = 1;
  EXPECT_EQ(OutputPath(Page("/in/sub/scan.tif")), "/out/sub/scan.jpg");
  settings::g_settings.keepSubfolders = 0;
  EXPECT_EQ(OutputPath(Page("/in/sub/scan.tif")), "/out/scan.jpg");
}

TEST_F(NamingTest, FrameSuffixGoesBeforeTheNamesLastExtension) {
  // The suffix goes before the last dot of the name itself. Dots in folder names do not count, nor
  // does a dot that starts the name, so .hidden becomes .hidden[1]. A name that ends in a dot gets
  // the suffix before that dot.
  struct Case {
    const char* path;
    int frame;
    const char* expected;
  };
  // clang-format off
  const Case cases[] = {
    {"/out/scan.jpg",            2, "/out/scan[2].jpg"},
    {"/out/scan.jpg",           12, "/out/scan[12].jpg"},
    {"/out/multi4",              1, "/out/multi4[1]"},
    {"/out/multi4.jpeg",         1, "/out/multi4[1].jpeg"},
    {"/out/multi4.jpg.bak",      1, "/out/multi4.jpg[1].bak"},
    {"/out/multi4.",             1, "/out/multi4[1]."},
    {"/out.d/sub.v2/multi4",     3, "/out.d/sub.v2/multi4[3]"},
    {"/out/.hidden",             1, "/out/.hidden[1]"},
    {"/out/.hidden.jpg",         1, "/out/.hidden[1].jpg"},
    {"/out/back\\slash.jpg",     1, "/out/back\\slash[1].jpg"},
    {"ab",                       1, "ab[1]"},
  };
  // clang-format on
  for (const Case& c : cases) EXPECT_EQ(WithFrameSuffix(c.path, c.frame), c.expected) << c.path;
}

// ---- file times ----

std::time_t ModificationTime(const std::string& path) {
  // Zeroed so that a failed stat, which is recorded as a test failure, returns 0 and not a random
  // time.
  struct stat info {};
  EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
  // Whole seconds are enough, because the setter below writes times without a fraction.
  return info.st_mtim.tv_sec;
}

void SetModificationTime(const std::string& path, std::time_t seconds) {
  // utimensat takes the access time first and the modification time second. Both are set to the
  // same moment.
  const timespec times[2] = {{seconds, 0}, {seconds, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

// The three modes run in turn on one output file, each starting from the time the one before left
// behind. Those times differ, so a mode that did nothing would be noticed.
TEST_F(NamingTest, TimestampModesSetTheOutputTime) {
  test::TempDir dir;
  const std::string input = dir / "in.tif";
  const std::string output = dir / "out.jpg";
  test::WriteFile(input, "input");
  constexpr std::time_t kInputTime = 1'300'000'000;  // 2011
  constexpr std::time_t kWritten = 1'500'000'000;    // 2017
  SetModificationTime(input, kInputTime);

  // Mode 0 leaves the time of writing.
  test::WriteFile(output, "output");
  // The real time of writing is unknown to the test, so a fixed one stands for it.
  SetModificationTime(output, kWritten);
  settings::g_settings.fileTimestamp = 0;
  ApplyFileTimestamp(output, input, settings::g_settings);
  EXPECT_EQ(ModificationTime(output), kWritten);

  // Mode 1 copies the input's time.
  settings::g_settings.fileTimestamp = 1;
  ApplyFileTimestamp(output, input, settings::g_settings);
  EXPECT_EQ(ModificationTime(output), kInputTime);

  // Mode 2 takes the custom time, a local date-time: read back on the local clock it is the
  // same wall time.
  constexpr std::int32_t kLocal = 1'600'000'000;
  settings::g_settings.fileTimestamp = 2;
  // The number counts seconds as the local clock shows them, not UTC.
  settings::g_settings.customTimestamp = kLocal;
  ApplyFileTimestamp(output, input, settings::g_settings);
  const std::time_t set = ModificationTime(output);
  std::tm local{};
  localtime_r(&set, &local);
  // Adding the zone's offset undoes the conversion. In a zone one hour ahead of UTC the file would
  // get 1599996400, and adding 3600 gives 1600000000 again. The offset is read for that very
  // moment, so summer time is taken into account.
  EXPECT_EQ(static_cast<std::int64_t>(set) + local.tm_gmtoff, kLocal);
  EXPECT_EQ(set, util::LocalSecondsToUtc(kLocal));
}

// Setting a time is an extra after the conversion: a missing input, a missing output or an empty
// path must neither raise an error nor leave a file behind.
TEST_F(NamingTest, TimestampFailuresAreSilent) {
  test::TempDir dir;
  const std::string missing = dir / "missing.jpg";
  settings::g_settings.fileTimestamp = 1;
  ApplyFileTimestamp(missing, dir / "missing.tif",
                     settings::g_settings);  // input gone: nothing happens
  settings::g_settings.fileTimestamp = 2;
  // The custom time needs no input, so here it is the missing output that has to be tolerated.
  ApplyFileTimestamp(missing, {}, settings::g_settings);
  ApplyFileTimestamp({}, {}, settings::g_settings);
  EXPECT_FALSE(fs::exists(missing));

  // Mode 1 with an input that vanished keeps the output's time.
  const std::string output = dir / "out.jpg";
  test::WriteFile(output, "x");
  // A time in the past, so that a stray change to the present moment would show.
  SetModificationTime(output, 1'400'000'000);
  settings::g_settings.fileTimestamp = 1;
  ApplyFileTimestamp(output, dir / "gone.tif", settings::g_settings);
  EXPECT_EQ(ModificationTime(output), 1'400'000'000);
}

// ---- names of whole runs, through the worker ----

// An RGB TIFF of `pages` small pages written with libtiff.
void WriteRgbTiff(const std::string& path, int pages) {
  // An assertion in a void helper leaves the helper but not the test, so the calling test goes on
  // and fails at its own checks.
  TIFF* tif = TIFFOpen(path.c_str(), "w");
  ASSERT_NE(tif, nullptr);
  constexpr int kSize = 8;
  for (int p = 0; p < pages; ++p) {
    // Each page is a directory of its own in the file, so its fields are set again for every page
    // and before its first row is written.
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, kSize);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, kSize);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, kSize);
    // Page tags are written for files of several pages. The page number field takes two values,
    // the index from 0 and the total.
    if (pages > 1) {
      TIFFSetField(tif, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
      TIFFSetField(tif, TIFFTAG_PAGENUMBER, p, pages);
    }
    std::vector<unsigned char> row(kSize * 3);
    for (int y = 0; y < kSize; ++y) {
      // Each page starts 40 higher than the one before, so the pages differ. The sum may pass 255,
      // as in 230 + 7 + 120 = 357 on the fourth page, and the cast keeps its low byte, 101.
      for (int x = 0; x < kSize * 3; ++x) row[x] = static_cast<unsigned char>(x * 10 + y + p * 40);
      ASSERT_EQ(TIFFWriteScanline(tif, row.data(), y, 0), 1);
    }
    // Ends the current page, so the next round starts a new one.
    ASSERT_EQ(TIFFWriteDirectory(tif), 1);
  }
  TIFFClose(tif);
}

// A set, because the order of a directory listing is not defined and the tests compare just which
// names exist.
std::set<std::string> FileNames(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename());
  return names;
}

// Takes names and times from real files that the worker has written, so the handing on of counter,
// random number and page number is covered as well as the expansion.
class NamedRunTest : public NamingTest {
 protected:
  void SetUp() override {
    // The base resets the job, so it has to run before the output folder is set.
    NamingTest::SetUp();
    fs::create_directories(dir_.path() / "out");
    g_job.outputFolder = dir_ / "out/";
  }
  // One run of the worker over `input`; returns the converted count.
  int Run(const std::string& input) {
    // The order matters: the file joins the job, the run is prepared from job and settings, the
    // status is made ready, and then the worker starts. The count is per run, so a second call
    // with the same input gives 1 again.
    EXPECT_TRUE(AddInputFile(input));
    const std::optional<RunContext> run =
        PrepareRun("jpg", g_job.outputFolder, ConsoleLines::kNone);
    EXPECT_TRUE(run);
    PrepareRunStatus();
    // Called directly, not started as a thread, so the count is read after the worker has
    // returned.
    ConversionWorker(*run);
    // The run status is shared state, and its lock is held while the count is copied out.
    std::lock_guard guard(g_runStatus.lock);
    return g_runStatus.convertedCount;
  }
  test::TempDir dir_;
};

TEST_F(NamedRunTest, PagesOfAWholeMultiPageInputGetTheirFrameNumber) {
  const std::string input = dir_ / "name.tif";
  WriteRgbTiff(input, 4);
  // With this value the pages are taken from the one input: four files appear below.
  settings::g_settings.tiffFrameLoading = 0;
  // The count is of input files, so four written pages still make 1.
  ASSERT_EQ(Run(input), 1);
  EXPECT_EQ(FileNames(dir_.path() / "out"),
            (std::set<std::string>{"name[1].jpg", "name[2].jpg", "name[3].jpg", "name[4].jpg"}));

  // A mask that contains the frame token already keeps the pages apart and gets no suffix. The
  // others get it before their last extension, or at the end if they have none.
  const std::pair<const char*, std::set<std::string>> masks[] = {
      {"%filename%_%FRAME%.%ext%", {"name_1.jpg", "name_2.jpg", "name_3.jpg", "name_4.jpg"}},
      {"%filename%", {"name[1]", "name[2]", "name[3]", "name[4]"}},
      {"%filename%.jpeg", {"name[1].jpeg", "name[2].jpeg", "name[3].jpeg", "name[4].jpeg"}},
      {"%filename%.%ext%.bak",
       {"name.jpg[1].bak", "name.jpg[2].bak", "name.jpg[3].bak", "name.jpg[4].bak"}},
  };
  for (const auto& [mask, names] : masks) {
    // Files left by the mask before would otherwise turn up in the comparison.
    fs::remove_all(dir_.path() / "out");
    fs::create_directories(dir_.path() / "out");
    settings::g_settings.filenameMask = mask;
    ASSERT_EQ(Run(input), 1) << mask;
    EXPECT_EQ(FileNames(dir_.path() / "out"), names) << mask;
  }
}

// The mask has no frame token here either. With a single page there is nothing to keep apart, so
// the name stays plain.
TEST_F(NamedRunTest, SinglePageInputGetsNoSuffix) {
  const std::string input = dir_ / "one.tif";
  WriteRgbTiff(input, 1);
  ASSERT_EQ(Run(input), 1);
  EXPECT_EQ(FileNames(dir_.path() / "out"), (std::set<std::string>{"one.jpg"}));
}

TEST_F(NamedRunTest, CounterAndRandomNumberAdvancePerConvertedFile) {
  const std::string input = dir_ / "in.tif";
  WriteRgbTiff(input, 2);
  settings::g_settings.filenameMask = "%n%_%rnd%_%frame%.%ext%";
  std::set<std::string> expected;
  for (int file = 1; file <= 3; ++file) {
    // Copied before the run, because a successful run moves the job on to another number. The name
    // expected here uses the one the worker is about to hand out.
    file_.randomNumber = g_job.randomNumber;
    const std::string rnd = ExpandToken("%rnd%", "%rnd%", Page(input));
    // Four zeros and one digit make the five places, which works for counters up to 9.
    const std::string n = "0000" + std::to_string(file);
    // Both pages of one file share the file's counter and random number.
    expected.insert(n + "_" + rnd + "_1.jpg");
    expected.insert(n + "_" + rnd + "_2.jpg");
    ASSERT_EQ(Run(input), 1);
  }
  EXPECT_EQ(FileNames(dir_.path() / "out"), expected);

  // A file that fails advances nothing.
  const std::string broken = dir_ / "broken.tif";
  test::WriteFile(broken, "not a tiff");
  // Both values are noted after the good runs, so the comparison below sees just what the failed
  // run did.
  const std::int32_t counter = g_job.fileCounter;
  const std::int32_t random = g_job.randomNumber;
  // The broken file is still accepted into the job. It fails when the worker tries to convert it,
  // hence a count of 0.
  EXPECT_EQ(Run(broken), 0);
  EXPECT_EQ(g_job.fileCounter, counter);
  EXPECT_EQ(g_job.randomNumber, random);
}

TEST_F(NamedRunTest, InputTimeIsCopiedAfterARun) {
  const std::string input = dir_ / "dated.tif";
  WriteRgbTiff(input, 1);
  // A moment in 2009, set before the run. An output that kept its own time of writing would be
  // years away from it.
  SetModificationTime(input, 1'234'567'890);
  settings::g_settings.fileTimestamp = 1;
  ASSERT_EQ(Run(input), 1);
  EXPECT_EQ(ModificationTime(dir_ / "out/dated.jpg"), 1'234'567'890);
}

}  // namespace
}  // namespace quarlin::engine
