/*
 * Saves and loads the settings record as an INI file in a temporary folder and checks records,
 * file bytes, permissions and folder contents. Saving and loading work on the global g_settings
 * and on a configuration path that is global too, so the fixture sets both before a test.
 * Round-trip tests copy g_settings, save, reset to console defaults and load again; without that
 * reset, a value the load failed to set would still hold its old content and pass. Other tests
 * feed hand-made text through LoadFile and check fields, or search the bytes that Saved returns.
 */
#include "settings/config_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <random>

#include "settings/formats.h"
#include "settings/identity.h"
#include "settings/pref_file.h"
#include "support/test_support.h"

namespace quarlin::settings {
namespace {

using test::ScopedEnvironment;

// With the default 510 by 260 window, this screen centres it at X = 705 and Y = 410, the numbers
// the golden file expects.
constexpr ScreenSize kScreen{1920, 1080};
// The UTF-8 byte order mark. Saved files begin with it, and its presence decides whether a loaded
// file is read as UTF-8 or as Latin-1.
constexpr std::string_view kBom = "\xEF\xBB\xBF";

std::string Join(const std::vector<std::string>& lines) {
  std::string text;
  // The last line gets its line end too, as in a saved file, so joined text can be compared with
  // the file byte for byte.
  for (const auto& line : lines) text += line + "\r\n";
  return text;
}

// Field-by-field comparison through the descriptor table, so a new setting is covered too.
void ExpectSameRecord(Settings a, Settings b) {
  for (const auto& d : SettingTable()) {
    switch (StorageOf(d.type)) {
      case Storage::Int8: EXPECT_EQ(Int8Field(a, d), Int8Field(b, d)) << d.key; break;
      case Storage::Int32: EXPECT_EQ(Int32Field(a, d), Int32Field(b, d)) << d.key; break;
      case Storage::Float: {
        const float x = FloatField(a, d), y = FloatField(b, d);
        // NaN is unequal even to itself, so a NaN on one side asks for a NaN on the other instead
        // of a comparison.
        if (std::isnan(x)) {
          EXPECT_TRUE(std::isnan(y)) << d.key;
        } else {
          // Allows a few units in the last place, because the value has passed through decimal
          // text.
          EXPECT_FLOAT_EQ(x, y) << d.key;
        }
        break;
      }
      case Storage::String: EXPECT_EQ(StringField(a, d), StringField(b, d)) << d.key; break;
    }
  }
}

// Each test starts from desktop defaults placed on kScreen, with the configuration path pointing
// at a file that does not exist yet. A test that needs an existing file has to write or save it
// first.
class ConfigFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetSettings(false, kScreen);
    path_ = dir_ / "config.ini";
    SetConfigurationPath(path_);
  }
  // The path is global and outlives the fixture, so it is cleared before the members, and with
  // them the temporary folder object, are destroyed.
  void TearDown() override { SetConfigurationPath(""); }

  // Loads `text` as the file's content, starting from console defaults so that a value left
  // unset by the load shows.
  void LoadFile(const std::string& text) {
    test::WriteFile(path_, text);
    ResetSettings(true);
    LoadConfiguration(kScreen);
  }
  // Writes the current g_settings and returns the raw bytes. The file stays on disk, so a test can
  // follow this with LoadConfiguration to read the same content back.
  std::string Saved() {
    SaveConfiguration();
    return test::ReadFile(path_);
  }

  test::TempDir dir_;
  std::string path_;
};

// The load is given a different screen than the one the defaults were placed on. A position
// recomputed from the screen would therefore show: 705 and 410 are in the file, while centring on
// 640 by 480 would give 65 and 110.
TEST_F(ConfigFileTest, DefaultsWrittenAndReadBackGiveTheSameRecord) {
  const Settings written = g_settings;
  SaveConfiguration();
  ResetSettings(true);
  LoadConfiguration(ScreenSize{640, 480});
  ExpectSameRecord(written, g_settings);
}

