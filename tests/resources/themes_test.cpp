/*
 * Checks how theme packages, ZIP files with a theme.cfg and PNG pictures, are listed and loaded
 * into the global picture slots. The config maps slot names to picture names, from which the
 * loader derives entry names with a size. Most loading tests fill the slots with grey, choose a
 * theme in the settings and load it, so a slot that is still grey was not touched. Listing and
 * loading are separate steps: the listing supplies the display names and the theme to fall back
 * on. Damaged or oversized packages must leave the slots as they were.
 */
#include "resources/themes.h"

#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>

#include <QBuffer>
#include <QColor>

#include <filesystem>
#include <memory>
#include <utility>
#include <vector>

#include "resources/theme_archive.h"
#include "settings/settings.h"
#include "support/test_support.h"
#include "support/theme_zip.h"

namespace quarlin::resources {
namespace {

using Entries = test::ZipEntries;
using test::MakeZip;
using test::Png;

// Ends every line, the last one too, with eol, because the config reader ignores a line without
// its CR LF. Passing "\n" makes a config in which nothing is found.
std::string Cfg(const std::vector<std::string>& lines, std::string_view eol = "\r\n") {
  std::string text;
  for (const auto& line : lines) text += line + std::string(eol);
  return text;
}

// Qt's 0xAARRGGBB order, all fully opaque, so none of them can equal the 0 that Colour gives for
// an empty image.
constexpr QRgb kRed = 0xFFFF0000, kGreen = 0xFF00FF00, kBlue = 0xFF0000FF, kGrey = 0xFF808080;

// The test pictures are of one colour, so a single pixel identifies them; the null check is needed
// because an empty image has no pixel to read.
QRgb Colour(const QImage& image) { return image.isNull() ? 0 : image.pixel(0, 0); }

// Settings, slots and the theme list are global, so each test starts from defaults and a themes
// folder of its own, and clears the themes afterwards.
class ThemesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    settings::ResetSettings(false);
    ResetThemes();
    SetThemesFolder(dir_.path().string());
  }
  void TearDown() override { ResetThemes(); }

  // The identifier of a theme is its file name without ".zip", the same string that Use puts in
  // the settings.
  void Install(const std::string& id, const std::string& zipBytes) {
    test::WriteFile(dir_ / (id + ".zip"), zipBytes);
  }
  // Gives every slot a grey picture, so a test sees what a load replaced.
  void FillSlotsGrey() {
    for (auto& image : g_images.buttons)
      image = QImage::fromData(QByteArray::fromStdString(Png(4, kGrey)));
    for (auto& image : g_images.menuIcons)
      image = QImage::fromData(QByteArray::fromStdString(Png(4, kGrey)));
    for (auto& image : g_images.toolbarIcons)
      image = QImage::fromData(QByteArray::fromStdString(Png(4, kGrey)));
  }
  // Only changes the settings; the slots stay as they are until LoadThemeImages is called. The
  // default size 2 means toolbar icons of 32 pixels.
  void Use(const std::string& id, int uiSize = 2) {
    settings::g_settings.uiTheme = id;
    settings::g_settings.uiSize = uiSize;
  }

  test::TempDir dir_;
};

TEST_F(ThemesTest, BuiltInPicturesFillEverySlotAtTheirSizes) {
  LoadBuiltInImages();
  EXPECT_EQ(ButtonImage(ButtonSlot::Convert).size(), QSize(64, 64));
  EXPECT_EQ(ButtonImage(ButtonSlot::InFiles).size(), QSize(48, 48));
  EXPECT_EQ(ButtonImage(ButtonSlot::InFolder).size(), QSize(48, 48));
  for (std::size_t i = 0; i < kIconSlotNames.size(); ++i) {
    EXPECT_EQ(g_images.menuIcons[i].size(), QSize(16, 16)) << kIconSlotNames[i];
    // Built-in toolbar icons are the 16-pixel menu icons, whatever toolbar size is set.
    EXPECT_EQ(g_images.toolbarIcons[i], g_images.menuIcons[i]) << kIconSlotNames[i];
    // Drawn pictures, not blank squares: some pixels opaque, some transparent.
    const QImage& icon = g_images.menuIcons[i];
    // Counts nearly opaque pixels of the 256; a drawn icon must have more than 20.
    int opaque = 0;
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 16; ++x) opaque += qAlpha(icon.pixel(x, y)) > 200;
    EXPECT_GT(opaque, 20) << kIconSlotNames[i];
  }
  EXPECT_EQ(AboutBanner().size(), QSize(360, 40));
}