TEST_F(ConfigFileTest, UnusualValuesSurviveTheRoundTrip) {
  g_settings.imageGamma = -std::numeric_limits<float>::infinity();
  g_settings.imageBrightness = -100;
  // Holds characters that have a meaning in the file syntax (=, ;, [ and ]) as well as non-ASCII
  // letters, none of which may be cut off or change the value.
  g_settings.text = "Grüße %eol% ünd = ; [x]";
  g_settings.recentOutFolders = "/b\t/a b";
  g_settings.fontSize = std::numeric_limits<std::int32_t>::min();
  g_settings.windowX = -1200;
  // Any non-zero value keeps the window keys in the file. With 0 they would be left out, and the X
  // of -1200 set above could not come back.
  g_settings.saveWindowPosition = -3;
  const Settings written = g_settings;
  SaveConfiguration();
  ResetSettings(true);
  LoadConfiguration(kScreen);
  ExpectSameRecord(written, g_settings);

  // The remaining special values go through one at a time. 2.5 is exact both in binary and in a
  // few decimals, so it can be compared without tolerance.
  for (float gamma : {std::numeric_limits<float>::infinity(), std::nanf(""), 2.5F}) {
    g_settings.imageGamma = gamma;
    SaveConfiguration();
    ResetSettings(true);
    LoadConfiguration(kScreen);
    if (std::isnan(gamma)) {
      EXPECT_TRUE(std::isnan(g_settings.imageGamma));
    } else {
      EXPECT_EQ(g_settings.imageGamma, gamma);
    }
  }
}

// Pins the whole layout: the mark, an empty line, then the groups in a fixed order, each closed by
// a "; " line. Key names repeat between groups, such as Format under Input and Output or Image
// Rotation under Transform and Watermark, so a key has a meaning only together with its group. A
// new setting, a changed default or a new version number has to be entered here as well.
TEST_F(ConfigFileTest, WrittenFileMatchesTheGoldenBytes) {
  // Both times are fixed so that the expected bytes do not depend on when the test runs.
  g_settings.updateDate = 1700000000;
  g_settings.customTimestamp = 1700000100;
  g_settings.text = "(c) Sample";
  const std::string colours = "000000,FFFFFF,FF0000,FF8000,FFFF00,008000,00FFFF,0000FF,8000FF";
  // A package build schedules no update check ("Never", 5) unless the user chooses one.
  const std::string updateRange = settings::ScheduledUpdateCheckByDefault() ? "2" : "5";
  // clang-format off
  const std::string golden = std::string(kBom) + Join({
    "",
    "[General]", "CFG = 19", "Language = en", "Update Range = " + updateRange, "Update Date = 1700000000",
    "Save Window Position = 1", "; ",
    "[Window]", "IsMaximized = 0", "Width = 510", "Height = 260", "X = 705", "Y = 410",
    "Preview Width = 640", "Preview Height = 520", "; ",
    "[Interface]", "UI Theme = handdrawn", "UI Size = 2", "; ",
    "[Input]", "Format = tiff", "TIFF Frame Loading = 0", "; ",
    "[Output]", "Format = jpg", "JPG BPP = 0", "JPG Quality = 95", "JPG Chroma = 0",
    "JPG Save As = 0", "ICC Handling = 0", "Metadata = 0", "; ",
    "[Transform]", "Do Image Rotation = 0", "Image Rotation Type = 0", "Image Rotation = 0",
    "Image Rotation Back Color = 000000", "Do Image Resize = 0", "Image Width = 0",
    "Image Width Unit = 0", "Image Height = 0", "Image Height Unit = 0", "Keep Aspect Ratio = 1",
    "Image Resize Type = 0", "Image Resize Algorithm = 3", "Do Image Flip Horizontal = 0",
    "Do Image Flip Vertical = 0", "; ",
    "[Adjustment]", "Do Image Color Correction = 0", "Image Brightness = 0",
    "Image Contrast = 0", "Image Gamma = 1.000000", "Image Invert = 0", "Do Image Greyscale = 0",
    "Do Image Threshold = 0", "Image Threshold = 0", "Do Image Dither = 0",
    "Image Dither Algorithm = 0", "; ",
    "[Frame]", "Do Frame = 0", "Solid Left = 0", "Solid Right = 0", "Solid Top = 0",
    "Solid Bottom = 0", "Solid Left Color = 000000", "Solid Right Color = 000000",
    "Solid Top Color = 000000", "Solid Bottom Color = 000000", "Solid Opacity = 255", "; ",
    "[Watermark]", "Do Watermark = 0", "Text = (c) Sample", "Fonts = Arial,Tahoma,Verdana",
    "Font = Arial", "Font Size = 14", "Font Leading = 0", "Font Colors = " + colours,
    "Font Color = FFFFFF", "Font Style = 0", "Font Effect = 0", "Text Antialiasing = 0",
    "Text Alignment = 0", "Text Padding = 0", "Text Opacity = 255", "Back Colors = " + colours,
    "Back Color = 000000", "Back Opacity = 1", "Text Boundary = 0", "Text Position = 8",
    "Text X Offset = 10", "Text Y Offset = 10", "Text Rotation = 0", "Text Size = 0",
    "Text Scale = 10", "Image = ", "Image Greyscale = 0", "Image Opacity = 255",
    "Image Boundary = 0", "Image Position = 8", "Image X Offset = 10", "Image Y Offset = 10",
    "Image Rotation = 0", "Image Size = 0", "Image Scale = 10", "; ",
    "[Advanced]", "Filename Mask = %filename%.%ext%", "File Timestamp = 0",
    "Custom Timestamp = 1700000100", "Out Folders History = 1", "Out Folders Number = 5",
    "Keep Subfolders = 1", "Parallel Jobs = 0", "Max Page Memory = 1024", "; ",
    "[File]", "Recent Out Folders = ", "Recent Files = ", "; ",
    "[Privacy]", "Clean Recent Files = 0", "; ",
  });
  // clang-format on
  EXPECT_EQ(Saved(), golden);
}

// With the setting at 0 the group header and its closing "; " line are still written, but no keys
// stand between them.
TEST_F(ConfigFileTest, WindowGroupStandsAloneWhenThePositionIsNotKept) {
  g_settings.saveWindowPosition = 0;
  const std::string text = Saved();
  EXPECT_NE(text.find("\r\n[Window]\r\n; \r\n[Interface]\r\n"), std::string::npos);
  // The leading line break ties the match to the start of a line; otherwise "Image Width = " in
  // the Transform group would match as well.
  EXPECT_EQ(text.find("\r\nWidth = "), std::string::npos);
  EXPECT_EQ(text.find("\r\nIsMaximized = "), std::string::npos);
}

// Numbers outside the signed byte range wrap modulo 256 on loading instead of being clamped or
// refused: 200 becomes 200 - 256 = -56, 300 becomes 300 - 256 = 44 and -129 becomes -129 + 256 =
// 127. The save then writes the wrapped number.
TEST_F(ConfigFileTest, ByteSettingsAreWrittenAsSignedBytes) {
  LoadFile(Join({"[Advanced]", "Out Folders Number = 200", "[Transform]", "Do Image Resize = 300",
                 "Image Resize Algorithm = -129"}));
  EXPECT_EQ(g_settings.outFoldersNumber, -56);
  const std::string text = Saved();
  EXPECT_NE(text.find("\r\nOut Folders Number = -56\r\n"), std::string::npos);
  EXPECT_NE(text.find("\r\nDo Image Resize = 44\r\n"), std::string::npos);
  EXPECT_NE(text.find("\r\nImage Resize Algorithm = 127\r\n"), std::string::npos);
}

TEST_F(ConfigFileTest, GroupsAndKeysInAnyLetterCaseAreFound) {
  // Besides letter case, this covers blanks and tabs around group lines, keys and values, which
  // are dropped, and a key with no blanks around its equals sign.
  LoadFile(std::string(kBom) + Join({"", "  [interface]", "ui size = 4", "\tUI THEME\t=  dark  ",
                                     "[OUTPUT]", "jpg quality=77"}));
  EXPECT_EQ(g_settings.uiSize, 4);
  EXPECT_EQ(g_settings.uiTheme, "dark");
  EXPECT_EQ(g_settings.jpgQuality, 77);
}