TEST(ThemeConfigValueTest, FindsValuesByTheLineRules) {
  // "Names" comes before "Name" to show that the key only has to begin the line. Help is wrapped
  // in blanks and tabs: trimming blanks leaves a tab, "help", a blank and a tab, and trimming tabs
  // then leaves "help " with its blank.
  const std::string cfg = Cfg({"[Theme]", "Names=Wrong", "Name=First=Second", "[Icons]",
                               "Help =  \thelp \t ", "About=about", "[Empty]"});
  struct Case {
    std::string_view section, key, expected;
  };
  // clang-format off
  const Case cases[] = {
    {"Theme",  "Name",  "Wrong"},        // a key is matched as the start of a line
    {"theme",  "NAMES", "Wrong"},
    {"Icons",  "Help",  "help "},        // blanks trimmed first, then tabs: the blank stays
    {"ICONS",  "about", "about"},
    {"Icons",  "Name",  ""},             // the key lies in another section
    {"Theme",  "About", ""},             // after the end of the section
    {"Missing","Name",  ""},
    {"Empty",  "Name",  ""},
  };
  // clang-format on
  for (const auto& c : cases) {
    EXPECT_EQ(ThemeConfigValue(cfg, c.section, c.key), c.expected) << c.section << "/" << c.key;
  }
  // The value ends at the next equals sign, so the rest of the line is lost.
  EXPECT_EQ(ThemeConfigValue(Cfg({"[Theme]", "Name=A=B"}), "Theme", "Name"), "A");
  // A line needs its CR LF; LF-only files find nothing.
  EXPECT_EQ(ThemeConfigValue("[Theme]\r\nName=Last", "Theme", "Name"), "");
  EXPECT_EQ(ThemeConfigValue(Cfg({"[Theme]", "Name=A"}, "\n"), "Theme", "Name"), "");
}

TEST(ThemePictureEntryTest, SizedNamesUnlessTheValueIsAPngName) {
  EXPECT_EQ(ThemePictureEntry("delete", 16), "delete_16.png");
  EXPECT_EQ(ThemePictureEntry("delete", 48), "delete_48.png");
  EXPECT_EQ(ThemePictureEntry("icons/delete", 24), "icons/delete_24.png");
  EXPECT_EQ(ThemePictureEntry("delete.png", 48), "delete.png");
  EXPECT_EQ(ThemePictureEntry("Delete.PNG", 32), "Delete.PNG");
  // The expected sizes start at ui = -1, hence the index ui + 1: size 3 is expected[4] = 48.
  // Values outside 0 to 4 fall back to 16.
  const int expected[] = {16, 16, 24, 32, 48, 64, 16, 16};
  for (int ui = -1; ui <= 6; ++ui) EXPECT_EQ(ToolbarIconSize(ui), expected[ui + 1]) << ui;
}

// Every regular file ending in .zip is listed, even one that is no readable archive, while other
// files and folders are not. A package whose name cannot be found gets an empty display name.
TEST_F(ThemesTest, ListingTakesZipFilesInNameOrderWithTheirDisplayNames) {
  Install("beta", MakeZip({{"theme.cfg", Cfg({"[Theme]", "Name=Beta Look"})}}));
  Install("alpha", MakeZip({{"theme.cfg", Cfg({"[Theme]", "Name=Alpha"})}}));
  Install("Gamma", MakeZip({{"readme", "no config"}}));
  test::WriteFile(dir_ / "notes.txt", "not a theme");
  test::WriteFile(dir_ / "empty.zip", "");
  std::filesystem::create_directory(dir_.path() / "folder.zip");
  // The Theme section after the first 255 bytes: listed, but without a name.
  Install(
      "late",
      MakeZip({{"theme.cfg", Cfg({"; " + std::string(300, 'x'), "[Theme]", "Name=Too Late"})}}));
  ListInstalledThemes();
  // The map sorts by byte value, so the capital G comes before the small letters.
  const std::map<std::string, std::string> expected = {
      {"Gamma", ""}, {"alpha", "Alpha"}, {"beta", "Beta Look"}, {"empty", ""}, {"late", ""}};
  EXPECT_EQ(g_installedThemes.names, expected);
  // The last in name order, not the last installed by time; this is the theme a load falls back
  // on.
  EXPECT_EQ(g_installedThemes.lastAdded, "late");
  EXPECT_EQ(ThemeDisplayName("missing"), "");
  EXPECT_EQ(ThemeDisplayName("../alpha"), "");
}