TEST_F(ConfigFileTest, FilesWithoutTheMarkReadAsLatin1) {
  // FC and DF are the Latin-1 bytes of ü and ß. The literal is split before the "e" because a hex
  // escape takes in every hex digit that follows it, and "e" is one. The lines end in a bare line
  // feed here, which the loader accepts too.
  LoadFile(
      "[Watermark]\nText = Gr\xFC\xDF"
      "e\n[General]\nLanguage = de\n");
  EXPECT_EQ(g_settings.text, "Grüße");
  EXPECT_EQ(g_settings.language, "de");
  // The same word as UTF-8 behind the mark. Read as Latin-1, ü and ß would each turn into two
  // characters.
  LoadFile(std::string(kBom) + "[Watermark]\r\nText = Grüße\r\n");
  EXPECT_EQ(g_settings.text, "Grüße");
}

// A missing file is not the same as a file with missing keys: here the version is the current one
// and the window is centred, while an existing file without those keys gives version 0 and the
// position 100, 100.
TEST_F(ConfigFileTest, MissingFileGivesTheDesktopDefaultsCentred) {
  std::filesystem::remove(path_);
  ResetSettings(true);
  LoadConfiguration(kScreen);
  EXPECT_EQ(g_settings.cfg, 19);
  EXPECT_EQ(g_settings.windowWidth, 510);
  EXPECT_EQ(g_settings.windowHeight, 260);
  EXPECT_EQ(g_settings.windowX, (1920 - 510) / 2);
  EXPECT_EQ(g_settings.windowY, (1080 - 260) / 2);
  EXPECT_EQ(g_settings.keepAspectRatio, 1);
  EXPECT_EQ(g_settings.filenameMask, "%filename%.%ext%");
  // The screen is smaller than the 510 by 260 window, so centring would give negative positions
  // (-5 and -30); 100 is used for both instead.
  LoadConfiguration(ScreenSize{500, 200});
  EXPECT_EQ(g_settings.windowX, 100);
  EXPECT_EQ(g_settings.windowY, 100);
  // A folder where the file should be reads as missing.
  std::filesystem::create_directory(path_);
  // The load before this one left X at 100, so 705 shows that this load set the position anew.
  LoadConfiguration(kScreen);
  EXPECT_EQ(g_settings.windowX, 705);
}

TEST_F(ConfigFileTest, MissingKeysTakeTheirOwnDefaults) {
  LoadFile(Join({"[Window]", "[Output]", "JPG Quality = abc", "JPG Chroma = 2x", "[Adjustment]",
                 "Image Gamma = wrong"}));
  // An existing file without a version line counts as version 0, so the upgrades for old files
  // apply to it.
  EXPECT_EQ(g_settings.cfg, 0);
  EXPECT_EQ(g_settings.windowWidth, 510);
  EXPECT_EQ(g_settings.windowHeight, 260);
  // The fixed position for a file that lacks the keys; the screen passed to the load is not used
  // for centring here.
  EXPECT_EQ(g_settings.windowX, 100);
  EXPECT_EQ(g_settings.windowY, 100);
  EXPECT_EQ(g_settings.saveWindowPosition, 1);
  EXPECT_EQ(g_settings.language, "en");
  EXPECT_EQ(g_settings.uiTheme, "handdrawn");
  EXPECT_EQ(g_settings.keepAspectRatio, 1);  // the desktop's own default
  EXPECT_EQ(g_settings.inputFormat, formats::InputFormatList().front());
  EXPECT_EQ(g_settings.outputFormat, formats::OutputFormatList().front());
  // Present but not a number: 0, not the default.
  EXPECT_EQ(g_settings.jpgQuality, 0);
  // "2x" is read up to the first character that is not part of a number, which gives 2.
  EXPECT_EQ(g_settings.jpgChroma, 2);
  EXPECT_EQ(g_settings.imageGamma, 0.0F);
  EXPECT_EQ(g_settings.jpgSaveAs, 0);
  EXPECT_GT(g_settings.updateDate, 1600000000);  // the current date-time
}