TEST_F(ThemesTest, MissingThemesFolderListsNothing) {
  SetThemesFolder((dir_ / "nowhere"));
  ListInstalledThemes();
  EXPECT_TRUE(g_installedThemes.names.empty());
  EXPECT_EQ(g_installedThemes.lastAdded, "");
}

TEST_F(ThemesTest, PicturesGoToTheirSlotsAtTheirSizes) {
  Install("t", MakeZip({{"theme.cfg",
                         Cfg({"[Theme]", "Name=T", "[Buttons]", "Convert=big", "InFiles=files.png",
                              "[Icons]", "Delete=delete", "Help=help.png", "About=gone"})},
                        {"big_16.png", Png(64, kRed)},
                        {"files.png", Png(48, kGreen)},
                        {"delete_16.png", Png(16, kRed)},
                        {"delete_48.png", Png(48, kBlue)},
                        {"help.png", Png(20, kGreen)}}));
  FillSlotsGrey();
  Use("t", 3);
  LoadThemeImages(true, true, true);
  EXPECT_EQ(Colour(ButtonImage(ButtonSlot::Convert)), kRed);
  EXPECT_EQ(Colour(ButtonImage(ButtonSlot::InFiles)), kGreen);
  EXPECT_EQ(Colour(ButtonImage(ButtonSlot::InFolder)), kGrey);  // no key
  EXPECT_EQ(MenuIcon(IconSlot::Delete).size(), QSize(16, 16));
  EXPECT_EQ(Colour(MenuIcon(IconSlot::Delete)), kRed);
  EXPECT_EQ(ToolbarIcon(IconSlot::Delete).size(), QSize(48, 48));
  EXPECT_EQ(Colour(ToolbarIcon(IconSlot::Delete)), kBlue);
  EXPECT_EQ(Colour(MenuIcon(IconSlot::Help)), kGreen);  // ".png" values used as they are
  EXPECT_EQ(Colour(ToolbarIcon(IconSlot::Help)), kGreen);
  EXPECT_EQ(Colour(MenuIcon(IconSlot::About)), kGrey);  // named entry missing
  EXPECT_EQ(Colour(MenuIcon(IconSlot::New)), kGrey);

  // Only the toolbar set: menus and buttons keep what they have.
  FillSlotsGrey();
  // The third flag selects the toolbar set. The slots were made grey again first, or the pictures
  // of the load above would hide a wrong write.
  LoadThemeImages(false, false, true);
  EXPECT_EQ(Colour(ToolbarIcon(IconSlot::Delete)), kBlue);
  EXPECT_EQ(Colour(MenuIcon(IconSlot::Delete)), kGrey);
  EXPECT_EQ(Colour(ButtonImage(ButtonSlot::Convert)), kGrey);
}

// Loading does not clear the slots first. The second theme names "none" for Help but has no
// none_16.png, so the red picture of the first theme stays, while Copy is overwritten with blue.
TEST_F(ThemesTest, SwitchingThemesKeepsPicturesTheSecondLacks) {
  Install("first", MakeZip({{"theme.cfg", Cfg({"[Icons]", "Help=h", "Copy=c"})},
                            {"h_16.png", Png(16, kRed)},
                            {"c_16.png", Png(16, kRed)}}));
  Install("second", MakeZip({{"theme.cfg", Cfg({"[Icons]", "Copy=c", "Help=none"})},
                             {"c_16.png", Png(16, kBlue)}}));
  LoadBuiltInImages();
  Use("first");
  LoadThemeImages(true, true, true);
  Use("second");
  LoadThemeImages(true, true, true);
  EXPECT_EQ(Colour(MenuIcon(IconSlot::Help)), kRed);
  EXPECT_EQ(Colour(MenuIcon(IconSlot::Copy)), kBlue);
}

TEST_F(ThemesTest, LfOnlyConfigAndUndecodablePictures) {
  Install("lf",
          MakeZip({{"theme.cfg", Cfg({"[Icons]", "Help=h"}, "\n")}, {"h_16.png", Png(16, kRed)}}));
  FillSlotsGrey();
  Use("lf");
  LoadThemeImages(true, true, true);
  EXPECT_EQ(Colour(MenuIcon(IconSlot::Help)), kGrey);

  // Present but not a picture: that slot is left empty.
  Install("bad", MakeZip({{"theme.cfg", Cfg({"[Icons]", "Help=h"})}, {"h_16.png", "garbage"}}));
  Use("bad");
  LoadThemeImages(true, true, true);
  // An entry that exists but cannot be decoded empties its slot, unlike a missing entry, which
  // leaves the old picture.
  EXPECT_TRUE(MenuIcon(IconSlot::Help).isNull());
  EXPECT_EQ(Colour(MenuIcon(IconSlot::Copy)), kGrey);
}

TEST_F(ThemesTest, DeletedConfiguredThemeFallsBackToTheLastListed) {
  Install("a", MakeZip({{"theme.cfg", Cfg({"[Icons]", "Help=h"})}, {"h_16.png", Png(16, kRed)}}));
  Install("b", MakeZip({{"theme.cfg", Cfg({"[Icons]", "Help=h"})}, {"h_16.png", Png(16, kBlue)}}));
  // The list must be up to date before the load, because the fallback uses the last theme listed,
  // here "b".
  ListInstalledThemes();
  FillSlotsGrey();
  Use("deleted");
  LoadThemeImages(true, true, true);
  // The fallback is written back to the settings, so the identifier that no longer exists is
  // replaced.
  EXPECT_EQ(settings::g_settings.uiTheme, "b");
  EXPECT_EQ(Colour(MenuIcon(IconSlot::Help)), kBlue);

  // With no theme installed, the pictures stay.
  std::filesystem::remove(dir_.path() / "a.zip");
  std::filesystem::remove(dir_.path() / "b.zip");
  // Listing again forgets the removed packages; otherwise "b" would still be offered as the
  // fallback.
  ListInstalledThemes();
  FillSlotsGrey();
  Use("deleted");
  LoadThemeImages(true, true, true);
  EXPECT_EQ(settings::g_settings.uiTheme, "deleted");
  EXPECT_EQ(Colour(MenuIcon(IconSlot::Help)), kGrey);
}

// Sets the uncompressed size of every entry of a stored or deflated ZIP to `size`, in the
// local headers and the central directory alike.
std::string ClaimSize(std::string zip, std::uint32_t size) {
  // Overwrites four bytes at a fixed distance from each header signature, lowest byte first as ZIP
  // stores numbers: 0xFFFFFFF0 is written as F0 FF FF FF. The search goes on 4 bytes later, past
  // the signature just found.
  auto patch = [&zip, size](std::string_view signature, std::size_t offset) {
    for (std::size_t at = zip.find(signature); at != std::string::npos;
         at = zip.find(signature, at + 4)) {
      for (int i = 0; i < 4; ++i) zip[at + offset + i] = static_cast<char>(size >> (8 * i));
    }
  };
  // The uncompressed size lies 22 bytes into a local header and 24 bytes into a central directory
  // record, which has an extra version field before it.
  patch(std::string_view("PK\x03\x04", 4), 22);
  patch(std::string_view("PK\x01\x02", 4), 24);
  return zip;
}

TEST_F(ThemesTest, DamagedPackagesLeaveTheSlots) {
  // An intact package, from which the truncated and wrong-size cases are made; unharmed, it would
  // turn Help red.
  const std::string good =
      MakeZip({{"theme.cfg", Cfg({"[Icons]", "Help=h"})}, {"h_16.png", Png(16, kRed)}});
  struct Case {
    std::string name, bytes;
  };
  // In the last two cases the usable content comes first and the filler pushes the entry over its
  // limit. A loader that cut the entry at the limit could still find Help=h or decode the PNG, so
  // a grey slot shows that the whole entry was refused.
  const Case cases[] = {
      {"not a zip", std::string(4096, 'Z')},
      {"truncated", good.substr(0, good.size() / 2)},
      {"huge claimed size", ClaimSize(good, 0xFFFFFFF0u)},
      {"cfg over its limit",
       MakeZip({{"theme.cfg", Cfg({"[Icons]", "Help=h"}) + std::string(kMaxThemeConfigBytes, ';')},
                {"h_16.png", Png(16, kRed)}})},
      {"picture over its limit",
       MakeZip({{"theme.cfg", Cfg({"[Icons]", "Help=h"})},
                {"h_16.png", Png(16, kRed) + std::string(kMaxPictureBytes, '\0')}})},
  };
  for (const auto& c : cases) {
    Install("x", c.bytes);
    FillSlotsGrey();
    Use("x");
    LoadThemeImages(true, true, true);
    EXPECT_EQ(Colour(MenuIcon(IconSlot::Help)), kGrey) << c.name;
    ListInstalledThemes();  // must not crash either
    // The same bytes go through the in-memory loader, without the folder or settings. The slots
    // are still grey from the first load, so they need no refilling.
    LoadThemeImagesFromMemory(c.bytes, true, true, true);
    EXPECT_EQ(Colour(MenuIcon(IconSlot::Help)), kGrey) << c.name;
  }
}