// Files written before the colour and metadata settings existed load with their defaults.
TEST_F(ConfigFileTest, FilesWithoutTheColourAndMetadataKeysTakeTheirDefaults) {
  g_settings.iccHandling = 2;
  g_settings.metadata = 2;
  LoadFile(Join({"[General]", "CFG = 19", "[Output]", "Format = jpg", "JPG Quality = 80"}));
  EXPECT_EQ(g_settings.jpgQuality, 80);
  EXPECT_EQ(g_settings.iccHandling, 0);
  EXPECT_EQ(g_settings.metadata, 0);
  LoadFile(Join({"[Output]", "ICC Handling = 1", "Metadata = 2"}));
  EXPECT_EQ(g_settings.iccHandling, 1);
  EXPECT_EQ(g_settings.metadata, 2);
}

// The rows sit on both sides of each version limit. Up to 10, or with no version, ".%ext%" is
// added to a mask that lacks it; from 11 on the mask stays. Up to 13, RAW Load As 1 becomes 3,
// while 0 stays 0; in 14 a 1 stays 1. In version 18 a non-zero TIFF Color Model wins over TIFF
// Color Mode, so model 2 with mode 1 gives 2, but model 0 with mode 1 gives 1; version 19 reads
// the mode alone.
TEST_F(ConfigFileTest, OlderVersionsAreUpgraded) {
  // The cfg and extra members build the file and the rest are the expected results. An empty cfg
  // leaves the General group out altogether.
  struct Case {
    std::string cfg, extra;
    std::string mask;
    int rawLoadAs, psdColorMode, tiffColorMode;
  };
  // clang-format off
  const Case cases[] = {
    {"10", "",                                              "%filename%.%ext%", 0, 0, 0},
    {"11", "",                                              "%filename%",       0, 0, 0},
    {"19", "",                                              "%filename%",       0, 0, 0},
    {"",   "",                                              "%filename%.%ext%", 0, 0, 0},
    {"13", "[Input]\r\nRAW Load As = 1\r\n",                "%filename%",       3, 0, 0},
    {"14", "[Input]\r\nRAW Load As = 1\r\n",                "%filename%",       1, 0, 0},
    {"13", "[Input]\r\nRAW Load As = 0\r\n",                "%filename%",       0, 0, 0},
    {"18", "[Output]\r\nTIFF Color Model = 2\r\nTIFF Color Mode = 1\r\n", "%filename%", 0, 0, 2},
    {"18", "[Output]\r\nTIFF Color Model = 0\r\nTIFF Color Mode = 1\r\n", "%filename%", 0, 0, 1},
    {"19", "[Output]\r\nTIFF Color Model = 2\r\nTIFF Color Mode = 1\r\n", "%filename%", 0, 0, 1},
    {"12", "[Input]\r\nPSD Color Model = 3\r\nPSD Color Mode = 1\r\n",    "%filename%", 0, 3, 0},
  };
  // clang-format on
  for (const auto& c : cases) {
    std::string text = "[Advanced]\r\nFilename Mask = %filename%\r\n" + c.extra;
    // The version goes behind the values it affects, so the upgrade must not depend on having met
    // the version first.
    if (!c.cfg.empty()) text += "[General]\r\nCFG = " + c.cfg + "\r\n";
    LoadFile(text);
    const std::string label = "CFG " + c.cfg + " " + c.extra;
    EXPECT_EQ(g_settings.filenameMask, c.mask) << label;
    EXPECT_EQ(g_settings.rawLoadAs, c.rawLoadAs) << label;
    EXPECT_EQ(g_settings.psdColorMode, c.psdColorMode) << label;
    EXPECT_EQ(g_settings.tiffColorMode, c.tiffColorMode) << label;
  }
  // The mask already ends in the extension, only in capitals. The check ignores letter case, so
  // nothing is added and the spelling is kept.
  LoadFile("[General]\r\nCFG = 10\r\n[Advanced]\r\nFilename Mask = %FILENAME%.%EXT%\r\n");
  EXPECT_EQ(g_settings.filenameMask, "%FILENAME%.%EXT%");
  // The upgraded file is written as the current version.
  EXPECT_NE(Saved().find("\r\nCFG = 19\r\n"), std::string::npos);
}

// For most rows no particular field value is expected, only that the load returns and that its
// result can be saved and loaded again unchanged.
TEST_F(ConfigFileTest, HostileFilesLoadWithoutHarm) {
  // The fixed seed gives the same bytes in every run, so a failure can be repeated.
  std::mt19937 random(7);
  std::string binary(64 * 1024, '\0');
  for (auto& c : binary) c = static_cast<char>(random());
  const std::string valid = Saved();
  // clang-format off
  const std::vector<std::pair<std::string, std::string>> cases = {
    {"binary",           binary},
    {"truncated",        valid.substr(0, valid.size() / 3)},
    {"megabyte line",    "[Output]\r\nJPG Quality = " + std::string(1 << 20, '9') + "\r\n"},
    {"megabyte key",     "[Output]\r\n" + std::string(1 << 20, 'k') + " = 1\r\n"},
    {"invalid UTF-8",    std::string(kBom) + "[Watermark]\r\nText = \xC3\x28\xFF\xF0\x90\x80\r\n"},
    {"duplicates",       "[Output]\r\nJPG Quality = 10\r\nJPG Quality = 20\r\n[output]\r\nJPG Quality = 30\r\n"},
    {"out of range",     "[Output]\r\nJPG Quality = 99999999999999999999999\r\n[Adjustment]\r\n"
                         "Image Gamma = 1e999999\r\n[General]\r\nCFG = -99999999999999\r\n"},
    {"no line ends",     "[Output" + std::string(100000, '[')},
    {"only a mark",      std::string(kBom)},
    {"line breaks only", std::string(100000, '\r')},
  };
  // clang-format on
  for (const auto& [name, text] : cases) {
    LoadFile(text);
    // Whatever was read, the next save writes a file that reads back the same (as the
    // current version).
    Settings loaded = g_settings;
    // The save writes the current version whatever version was loaded, so the expected copy has to
    // carry it too; a file without a version would otherwise compare 0 with 19.
    loaded.cfg = kConfigVersion;
    SaveConfiguration();
    ResetSettings(true);
    LoadConfiguration(kScreen);
    SCOPED_TRACE(name);
    ExpectSameRecord(loaded, g_settings);
  }
  // Index 5 is the "duplicates" row. A row inserted above it in the table moves the index.
  LoadFile(cases[5].second);
  EXPECT_EQ(g_settings.jpgQuality, 10);  // the first group, the first key
  // FF cannot occur in UTF-8, so it is replaced by U+FFFD, whose bytes are EF BF BD. Both literals
  // are split before "b", which would otherwise be read as part of the hex escape.
  LoadFile(std::string(kBom) +
           "[Watermark]\r\nText = a\xFF"
           "b\r\n");
  EXPECT_EQ(g_settings.text,
            "a\xEF\xBF\xBD"
            "b");
}

// Each carriage return and each line feed in a value is written as one space, so a CR LF pair
// leaves two spaces and a lone line feed leaves one.
TEST_F(ConfigFileTest, LineBreaksInsideValuesCannotAddLines) {
  g_settings.recentOutFolders = "/out\r\n[Window]\r\nWidth = 1\nX = 2";
  g_settings.windowWidth = 700;
  const std::string text = Saved();
  ResetSettings(true);
  LoadConfiguration(kScreen);
  EXPECT_EQ(g_settings.windowWidth, 700);
  EXPECT_EQ(g_settings.recentOutFolders, "/out  [Window]  Width = 1 X = 2");
  // The first and the last match are the same, so the file holds a single Window header. The width
  // check alone would not show this: the real group comes before the File group, and the first key
  // found wins.
  EXPECT_EQ(text.find("\r\n[Window]\r\n"), text.rfind("\r\n[Window]\r\n"));
}