TEST_F(ThemesTest, HostileEntryNamesAreReadIntoMemoryOnly) {
  // Entry names with "../" or a leading slash serve only to find an entry inside the archive, so
  // such pictures still load into their slots.
  const std::string zip =
      MakeZip({{"theme.cfg", Cfg({"[Icons]", "Help=../../escape.png", "Copy=/tmp/abs.png"})},
               {"../../escape.png", Png(16, kRed)},
               {"/tmp/abs.png", Png(16, kBlue)}});
  Install("hostile", zip);
  FillSlotsGrey();
  Use("hostile");
  LoadThemeImages(true, true, true);
  EXPECT_EQ(Colour(MenuIcon(IconSlot::Help)), kRed);
  EXPECT_EQ(Colour(MenuIcon(IconSlot::Copy)), kBlue);
  // This is where "../../escape.png" would land if it were unpacked relative to the themes folder.
  EXPECT_FALSE(std::filesystem::exists(dir_.path().parent_path().parent_path() / "escape.png"));
  // A configured identifier that leaves the themes folder is not followed.
  Install("inner",
          MakeZip({{"theme.cfg", Cfg({"[Icons]", "Help=h"})}, {"h_16.png", Png(16, kBlue)}}));
  std::filesystem::create_directory(dir_.path() / "sub");
  SetThemesFolder((dir_ / "sub"));
  FillSlotsGrey();
  // From the folder "sub" this path leads to inner.zip, which exists and holds a valid Help
  // picture. The slot staying grey therefore shows that the identifier was refused, not that the
  // file was missing.
  Use("../inner");
  LoadThemeImages(true, true, true);
  EXPECT_EQ(Colour(MenuIcon(IconSlot::Help)), kGrey);
}

// Loads the theme that the build places in gfx next to the program, and checks that it fills each
// icon slot at every toolbar size.
TEST_F(ThemesTest, TheDefaultThemeIsBuiltBesideTheProgram) {
  const std::filesystem::path binary = QUARLIN_BINARY;
  const auto gfx = binary.parent_path() / "gfx";
  ASSERT_TRUE(std::filesystem::exists(gfx / "handdrawn.zip"));
  SetThemesFolder(gfx.string());
  EXPECT_EQ(ThemeDisplayName("handdrawn"), "Hand-drawn");
  // Sizes 0 to 4 stand for 16, 24, 32, 48 and 64 pixels, so the package needs a picture of each
  // size for each icon.
  for (int uiSize = 0; uiSize <= 4; ++uiSize) {
    ResetThemes();
    // Set again after each reset, in the same order as in SetUp.
    SetThemesFolder(gfx.string());
    Use("handdrawn", uiSize);
    LoadThemeImages(true, true, true);
    const int size = ToolbarIconSize(uiSize);
    for (std::size_t i = 0; i < kIconSlotNames.size(); ++i) {
      EXPECT_EQ(g_images.menuIcons[i].size(), QSize(16, 16)) << kIconSlotNames[i];
      EXPECT_EQ(g_images.toolbarIcons[i].size(), QSize(size, size)) << kIconSlotNames[i];
    }
    EXPECT_EQ(ButtonImage(ButtonSlot::Convert).size(), QSize(64, 64));
    EXPECT_EQ(ButtonImage(ButtonSlot::InFolder).size(), QSize(48, 48));
  }
}

}  // namespace
}  // namespace quarlin::resources