TEST_F(ConfigFileTest, SaveReplacesTheFileWholeAndLeavesNoTemporaryFiles) {
  test::WriteFile(path_, "old");
  SaveConfiguration();
  EXPECT_EQ(test::ReadFile(path_).substr(0, 3), kBom);
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir_.path())) {
    names.push_back(entry.path().filename().string());
  }
  // The folder holds nothing but the target, so any temporary file used for the save is gone
  // again.
  EXPECT_EQ(names, std::vector<std::string>{"config.ini"});
  struct stat info {};
  ASSERT_EQ(::stat(path_.c_str(), &info), 0);
  // The mask drops the file type bits. What remains lets only the owner read and write.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST_F(ConfigFileTest, UnwritablePlacesSkipTheSave) {
  // The folder is a file: nothing can be created below it.
  test::WriteFile(dir_ / "file", "x");
  SetConfigurationPath(dir_ / "file/sub/config.ini");
  SaveConfiguration();
  EXPECT_EQ(test::ReadFile(dir_ / "file"), "x");
  // The target is a folder: the rename fails and the folder stays as it was.
  std::filesystem::create_directories(dir_.path() / "taken" / "config.ini" / "inner");
  // The target folder is not empty, and a file cannot be renamed onto a folder.
  SetConfigurationPath(dir_ / "taken/config.ini");
  SaveConfiguration();
  EXPECT_TRUE(std::filesystem::is_directory(dir_.path() / "taken" / "config.ini" / "inner"));
  std::size_t count = 0;
  for ([[maybe_unused]] const auto& e :
       std::filesystem::directory_iterator(dir_.path() / "taken")) {
    ++count;
  }
  // The one entry is the config.ini folder itself, so the failed save has cleaned up its temporary
  // file.
  EXPECT_EQ(count, 1u);
}

TEST_F(ConfigFileTest, ReadOnlyFolderLeavesTheOldFileWhole) {
  const std::string folder = dir_ / "locked";
  std::filesystem::create_directory(folder);
  const std::string file = folder + "/config.ini";
  test::WriteFile(file, "previous content");
  // Without write permission on the folder no file can be created or renamed in it. The file
  // itself may still be writable, so a save that fell back to writing in place would show as
  // changed content.
  ASSERT_EQ(::chmod(folder.c_str(), 0555), 0);
  // root writes anywhere, so the save runs in a child that gives up its rights first.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  // The child has its own copy of the globals, so the path it sets does not reach the parent. It
  // leaves through _exit, which skips destructors and exit handlers; a normal return would carry
  // on with the remaining tests and clean up the parent's folder.
  if (child == 0) {
    // The group has to change first, because a process that has given up root may no longer change
    // it. Status 2 marks a failure to drop the rights, which the parent then reports.
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(2);
    SetConfigurationPath(file);
    SaveConfiguration();
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  ::chmod(folder.c_str(), 0755);
  EXPECT_EQ(test::ReadFile(file), "previous content");
  std::size_t count = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(folder)) ++count;
  EXPECT_EQ(count, 1u);
}

TEST_F(ConfigFileTest, StandardPathFollowsTheXdgRulesAndFoldersArePrivate) {
  // The path set by the fixture takes precedence, so it has to go before the standard location is
  // used.
  SetConfigurationPath("");
  const std::string base = dir_ / "xdg";
  {
    ScopedEnvironment xdg("XDG_CONFIG_HOME", base.c_str());
    EXPECT_EQ(ConfigurationPath(), base + "/Venmora/pexmoor/config.ini");
    SaveConfiguration();
    EXPECT_TRUE(std::filesystem::exists(base + "/Venmora/pexmoor/config.ini"));
    // None of these folders existed before the save, so it created all three, including the XDG
    // base folder itself.
    for (const std::string& folder : {base, base + "/Venmora", base + "/Venmora/pexmoor"}) {
      struct stat info {};
      ASSERT_EQ(::stat(folder.c_str(), &info), 0);
      EXPECT_EQ(info.st_mode & 0777, 0700u) << folder;
    }
  }
  {
    // The XDG rules require absolute paths, so a relative one is ignored and .config under HOME is
    // used. Only the path is computed here; nothing is saved to it.
    ScopedEnvironment xdg("XDG_CONFIG_HOME", "relative/path");
    ScopedEnvironment home("HOME", "/home/someone");
    EXPECT_EQ(ConfigurationPath(), "/home/someone/.config/Venmora/pexmoor/config.ini");
  }
}

}  // namespace
}  // namespace quarlin::settings
