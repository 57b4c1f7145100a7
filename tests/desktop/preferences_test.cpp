// The preferences window driven headless: opening, the slider and spin pairs, the rules, the
// choosers, and what OK, Defaults and Cancel leave in the settings and in config.ini.

#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QFontDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QWheelEvent>

#include <cstdlib>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "desktop/preferences/preferences_window.h"
#include "desktop/preferences/rows.h"
#include "desktop/preferences/spin_field.h"
#include "desktop/preferences/window.h"
#include "desktop/qt_environment.h"
#include "desktop/session.h"
#include "engine/job.h"
#include "resources/themes.h"
#include "settings/config_file.h"
#include "settings/settings.h"
#include "support/test_support.h"
#include "support/theme_zip.h"

namespace quarlin::desktop {
namespace {

using preferences::SpinField;
using settings::g_settings;
using settings::SettingId;

// What the choosers were asked and what they answer.
struct Choosers {
  std::deque<std::optional<QColor>> colours;  // next answers; cancelled when empty
  // The colour each chooser call was opened with, in the order of the calls.
  std::vector<QColor> colourPresets;
  // Unlike the colours and answers, the font and the file are not used up: they answer each call
  // until a test changes them.
  std::optional<ChosenFont> font;
  std::string fontPresetName;
  int fontPresetSize = -1;
  std::string file;
  std::string fileTitle, filePreset, fileFilter;
  std::deque<bool> answers;  // reset question; No when empty
  std::vector<std::string> questions;
  std::vector<MainWindowUpdate> updates;
};
// Shared by the replacement choosers and the tests. SetUp puts a fresh object here, so that no
// answer or record passes from one test to the next.
Choosers g_choosers;

// Notes the preset and hands out the next queued colour. An empty queue acts as a user who
// cancels, so a test that queues one colour and clicks twice gets a colour and then a cancel.
std::optional<QColor> PickColour(QWidget*, const QColor& preset) {
  g_choosers.colourPresets.push_back(preset);
  if (g_choosers.colours.empty()) return std::nullopt;
  const auto answer = g_choosers.colours.front();
  g_choosers.colours.pop_front();
  return answer;
}
// Keeps the last preset only; a test that clicks twice has to check the first one before the
// second click.
std::optional<ChosenFont> PickFont(QWidget*, const std::string& name, int size) {
  g_choosers.fontPresetName = name;
  g_choosers.fontPresetSize = size;
  return g_choosers.font;
}
// An empty answer stands for a cancelled dialog.
std::string PickFile(QWidget*, const std::string& title, const std::string& preset,
                     const std::string& filter) {
  g_choosers.fileTitle = title;
  g_choosers.filePreset = preset;
  g_choosers.fileFilter = filter;
  return g_choosers.file;
}
// Title and text are joined with "|" so that a single comparison covers both. Without a queued
// answer the reply is No, which keeps a test from resetting the settings by accident.
bool Answer(QWidget*, const std::string& title, const std::string& text) {
  g_choosers.questions.push_back(title + "|" + text);
  if (g_choosers.answers.empty()) return false;
  const bool answer = g_choosers.answers.front();
  g_choosers.answers.pop_front();
  return answer;
}

using Entries = test::ZipEntries;
using test::MakeZip;
using test::Png;

// Opaque colours as 0xAARRGGBB. The theme tests paint each set of icons in one of them and tell
// from the colour where an image was loaded from.
constexpr QRgb kGrey = 0xFF808080, kRed = 0xFFFF0000, kGreen = 0xFF00FF00, kBlue = 0xFF0000FF;
// One pixel is enough for images of a single colour. A null image gives 0, which equals none of
// the four constants because they all have full alpha.
QRgb Colour(const QImage& image) { return image.isNull() ? 0 : image.pixel(0, 0); }

// Opens the real preferences window on temporary folders with replaced choosers, and offers short
// ways to its rows. The members are public because the lambdas in the case tables reach them
// through a PreferencesTest reference, which a derived test could not do with protected members.
class PreferencesTest : public ::testing::Test {
 public:
  // The configuration folder is redirected before the path is reset and before any window opens,
  // so that config.ini is written to the temporary folder and not to the user's own.
  void SetUp() override {
    const char* old = std::getenv("XDG_CONFIG_HOME");
    // An unset variable is remembered as nullopt and not as an empty string, since TearDown has to
    // restore the two differently.
    oldConfigHome_ = old != nullptr ? std::optional<std::string>(old) : std::nullopt;
    setenv("XDG_CONFIG_HOME", configHome_.path().c_str(), 1);
    settings::SetConfigurationPath("");
    test::ResetDesktopState();
    resources::SetThemesFolder(themes_.path().string());
    // The default theme is installed, as in a normal installation.
    resources::g_installedThemes.names = {{"handdrawn", "Hand-drawn"}};
    ResetPreferencesWindowState();
    g_choosers = Choosers{};
    // Real dialogs would wait for a user. These functions answer at once and record what they were
    // asked.
    SetColourChooser(PickColour);
    SetFontChooser(PickFont);
    SetImageFileChooser(PickFile);
    SetResetQuestion(Answer);
    // Stands in the place of the main window: what OK and Defaults would tell it is collected for
    // the tests.
    SetMainWindowUpdater([](const MainWindowUpdate& u) { g_choosers.updates.push_back(u); });
  }
  void TearDown() override {
    // The window goes first, while the settings and theme images it was built on are still in
    // place.
    window.reset();
    ResetPreferencesWindowState();
    resources::ResetThemes();
    if (oldConfigHome_) {
      setenv("XDG_CONFIG_HOME", oldConfigHome_->c_str(), 1);
    } else {
      unsetenv("XDG_CONFIG_HOME");
    }
  }

  void Open(int page = 0) {
    // The new window is built before reset() deletes the previous one, so both exist for a moment
    // when a test opens a second time.
    window.reset(CreatePreferencesWindow(nullptr, page));
    window->show();
    // Lets Qt deliver the show and layout events, on which the checks of size and visibility
    // depend.
    QCoreApplication::processEvents();
  }
  bool ConfigWritten() const { return std::filesystem::exists(settings::ConfigurationPath()); }
  // The settings as config.ini holds them now.
  settings::Settings Reloaded() const {
    // LoadConfiguration writes into the global settings, so the current ones are set aside and put
    // back. A test can therefore look at the file in between without disturbing what it compares.
    const settings::Settings kept = g_settings;
    settings::LoadConfiguration({1280, 1024});
    const settings::Settings loaded = g_settings;
    g_settings = kept;
    return loaded;
  }

  template <typename W>
  W* Field(SettingId id) const {
    // A failed lookup is reported with the key of the setting, but the null pointer is still
    // returned; a caller that goes on to use it will crash.
    W* w = window->FieldOf<W>(id);
    EXPECT_NE(w, nullptr) << settings::Descriptor(id).key.data();
    return w;
  }
  // The pointer is null for a row without a spin field, and RowOf itself must find the row;
  // neither is checked here. The same holds for Slider.
  SpinField* Spin(SettingId id) const { return window->RowOf(id)->spin; }
  QSlider* Slider(SettingId id) const { return window->RowOf(id)->slider; }
  // Parts that a row does not have count as enabled, so one function serves rows of every make-up.
  // The result is true when all existing parts are enabled; false means that at least one is not,
  // and not that the whole row is grey.
  bool RowEnabled(SettingId id) const {
    const auto* row = window->RowOf(id);
    return row->caption->isEnabled() && (row->field ? row->field->isEnabled() : true) &&
           (row->spin ? row->spin->isEnabled() : true) &&
           (row->unit ? row->unit->isEnabled() : true);
  }
  // Uses isHidden, which looks at the widget's own state. isVisible would also be false for a row
  // that is merely on another page.
  bool RowShown(SettingId id) const {
    const auto* row = window->RowOf(id);
    // A row without a field of its own is judged by its spin field.
    QWidget* control = row->field != nullptr ? row->field : row->spin;
    return !row->caption->isHidden() && !control->isHidden();
  }

  test::TempDir configHome_;
  test::TempDir themes_;
  std::optional<std::string> oldConfigHome_;
  std::unique_ptr<PreferencesWindow> window;
};

TEST_F(PreferencesTest, OpensOnTheAskedPageWithOnlyTheListedFormats) {
  // The remembered page differs from the requested one, which shows that the request wins and is
  // then remembered in its place.
  desktop::g_session.preferencesPage = 3;
  Open(0);
  EXPECT_EQ(window->size(), QSize(600, 350));
  EXPECT_EQ(window->windowTitle(), "Preferences...");
  EXPECT_EQ(window->CurrentPage(), 0);
  EXPECT_EQ(window->PageList()->currentRow(), 0);
  EXPECT_EQ(window->PageTitle()->text(), "General");
  EXPECT_TRUE(window->PageTitle()->font().bold());
  EXPECT_EQ(desktop::g_session.preferencesPage, 0);
  // Item 8 is read next, so a shorter list has to stop the test.
  ASSERT_EQ(window->PageList()->count(), 9);
  EXPECT_EQ(window->PageList()->item(8)->text(), "Advanced");
  // Exactly one of the nine pages may be unhidden, the one that was asked for.
  for (int page = 0; page < 9; ++page) EXPECT_EQ(window->Page(page)->isHidden(), page != 0);
  EXPECT_EQ(window->DefaultsButton()->text(), "Defaults");
  EXPECT_EQ(window->OkButton()->geometry(), QRect(420, 315, 80, 25));

  Open(3);
  EXPECT_EQ(window->CurrentPage(), 3);
  EXPECT_EQ(window->PageList()->currentRow(), 3);
  EXPECT_EQ(window->PageTitle()->text(), "Output");
  EXPECT_TRUE(window->Page(3)->isVisible());
  EXPECT_FALSE(window->Page(0)->isVisible());
  // One format in each list: its panel is the only one shown.
  auto* output = Field<QComboBox>(SettingId::outputFormat);
  ASSERT_EQ(output->count(), 1);
  EXPECT_EQ(output->itemText(0), "JPG");
  EXPECT_TRUE(window->Panel("output:jpg")->isVisible());
  for (const char* other : {"output:bmp", "output:png", "output:tiff", "output:webp"}) {
    EXPECT_TRUE(window->Panel(other)->isHidden()) << other;
  }
  auto* input = Field<QComboBox>(SettingId::inputFormat);
  ASSERT_EQ(input->count(), 1);
  EXPECT_EQ(input->itemText(0), "TIFF");
  // The hidden flag is tested instead of the visibility, so the check does not depend on which
  // page is on show.
  EXPECT_FALSE(window->Panel("input:tiff")->isHidden());
  EXPECT_TRUE(window->Panel("input:raw")->isHidden());
  // The jpg panel: bit depth, quality, chroma, save mode.
  auto* depth = Field<QComboBox>(SettingId::jpgBpp);
  ASSERT_EQ(depth->count(), 3);
  EXPECT_EQ(depth->itemText(0), "Auto");
  EXPECT_EQ(depth->itemText(1), "8");
  EXPECT_EQ(depth->itemText(2), "24");
  EXPECT_EQ(Spin(SettingId::jpgQuality)->text(), "95");
  EXPECT_EQ(Field<QComboBox>(SettingId::jpgSaveAs)->itemText(3), "Progressive");

  // Choosing a page in the list shows it.
  window->PageList()->setCurrentRow(6);
  EXPECT_EQ(window->PageTitle()->text(), "Frame");
  EXPECT_TRUE(window->Page(6)->isVisible());
  EXPECT_FALSE(window->Page(3)->isVisible());
}

TEST_F(PreferencesTest, EveryCaptionAndEntryHasItsText) {
  Open();
  int texts = 0;
  // Searches the whole window, so texts on pages and panels that are not on show are checked as
  // well.
  for (const QLabel* label : window->findChildren<QLabel*>()) {
    EXPECT_FALSE(label->text().contains("NO_STRING")) << label->text().toStdString();
    ++texts;
  }
  for (const QComboBox* list : window->findChildren<QComboBox*>()) {
    for (int i = 0; i < list->count(); ++i) {
      EXPECT_FALSE(list->itemText(i).contains("NO_STRING")) << list->itemText(i).toStdString();
      EXPECT_FALSE(list->itemText(i).isEmpty());
    }
  }
  // Without this lower bound the loop would also pass if it found no labels at all.
  EXPECT_GT(texts, 100);
  EXPECT_EQ(window->RowOf(SettingId::rawToneMapping)->caption->text(), "HDR Tone Mapping:");
  EXPECT_EQ(window->RowOf(SettingId::imageWidth)->unit->itemText(1), "percent");
  // The colour and metadata lists of the JPG panel, in the order of their codes.
  const auto* icc = window->FieldOf<QComboBox>(SettingId::iccHandling);
  ASSERT_NE(icc, nullptr);
  EXPECT_EQ(window->RowOf(SettingId::iccHandling)->caption->text(), "Colour Profile:");
  ASSERT_EQ(icc->count(), 3);
  EXPECT_EQ(icc->itemText(1), "Convert to sRGB");
  const auto* metadata = window->FieldOf<QComboBox>(SettingId::metadata);
  ASSERT_NE(metadata, nullptr);
  ASSERT_EQ(metadata->count(), 3);
  EXPECT_EQ(metadata->itemText(1), "All but GPS location");
  EXPECT_EQ(metadata->itemText(2), "None");
}

TEST_F(PreferencesTest, ControlsShowTheSettingsWhenTheWindowOpens) {
  // The values are set before Open because the controls are filled while the window is built.
  // Several are odd on purpose, to show what the window makes of them.
  g_settings.jpgBpp = 24;
  g_settings.imageGamma = 2.2f;
  g_settings.imageBrightness = -30;
  g_settings.solidLeftColor = "FFF";  // not six characters: black
  g_settings.imageRotationBackColor = "12ab9f";
  g_settings.fonts = "";
  g_settings.font = "Arial";
  g_settings.fontColor = "123456";  // not among the offered colours
  g_settings.backColor = "FF0000";
  g_settings.customTimestamp = 86400 * 365 + 3600 * 13 + 60 * 7;  // 1971-01-01 13:07
  Open();
  EXPECT_EQ(Field<QComboBox>(SettingId::jpgBpp)->currentText(), "24");
  // The gamma slider counts hundredths, so 2.2 becomes 220.
  EXPECT_EQ(Slider(SettingId::imageGamma)->value(), 220);
  EXPECT_EQ(Spin(SettingId::imageGamma)->text(), "2.20");
  // The slider starts at 0 and the setting at -100, so the position is the value plus 100: -30 +
  // 100 = 70.
  EXPECT_EQ(Slider(SettingId::imageBrightness)->value(), 70);
  EXPECT_EQ(Spin(SettingId::imageBrightness)->text(), "-30");
  EXPECT_EQ(window->RowOf(SettingId::solidLeftColor)->hex->text(), "000000");
  // Lower-case digits are accepted and shown in upper case.
  EXPECT_EQ(window->RowOf(SettingId::imageRotationBackColor)->hex->text(), "12AB9F");
  auto* fonts = Field<QComboBox>(SettingId::font);
  ASSERT_EQ(fonts->count(), 1);
  EXPECT_EQ(fonts->itemText(0), "Arial");
  // An empty font list is filled with the configured font, and this reaches the global settings on
  // opening, before any OK.
  EXPECT_EQ(g_settings.fonts, "Arial");
  auto* fontColour = Field<QComboBox>(SettingId::fontColor);
  EXPECT_EQ(fontColour->count(), 9);
  // A colour that is not in the list selects the first entry; the list itself keeps its nine
  // colours.
  EXPECT_EQ(fontColour->currentIndex(), 0);
  EXPECT_EQ(fontColour->itemText(0), "Black");
  EXPECT_EQ(fontColour->itemText(3), "Orange");
  auto* backColour = Field<QComboBox>(SettingId::backColor);
  EXPECT_EQ(backColour->currentText(), "Red");
  // The item data holds red in the lowest byte, so the text FF0000 becomes 255.
  EXPECT_EQ(backColour->currentData().toInt(), 255);
  // 365 days after the start of 1970 is 1 January 1971, and 3600 * 13 + 60 * 7 seconds more is
  // 13:07. The field has to read it as UTC, or the local time zone would shift it.
  EXPECT_EQ(Field<QDateTimeEdit>(SettingId::customTimestamp)->text(), "1971/01/01 13:07");
  EXPECT_EQ(Field<QComboBox>(SettingId::language)->currentText(), "English");
  EXPECT_EQ(Field<QComboBox>(SettingId::uiTheme)->currentText(), "Hand-drawn");
  // The data is not the index: entry 3 carries 768, the same code that the font chooser returns
  // for this style.
  EXPECT_EQ(Field<QComboBox>(SettingId::fontStyle)->itemData(3).toInt(), 768);
  // Keep Subfolders is built and filled but never shown.
  EXPECT_TRUE(Field<QCheckBox>(SettingId::keepSubfolders)->isChecked());
  EXPECT_FALSE(RowShown(SettingId::keepSubfolders));
  // Scale rows stay hidden: the size list offers Fixed only.
  EXPECT_FALSE(RowShown(SettingId::textScale));
  EXPECT_FALSE(RowShown(SettingId::imageScale));
}

TEST_F(PreferencesTest, ThemeListSkipsThemesWithoutNameAndKeepsIdentifiers) {
  // The names are out of order and one is empty: the empty one is dropped and the other three are
  // listed sorted by title.
  resources::g_installedThemes.names = {
      {"zeta", "Zeta"}, {"Alpha", "Alpha theme"}, {"beta", ""}, {"gamma", "Gamma"}};
  g_settings.uiTheme = "gamma";
  Open(1);
  auto* list = Field<QComboBox>(SettingId::uiTheme);
  ASSERT_EQ(list->count(), 3);
  EXPECT_EQ(list->itemText(0), "Alpha theme");
  EXPECT_EQ(list->itemText(1), "Gamma");
  EXPECT_EQ(list->itemText(2), "Zeta");
  EXPECT_EQ(list->currentText(), "Gamma");
  // Index 2 is Zeta; what has to be stored is its identifier "zeta" and not the title.
  list->setCurrentIndex(2);
  window->Ok();
  // config.ini got the identifier (the package itself is missing here, so the theme loader
  // falls back afterwards).
  EXPECT_EQ(Reloaded().uiTheme, "zeta");

  // With no theme installed the list still gets one entry, so there is always something selected.
  resources::g_installedThemes.names.clear();
  Open(1);
  list = Field<QComboBox>(SettingId::uiTheme);
  ASSERT_EQ(list->count(), 1);
  EXPECT_EQ(list->currentText(), "None");
}

TEST_F(PreferencesTest, TypedSpinTextsAreReadClampedAndMoveTheSlider) {
  // One typed text, the text the field shows after Enter, and where the slider then stands. For
  // brightness, "-250" is held at -100 and the slider goes to -100 + 100 = 0. For gamma, "1.006"
  // is rounded to 1.01 and the slider goes to 101. A text without a number ends at the lower
  // bound, 1 for the quality.
  struct Case {
    SettingId setting;
    const char* typed;
    const char* shown;
    int slider;
  };
  // clang-format off
  const Case cases[] = {
    {SettingId::jpgQuality,      "150",  "100",  100},
    {SettingId::jpgQuality,      "word", "1",    1},
    {SettingId::jpgQuality,      "42",   "42",   42},
    {SettingId::imageBrightness, "-250", "-100", 0},
    {SettingId::imageBrightness, "30",   "30",   130},
    {SettingId::imageContrast,   "+7",   "7",    107},
    {SettingId::imageGamma,      "2.5",  "2.50", 250},
    {SettingId::imageGamma,      "0",    "0.01", 1},
    {SettingId::imageGamma,      "12",   "9.99", 999},
    {SettingId::imageGamma,      "1.006","1.01", 101},
    {SettingId::imageThreshold,  "300",  "255",  255},
    {SettingId::outFoldersNumber,"0",    "1",    1},
  };
  // clang-format on
  Open(3);
  Field<QCheckBox>(SettingId::doImageThreshold)->setChecked(true);  // enables its level
  for (const Case& c : cases) {
    SpinField* spin = Spin(c.setting);
    spin->setFocus();
    // Selects the old text so that the typed keys replace it and are not added to it.
    spin->selectAll();
    QTest::keyClicks(spin, c.typed);
    // Enter is what makes the field read its text, clamp it and pass it to the slider.
    QTest::keyClick(spin, Qt::Key_Return);
    EXPECT_EQ(spin->text().toStdString(), c.shown) << c.typed;
    EXPECT_EQ(Slider(c.setting)->value(), c.slider) << c.typed;
  }
  // Enter in a field does not end the window.
  EXPECT_TRUE(window->isVisible());

  // Sliders write their position into the spin field.
  Slider(SettingId::imageBrightness)->setValue(130);
  // The way back takes the offset off again: 130 - 100 = 30.
  EXPECT_EQ(Spin(SettingId::imageBrightness)->text(), "30");
  Slider(SettingId::imageGamma)->setValue(220);
  EXPECT_EQ(Spin(SettingId::imageGamma)->text(), "2.20");
  // The arrows step the gamma by hundredths.
  Spin(SettingId::imageGamma)->stepBy(3);
  EXPECT_EQ(Spin(SettingId::imageGamma)->text(), "2.23");
  EXPECT_EQ(Slider(SettingId::imageGamma)->value(), 223);
  // A step far past the end stops at the upper bound.
  Spin(SettingId::jpgQuality)->stepBy(500);
  EXPECT_EQ(Spin(SettingId::jpgQuality)->text(), "100");
}

TEST_F(PreferencesTest, OkStoresEveryKindOfControl) {
  // The check reads the global settings and captures nothing, so the same function can be run on
  // the settings after OK and again on those loaded from config.ini.
  struct Case {
    const char* control;
    std::function<void(PreferencesTest&)> input;
    std::function<void()> check;
  };
  // The lambdas take a generic parameter, which makes its type dependent; that is why each call of
  // Field needs the word "template".
  const std::vector<Case> cases = {
      {"list",
       [](auto& t) { t.template Field<QComboBox>(SettingId::updateRange)->setCurrentIndex(4); },
       [] { EXPECT_EQ(g_settings.updateRange, 4); }},
      {"colour profile list",
       [](auto& t) { t.template Field<QComboBox>(SettingId::iccHandling)->setCurrentIndex(2); },
       [] { EXPECT_EQ(g_settings.iccHandling, 2); }},
      {"metadata list",
       [](auto& t) { t.template Field<QComboBox>(SettingId::metadata)->setCurrentIndex(1); },
       [] { EXPECT_EQ(g_settings.metadata, 1); }},
      {"list with item data stores the index",
       [](auto& t) { t.template Field<QComboBox>(SettingId::fontEffect)->setCurrentIndex(2); },
       [] { EXPECT_EQ(g_settings.fontEffect, 2); }},
      {"check box",
       [](auto& t) {
         t.template Field<QCheckBox>(SettingId::saveWindowPosition)->setChecked(false);
       },
       [] { EXPECT_EQ(g_settings.saveWindowPosition, 0); }},
      {"text cleaned",
       [](auto& t) { t.template Field<QLineEdit>(SettingId::text)->setText("  Hello\tWorld  "); },
       [] { EXPECT_EQ(g_settings.text, "HelloWorld"); }},
      {"text of blanks",
       [](auto& t) { t.template Field<QLineEdit>(SettingId::filenameMask)->setText("   "); },
       [] { EXPECT_EQ(g_settings.filenameMask, ""); }},
      {"numeric field",
       [](auto& t) { t.template Field<QLineEdit>(SettingId::solidTop)->setText("25"); },
       [] { EXPECT_EQ(g_settings.solidTop, 25); }},
      {"empty numeric field",
       [](auto& t) { t.template Field<QLineEdit>(SettingId::textXOffset)->setText(""); },
       [] { EXPECT_EQ(g_settings.textXOffset, 0); }},
      {"unit list",
       [](auto& t) { t.window->RowOf(SettingId::imageHeight)->unit->setCurrentIndex(1); },
       [] { EXPECT_EQ(g_settings.imageHeightUnit, 1); }},
      {"slider and spin", [](auto& t) { t.Slider(SettingId::jpgQuality)->setValue(80); },
       [] { EXPECT_EQ(g_settings.jpgQuality, 80); }},
      {"offset pair", [](auto& t) { t.Slider(SettingId::imageContrast)->setValue(150); },
       [] { EXPECT_EQ(g_settings.imageContrast, 50); }},
      {"gamma pair", [](auto& t) { t.Slider(SettingId::imageGamma)->setValue(220); },
       [] { EXPECT_FLOAT_EQ(g_settings.imageGamma, 2.2f); }},
      {"parallel jobs", [](auto& t) { t.Spin(SettingId::parallelJobs)->SetPosition(6); },
       [] { EXPECT_EQ(g_settings.parallelJobs, 6); }},
      {"byte pair", [](auto& t) { t.Spin(SettingId::outFoldersNumber)->SetPosition(12); },
       [] { EXPECT_EQ(g_settings.outFoldersNumber, 12); }},
      {"colour button",
       [](auto& t) {
         // The answer must be queued before the click, since the click asks the chooser and uses
         // the answer before it returns.
         g_choosers.colours.push_back(QColor(0x12, 0xAB, 0x9F));
         t.window->RowOf(SettingId::solidRightColor)->button->click();
       },
       [] { EXPECT_EQ(g_settings.solidRightColor, "12AB9F"); }},
      {"colour list",
       [](auto& t) { t.template Field<QComboBox>(SettingId::backColor)->setCurrentIndex(2); },
       [] { EXPECT_EQ(g_settings.backColor, "FF0000"); }},
      {"font list",
       [](auto& t) { t.template Field<QComboBox>(SettingId::font)->setCurrentIndex(2); },
       [] { EXPECT_EQ(g_settings.font, "Verdana"); }},
      {"date-time field",
       [](auto& t) {
         // 3 February 2001, 04:05 in UTC is 981173100 seconds after the start of 1970.
         t.template Field<QDateTimeEdit>(SettingId::customTimestamp)
             ->setDateTime(QDateTime(QDate(2001, 2, 3), QTime(4, 5), Qt::UTC));
       },
       [] { EXPECT_EQ(g_settings.customTimestamp, 981173100); }},
      {"bit depth 24",
       [](auto& t) { t.template Field<QComboBox>(SettingId::jpgBpp)->setCurrentIndex(2); },
       [] { EXPECT_EQ(g_settings.jpgBpp, 24); }},
      {"image field",
       [](auto& t) { t.template Field<QLineEdit>(SettingId::image)->setText(" /tmp/a b.png\n"); },
       [] { EXPECT_EQ(g_settings.image, "/tmp/a b.png"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.control);
    // Each round starts from fresh settings, so a value left by the case before cannot make the
    // next one pass.
    test::ResetDesktopState();
    resources::g_installedThemes.names = {{"handdrawn", "Hand-drawn"}};
    // Starts at a depth other than the 24 that one of the cases selects, so that the case makes a
    // real change.
    g_settings.jpgBpp = 8;
    // With the old file gone, finding one after OK proves that this round wrote it.
    std::filesystem::remove(settings::ConfigurationPath());
    Open();
    c.input(*this);
    window->Ok();
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(window->result(), QDialog::Accepted);
    c.check();
    // The same value reached config.ini.
    ASSERT_TRUE(ConfigWritten());
    // The check looks at the global settings only, so the loaded ones are put there for one call
    // and the real ones restored afterwards.
    const settings::Settings saved = g_settings;
    g_settings = Reloaded();
    c.check();
    g_settings = saved;
  }
  // The untouched settings are stored as they were shown.
  EXPECT_EQ(g_settings.language, "en");
  EXPECT_EQ(g_settings.uiTheme, "handdrawn");
  EXPECT_EQ(g_settings.inputFormat, "tiff");
  EXPECT_EQ(g_settings.outputFormat, "jpg");
  EXPECT_EQ(g_settings.keepSubfolders, 1);
  // The list of updates is not cleared between the rounds, so its length says that each OK sent
  // exactly one.
  EXPECT_EQ(g_choosers.updates.size(), cases.size());
}

TEST_F(PreferencesTest, FillThenStoreKeepsEverySettingOfEveryKindOfControl) {
  // A value other than the default for a row of each kind of control; what the window shows
  // when it opens is what it stores back, so opening and OK without a change alter nothing.
  struct Case {
    preferences::Control kind;
    SettingId setting;
    const char* value;
  };
  using enum preferences::Control;
  const Case cases[] = {
      {List, SettingId::updateRange, "3"},
      {Language, SettingId::language, "en"},
      {Check, SettingId::saveWindowPosition, "0"},
      {Text, SettingId::text, "Hello World"},
      {Number, SettingId::imageHeight, "480"},
      {Number, SettingId::imageHeightUnit, "1"},
      {Pair, SettingId::jpgQuality, "80"},
      {OffsetPair, SettingId::imageContrast, "-30"},
      {GammaPair, SettingId::imageGamma, "2.2"},
      {ColourButton, SettingId::solidRightColor, "12AB9F"},
      {ColourList, SettingId::backColor, "FF0000"},
      {FontList, SettingId::font, "Verdana"},
      {ImageFile, SettingId::image, "/tmp/a b.png"},
      {DateTime, SettingId::customTimestamp, "981173100"},
      {ThemeList, SettingId::uiTheme, "other"},
      {InputFormat, SettingId::inputFormat, "tiff"},
      {OutputFormat, SettingId::outputFormat, "jpg"},
      {BitDepth, SettingId::jpgBpp, "24"},
  };
  // Gathers the kinds of control from the page descriptions themselves: the rows of the pages and
  // those of their panels. The bit depth row is not listed among a panel's rows but given by a
  // flag, so it is added by hand.
  std::set<preferences::Control> used;
  for (const preferences::PageSpec& page : preferences::Pages()) {
    for (const preferences::RowSpec& row : page.rows) used.insert(row.control);
    for (const preferences::PanelSpec& panel : page.panels) {
      if (panel.bitDepthRow) used.insert(BitDepth);
      for (const preferences::RowSpec& row : panel.rows) used.insert(row.control);
    }
  }
  std::set<preferences::Control> covered;
  for (const Case& c : cases) covered.insert(c.kind);
  // The sets must be equal, which works in both directions: a new kind on a page without a case
  // here fails, and so does a case for a kind that no page uses.
  EXPECT_EQ(covered, used) << "every kind of control on the pages needs a case here";

  resources::g_installedThemes.names = {{"handdrawn", "Hand-drawn"}, {"other", "Other"}};
  // The values go in as text, the form they have in config.ini, so that one table can hold
  // numbers, fractions, colours and names alike.
  for (const Case& c : cases)
    settings::SetFromText(g_settings, settings::Descriptor(c.setting), c.value);
  g_settings.doImageColorCorrection = 1;  // what the contrast above makes of it
  // The whole configuration is compared as text, so a change to a setting that is not in the table
  // is noticed too.
  const std::string shown = settings::ConfigurationText(g_settings);
  Open();
  // Reads the controls back without storing them, which separates a mistake in filling or reading
  // from one made by OK.
  EXPECT_EQ(settings::ConfigurationText(window->PendingSettings()), shown);
  window->Ok();
  EXPECT_EQ(settings::ConfigurationText(g_settings), shown);
}

TEST_F(PreferencesTest, BitDepthAutoStoresZero) {
  // Starts from 24 so that the stored 0 can only come from the choice of Auto.
  g_settings.jpgBpp = 24;
  Open(3);
  Field<QComboBox>(SettingId::jpgBpp)->setCurrentIndex(0);
  window->Ok();
  EXPECT_EQ(g_settings.jpgBpp, 0);
}

TEST_F(PreferencesTest, ColourCorrectionIsDerivedFromItsFourValues) {
  struct Case {
    const char* change;
    std::function<void(PreferencesTest&)> input;
    int expected;
  };
  // The neutral position of contrast and gamma is 100, and the cases move one step away from it:
  // 101 is a contrast of 1 and 99 a gamma of 0.99. For brightness the spin field and the slider
  // are given the same value, as -5 + 100 = 95.
  const std::vector<Case> cases = {
      {"nothing", [](auto&) {}, 0},
      {"brightness",
       [](auto& t) {
         t.Spin(SettingId::imageBrightness)->SetPosition(-5);
         t.Slider(SettingId::imageBrightness)->setValue(95);
       },
       1},
      {"contrast", [](auto& t) { t.Slider(SettingId::imageContrast)->setValue(101); }, 1},
      {"gamma", [](auto& t) { t.Slider(SettingId::imageGamma)->setValue(99); }, 1},
      {"invert",
       [](auto& t) { t.template Field<QCheckBox>(SettingId::imageInvert)->setChecked(true); }, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.change);
    test::ResetDesktopState();
    // The flag starts as the opposite of what is expected. OK has to work it out from the four
    // values; carrying the old flag over would fail each case, "nothing" included.
    g_settings.doImageColorCorrection = 1 - c.expected;
    Open(5);
    c.input(*this);
    window->Ok();
    EXPECT_EQ(g_settings.doImageColorCorrection, c.expected);
  }
}

TEST_F(PreferencesTest, DefaultsAsksAndResetsOnlyOnYes) {
  // Three different values are in play: 50 is stored, 60 will be shown and 95 is the default. Each
  // check below can therefore tell which one it sees.
  g_settings.jpgQuality = 50;
  g_settings.solidTop = 7;
  Open(3);
  Spin(SettingId::jpgQuality)->SetPosition(60);
  Slider(SettingId::jpgQuality)->setValue(60);

  // Queues a single No; the queue is empty again after the click.
  g_choosers.answers = {false};
  QTest::mouseClick(window->DefaultsButton(), Qt::LeftButton);
  ASSERT_EQ(g_choosers.questions.size(), 1u);
  EXPECT_EQ(g_choosers.questions[0],
            "Reset to Defaults|Are you sure you want to reset all your settings to the default "
            "values?");
  EXPECT_TRUE(window->isVisible());
  // After No both the typed value and the stored one are as they were.
  EXPECT_EQ(Spin(SettingId::jpgQuality)->text(), "60");
  EXPECT_EQ(g_settings.jpgQuality, 50);
  EXPECT_FALSE(ConfigWritten());
  EXPECT_TRUE(g_choosers.updates.empty());

  g_choosers.answers = {true};
  QTest::mouseClick(window->DefaultsButton(), Qt::LeftButton);
  EXPECT_FALSE(window->isVisible());
  EXPECT_EQ(g_settings.jpgQuality, 95);  // the default, not the 60 shown
  EXPECT_EQ(g_settings.solidTop, 0);
  EXPECT_TRUE(ConfigWritten());
  EXPECT_EQ(Reloaded().jpgQuality, 95);
  ASSERT_EQ(g_choosers.updates.size(), 1u);
  // Neither the theme nor the icon size differed from its default, so no icons need loading. The
  // update is sent all the same, because the other values have to reach the main window.
  EXPECT_EQ(g_choosers.updates[0].iconReload, 0);
  EXPECT_EQ(g_choosers.updates[0].outputFormatIndex, 0);
  EXPECT_EQ(g_choosers.updates[0].outFoldersNumber, 5);

  // A window opened afterwards shows the reset values and not what was typed in the closed one.
  Open(3);
  EXPECT_EQ(Spin(SettingId::jpgQuality)->text(), "95");
}

TEST_F(PreferencesTest, CancelStoresNothingButAnAddedColourStays) {
  // Kept for comparison, since the list of offered colours is the one thing here that outlives
  // Cancel.
  const std::string colours = g_settings.fontColors;
  Open(7);
  Spin(SettingId::textOpacity)->SetPosition(9);
  Field<QLineEdit>(SettingId::text)->setText("changed");
  auto* list = Field<QComboBox>(SettingId::fontColor);
  list->setCurrentIndex(3);  // FF8000

  g_choosers.colours.push_back(QColor(0x12, 0xAB, 0x9F));
  window->RowOf(SettingId::fontColor)->button->click();
  ASSERT_EQ(g_choosers.colourPresets.size(), 1u);
  // The chooser opens on the colour selected in the list, although that choice has not been
  // stored.
  EXPECT_EQ(g_choosers.colourPresets[0], QColor(0xFF, 0x80, 0x00));
  EXPECT_EQ(list->count(), 10);
  EXPECT_EQ(list->currentText(), "Color #12AB9F");
  // The new colour is added to the global settings at the click and does not wait for OK, which is
  // why it is still there after Cancel.
  EXPECT_EQ(g_settings.fontColors, colours + ",12AB9F");

  // A colour already offered is only selected.
  g_choosers.colours.push_back(QColor(0, 0, 255));
  window->RowOf(SettingId::fontColor)->button->click();
  EXPECT_EQ(list->count(), 10);
  EXPECT_EQ(list->currentText(), "Blue");
  EXPECT_EQ(g_settings.fontColors, colours + ",12AB9F");
  // A cancelled chooser changes nothing.
  window->RowOf(SettingId::fontColor)->button->click();
  EXPECT_EQ(list->currentText(), "Blue");

  // The stored text must still be the old one, as typing in the field does not touch the settings.
  const std::string text = g_settings.text;
  QTest::mouseClick(window->CancelButton(), Qt::LeftButton);
  EXPECT_FALSE(window->isVisible());
  EXPECT_EQ(window->result(), QDialog::Rejected);
  EXPECT_EQ(g_settings.textOpacity, 255);
  EXPECT_EQ(g_settings.text, text);
  EXPECT_EQ(g_settings.fontColor, "FFFFFF");
  EXPECT_EQ(g_settings.fontColors, colours + ",12AB9F");
  // The added colour stays in memory only: Cancel writes no file.
  EXPECT_FALSE(ConfigWritten());
  EXPECT_TRUE(g_choosers.updates.empty());

  // Escape acts as Cancel.
  Open(3);
  Spin(SettingId::jpgQuality)->SetPosition(10);
  QTest::keyClick(window.get(), Qt::Key_Escape);
  EXPECT_FALSE(window->isVisible());
  EXPECT_EQ(g_settings.jpgQuality, 95);
}

TEST_F(PreferencesTest, FontChooserAddsTheFontAndTakesSizeAndStyle) {
  Open(7);
  Field<QLineEdit>(SettingId::fontSize)->setText("18");
  Field<QComboBox>(SettingId::fontEffect)->setCurrentIndex(1);
  // The name contains a comma on purpose. The offered fonts are kept as one comma-separated text,
  // where the comma would split this name into two fonts, so it is taken out before the name is
  // added.
  g_choosers.font = ChosenFont{"DejaVu, Sans", 22, 768};
  window->RowOf(SettingId::font)->button->click();
  EXPECT_EQ(g_choosers.fontPresetName, "Arial");
  // The size comes from the field as typed, not from the stored setting.
  EXPECT_EQ(g_choosers.fontPresetSize, 18);
  auto* fonts = Field<QComboBox>(SettingId::font);
  EXPECT_EQ(fonts->count(), 4);
  EXPECT_EQ(fonts->currentText(), "DejaVu Sans");
  EXPECT_EQ(g_settings.fonts, "Arial,Tahoma,Verdana,DejaVu Sans");
  EXPECT_EQ(Field<QLineEdit>(SettingId::fontSize)->text(), "22");
  // The style code 768 is looked up among the item data and found at index 3.
  EXPECT_EQ(Field<QComboBox>(SettingId::fontStyle)->currentIndex(), 3);
  // The chooser returns no effect, so the one selected before has to stay.
  EXPECT_EQ(Field<QComboBox>(SettingId::fontEffect)->currentIndex(), 1);

  // A font already offered is only selected, so the count remains 4. The style code 256 belongs to
  // index 1, which is the value OK stores.
  g_choosers.font = ChosenFont{"Tahoma", 9, 256};
  window->RowOf(SettingId::font)->button->click();
  EXPECT_EQ(fonts->count(), 4);
  EXPECT_EQ(fonts->currentText(), "Tahoma");
  window->Ok();
  EXPECT_EQ(g_settings.font, "Tahoma");
  EXPECT_EQ(g_settings.fontSize, 9);
  EXPECT_EQ(g_settings.fontStyle, 1);
}

// The chooser the program uses when no test replaces it: Qt's font dialog, answered here.
TEST_F(PreferencesTest, TheFontDialogOpensOnTheConfiguredFontAndKeepsItsName) {
  SetFontChooser(nullptr);
  // The dialog shows the family that the system puts in place of a missing font, such as
  // Liberation Sans for Arial. OK without a change must keep the configured name; only a real pick
  // replaces it. The expected families depend on the fonts installed where the test runs.
  struct Case {
    const char* configured;
    const char* pick;  // null: OK unchanged
    const char* shown;
    const char* stored;
  };
  // clang-format off
  const Case cases[] = {
      {"Arial",           nullptr,        "Liberation Sans", "Arial"},
      {"Tahoma",          nullptr,        "DejaVu Sans",     "Tahoma"},
      {"Liberation Sans", nullptr,        "Liberation Sans", "Liberation Sans"},
      {"Arial",           "DejaVu Serif", "Liberation Sans", "DejaVu Serif"},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.configured);
    g_settings.font = c.configured;
    // Puts the configured font into the offered list as well, so that the window can select it
    // when it opens.
    g_settings.fonts = std::string("Arial,Tahoma,") + c.configured;
    Open(7);
    QString shown;
    QTimer answer;
    // Ticks every 10 ms, because the dialog appears at some time after the click and the first
    // tick may come too early.
    answer.setInterval(10);
    QObject::connect(&answer, &QTimer::timeout, [&] {
      auto* dialog = qobject_cast<QFontDialog*>(QApplication::activeModalWidget());
      // The dialog is not up yet; the next tick tries again.
      if (dialog == nullptr) return;
      // Stopped before the dialog is answered, so that no further tick acts on a dialog that is
      // closing.
      answer.stop();
      // Read before a pick is made, as setCurrentFont would change it.
      shown = dialog->currentFont().family();
      if (c.pick != nullptr) dialog->setCurrentFont(QFont(QString::fromLatin1(c.pick)));
      dialog->accept();
    });
    answer.start();
    // The click returns only after the timer has accepted the dialog.
    window->RowOf(SettingId::font)->button->click();
    EXPECT_EQ(shown.toStdString(), c.shown);
    EXPECT_EQ(Field<QComboBox>(SettingId::font)->currentText().toStdString(), c.stored);
    window->Ok();
    EXPECT_EQ(g_settings.font, c.stored);
  }
}

// Qt can show a family as "Name [Foundry]" when more than one foundry offers it. The stored name
// must not carry that ending.
TEST(PlainFamilyNameTest, TheFoundryIsDropped) {
  // clang-format off
  const std::pair<const char*, const char*> cases[] = {
      {"Nimbus Sans [UKWN]", "Nimbus Sans"},
      {"DejaVu Sans",        "DejaVu Sans"},
      {"Odd [Name] Sans",    "Odd [Name] Sans"},  // brackets inside are the family's own
      {"[UKWN]",             "[UKWN]"},           // nothing would be left
      {"",                   ""},
  };
  // clang-format on
  for (const auto& [shown, family] : cases) EXPECT_EQ(PlainFamilyName(shown), family) << shown;
}

// The wheel over a page must scroll it, not change whatever control passes under the pointer.
TEST_F(PreferencesTest, OnlyAFocusedControlTakesTheWheel) {
  // The rows of rotation and resizing are disabled while their boxes are off, and a disabled
  // control could not take the focus below.
  g_settings.doImageRotation = 1;
  g_settings.doImageResize = 1;
  Open(4);
  window->activateWindow();
  // A widget has the focus only in an active window, so without this the checks of hasFocus would
  // mean nothing.
  ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
  auto* algorithm = Field<QComboBox>(SettingId::imageResizeAlgorithm);
  // The starting values leave room in the direction of the wheel; at the end of its range a
  // control would not move even with the focus.
  algorithm->setCurrentIndex(2);
  Spin(SettingId::imageRotation)->SetPosition(90);
  Slider(SettingId::imageRotation)->setValue(90);
  struct Control {
    QWidget* widget;
    // Reads the control's present value, which lets one loop handle a list, a spin field and a
    // slider.
    std::function<int()> value;
  };
  const Control controls[] = {
      {algorithm, [&] { return algorithm->currentIndex(); }},
      {Spin(SettingId::imageRotation), [&] { return Spin(SettingId::imageRotation)->Position(); }},
      {Slider(SettingId::imageRotation), [&] { return Slider(SettingId::imageRotation)->value(); }},
  };
  // Sends one notch towards the user straight to the widget, at its centre. Qt counts 120 units to
  // a notch of a common mouse wheel.
  auto turnWheel = [](QWidget* widget) {
    const QPointF centre(widget->width() / 2.0, widget->height() / 2.0);
    QWheelEvent event(centre, widget->mapToGlobal(centre), QPoint(), QPoint(0, -120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(widget, &event);
  };
  for (const Control& control : controls) {
    SCOPED_TRACE(control.widget->metaObject()->className());
    // Moves the focus to a neutral button, since the round before left it on its own control.
    window->OkButton()->setFocus();
    const int before = control.value();
    turnWheel(control.widget);
    EXPECT_EQ(control.value(), before);
    EXPECT_FALSE(control.widget->hasFocus());  // the wheel gives no focus either
    control.widget->setFocus();
    ASSERT_TRUE(control.widget->hasFocus());
    turnWheel(control.widget);
    EXPECT_NE(control.value(), before);
  }
}

TEST_F(PreferencesTest, ALongTextShowsItsStart) {
  g_settings.text = "(C) 2026 Venmora. All rights reserved. And a good deal more text than fits.";
  g_settings.image = "/a/rather/long/folder/name/that/does/not/fit/the/field/logo.png";
  Open(7);
  for (const SettingId id : {SettingId::text, SettingId::image}) {
    auto* field = Field<QLineEdit>(id);
    // Makes sure first that the text is wider than its field; for a short text the cursor position
    // would prove nothing.
    EXPECT_GT(field->fontMetrics().horizontalAdvance(field->text()), field->width());
    // A line edit scrolls to keep its cursor in view, so a cursor at 0 shows the start of the
    // text.
    EXPECT_EQ(field->cursorPosition(), 0);
  }
}

TEST_F(PreferencesTest, WatermarkImageChooserIsPresetAndFiltered) {
  // The blanks around the path are there on purpose: the chooser must be preset with the cleaned
  // path.
  g_settings.image = "  /pictures/logo.png ";
  Open(7);
  g_choosers.file = "/pictures/other.bmp";
  window->RowOf(SettingId::image)->button->click();
  EXPECT_EQ(g_choosers.fileTitle, "Select Watermark Image");
  EXPECT_EQ(g_choosers.filePreset, "/pictures/logo.png");
  // Qt separates the filters with ";;". The first one joins the patterns of the three image kinds,
  // 4 + 1 + 3 = 8 in all.
  EXPECT_EQ(g_choosers.fileFilter,
            "All Supported Files (*.jpg *.jpeg *.jpe *.jif *.png *.bmp *.rle *.dib);;"
            "JPEG File (*.jpg *.jpeg *.jpe *.jif);;Portable Network Graphics (*.png);;"
            "Windows or OS/2 Bitmap (*.bmp *.rle *.dib);;All Files (*.*)");
  EXPECT_EQ(Field<QLineEdit>(SettingId::image)->text(), "/pictures/other.bmp");
  // The empty answer must not clear the path chosen before.
  g_choosers.file = "";  // cancelled
  window->RowOf(SettingId::image)->button->click();
  EXPECT_EQ(Field<QLineEdit>(SettingId::image)->text(), "/pictures/other.bmp");
}

TEST_F(PreferencesTest, RawLoadAsEnablesTheSizeOrToneMappingRows) {
  struct Case {
    int loadAs;
    bool sizes;
    bool tone;
  };
  // clang-format off
  const Case cases[] = {
    {0, false, false},  // Auto
    {1, true,  false},  // RGB8
    {2, true,  false},  // RGB16
    {3, false, false},  // RGB24
    {4, false, true},   // RGB48HS
    {5, false, true},   // RGB48
  };
  // clang-format on
  for (const bool atOpening : {true, false}) {
    // The order of the two passes matters. The first opens a window for each case, and the second
    // changes the list in the window that the last of them left open, so it starts from entry 5.
    for (const Case& c : cases) {
      SCOPED_TRACE(std::to_string(c.loadAs) + (atOpening ? " at opening" : " changed"));
      if (atOpening) {
        g_settings.rawLoadAs = c.loadAs;
        Open(2);
      } else {
        Field<QComboBox>(SettingId::rawLoadAs)->setCurrentIndex(c.loadAs);
      }
      for (const SettingId size :
           {SettingId::rawHeaderSize, SettingId::rawImageWidth, SettingId::rawImageHeight}) {
        // The three size rows follow the list together; the tone mapping row has a rule of its
        // own.
        EXPECT_EQ(RowEnabled(size), c.sizes);
      }
      EXPECT_EQ(RowEnabled(SettingId::rawToneMapping), c.tone);
    }
  }
}

TEST_F(PreferencesTest, TimestampAndCheckBoxRulesEnableTheirRows) {
  Open(8);
  auto* timestamp = Field<QComboBox>(SettingId::fileTimestamp);
  EXPECT_FALSE(RowEnabled(SettingId::customTimestamp));
  // Only entry 2 enables the custom time. The step to entry 1 then shows that the row is disabled
  // again and not merely left as it was.
  timestamp->setCurrentIndex(2);
  EXPECT_TRUE(RowEnabled(SettingId::customTimestamp));
  timestamp->setCurrentIndex(1);
  EXPECT_FALSE(RowEnabled(SettingId::customTimestamp));

  // A check box and the rows that are enabled exactly while it is on.
  struct Case {
    SettingId check;
    std::vector<SettingId> rows;
  };
  const std::vector<Case> cases = {
      {SettingId::doImageRotation,
       {SettingId::imageRotationType, SettingId::imageRotation, SettingId::imageRotationBackColor}},
      {SettingId::doImageResize,
       {SettingId::imageWidth, SettingId::imageHeight, SettingId::keepAspectRatio,
        SettingId::imageResizeType, SettingId::imageResizeAlgorithm}},
      {SettingId::doImageThreshold, {SettingId::imageThreshold}},
      {SettingId::doImageDither, {SettingId::imageDitherAlgorithm}},
  };
  for (const Case& c : cases) {
    auto* check = Field<QCheckBox>(c.check);
    // On comes first, so that switching off is a real change whatever state the box opened in. All
    // four boxes are off when the loop ends, which the check after it relies on.
    for (const bool on : {true, false}) {
      check->setChecked(on);
      for (const SettingId row : c.rows) EXPECT_EQ(RowEnabled(row), on);
    }
  }
  // The flips do not follow the resize box.
  EXPECT_TRUE(RowEnabled(SettingId::doImageFlipHorizontal));
}

TEST_F(PreferencesTest, FrameAndWatermarkTypesShowTheirPanelsAndKeepTypedValues) {
  Open(6);
  auto* frame = Field<QComboBox>(SettingId::doFrame);
  EXPECT_TRUE(window->Panel("frame")->isHidden());
  frame->setCurrentIndex(1);
  EXPECT_FALSE(window->Panel("frame")->isHidden());
  // Typed while the panel is shown; hiding the panel must not clear it.
  Field<QLineEdit>(SettingId::solidBottom)->setText("12");
  frame->setCurrentIndex(0);
  EXPECT_TRUE(window->Panel("frame")->isHidden());
  EXPECT_EQ(Field<QLineEdit>(SettingId::solidBottom)->text(), "12");

  auto* watermark = Field<QComboBox>(SettingId::doWatermark);
  struct Case {
    int type;
    bool text, image;
  };
  // Type 1 shows the text panel, 2 the image panel and 0 neither. These panels belong to another
  // page than the open one, so their hidden flag is tested and not their visibility.
  for (const Case c : {Case{1, true, false}, Case{2, false, true}, Case{0, false, false}}) {
    watermark->setCurrentIndex(c.type);
    EXPECT_EQ(!window->Panel("text")->isHidden(), c.text) << c.type;
    EXPECT_EQ(!window->Panel("image")->isHidden(), c.image) << c.type;
  }
  window->Ok();
  EXPECT_EQ(g_settings.doFrame, 0);
  // The value of a hidden panel is stored too, even though the frame itself is off.
  EXPECT_EQ(g_settings.solidBottom, 12);
}

// Adds two theme packages whose icons differ in colour, and paints the images already loaded grey.
// After OK the colour of an image tells whether its set was loaded again and from which theme.
class PreferencesThemeTest : public PreferencesTest {
 public:
  void SetUp() override {
    // Must come first: it sets the themes folder and resets the settings and the list of themes,
    // which the lines below fill in anew.
    PreferencesTest::SetUp();
    const std::string cfg =
        "[Theme]\r\nName=Test\r\n[Buttons]\r\nConvert=convert\r\n[Icons]\r\nNew=new\r\n";
    // The first theme has red menu icons and green toolbar icons, so the two sets can be told
    // apart. The second is blue throughout.
    for (const auto& [id, menu, toolbar] :
         {std::tuple{"first", kRed, kGreen}, std::tuple{"second", kBlue, kBlue}}) {
      test::WriteFile(themes_ / (std::string(id) + ".zip"),
                      MakeZip({{"theme.cfg", cfg},
                               {"convert_16.png", Png(16, menu)},
                               {"new_16.png", Png(16, menu)},
                               {"new_24.png", Png(24, toolbar)},
                               {"new_32.png", Png(32, toolbar)}}));
    }
    resources::g_installedThemes.names = {{"first", "First"}, {"second", "Second"}};
    g_settings.uiTheme = "first";
    // Index 2 differs from the 1 that the tests choose, so choosing it is a change of size.
    g_settings.uiSize = 2;
    auto grey = [] { return QImage::fromData(QByteArray::fromStdString(Png(4, kGrey))); };
    // Grey occurs in neither package, so an image that is still grey after OK was not loaded
    // again.
    for (auto& image : resources::g_images.buttons) image = grey();
    for (auto& image : resources::g_images.menuIcons) image = grey();
    for (auto& image : resources::g_images.toolbarIcons) image = grey();
  }
  const QImage& Toolbar() const { return resources::ToolbarIcon(resources::IconSlot::New); }
  const QImage& Menu() const { return resources::MenuIcon(resources::IconSlot::New); }
  const QImage& Button() const { return resources::ButtonImage(resources::ButtonSlot::Convert); }
};

TEST_F(PreferencesThemeTest, AnIconSizeChangeReloadsOnlyTheToolbarIcons) {
  Open(1);
  Field<QComboBox>(SettingId::uiSize)->setCurrentIndex(1);  // Medium: 24 pixels
  window->Ok();
  ASSERT_EQ(g_choosers.updates.size(), 1u);
  // 2 asks the main window to renew its toolbar only; the menu icons and buttons below have stayed
  // grey.
  EXPECT_EQ(g_choosers.updates[0].iconReload, 2);
  // The flag is back at 0 once OK is done, so the next OK does not reload again.
  EXPECT_EQ(g_iconReloadFlag, 0);
  EXPECT_EQ(g_settings.uiSize, 1);
  EXPECT_EQ(Colour(Toolbar()), kGreen);  // new_24.png
  EXPECT_EQ(Toolbar().size(), QSize(24, 24));
  EXPECT_EQ(Colour(Menu()), kGrey);
  EXPECT_EQ(Colour(Button()), kGrey);
}

TEST_F(PreferencesThemeTest, ATotalChangeOfThemeReloadsEverySet) {
  Open(1);
  Field<QComboBox>(SettingId::uiTheme)->setCurrentIndex(1);
  Field<QComboBox>(SettingId::uiSize)->setCurrentIndex(1);  // size and theme: the theme wins
  window->Ok();
  ASSERT_EQ(g_choosers.updates.size(), 1u);
  // 1 covers every set, the toolbar icons in their new size included, so the 2 for the size is not
  // needed beside it.
  EXPECT_EQ(g_choosers.updates[0].iconReload, 1);
  EXPECT_EQ(g_settings.uiTheme, "second");
  EXPECT_EQ(Colour(Menu()), kBlue);
  EXPECT_EQ(Colour(Button()), kBlue);
  EXPECT_EQ(Colour(Toolbar()), kBlue);
  EXPECT_EQ(Toolbar().size(), QSize(24, 24));

  // Nothing changed: nothing reloaded.
  Open(1);
  window->Ok();
  // An update is sent even when nothing changed; its 0 says that the icons can stay.
  ASSERT_EQ(g_choosers.updates.size(), 2u);
  EXPECT_EQ(g_choosers.updates[1].iconReload, 0);
}

// Pictures of every page for a person to look at: set QUARLIN_PREFERENCES_SHOTS to a folder.
TEST_F(PreferencesTest, ScreenshotsOfEveryPage) {
  const char* folder = std::getenv("QUARLIN_PREFERENCES_SHOTS");
  // Without the variable the test is skipped and not failed, so normal runs write no pictures.
  if (folder == nullptr) GTEST_SKIP() << "QUARLIN_PREFERENCES_SHOTS is not set";
  // Turns on the frame, the text watermark and the rotation, so that their panels and rows appear
  // in the pictures.
  g_settings.doFrame = 1;
  g_settings.doWatermark = 1;
  g_settings.doImageRotation = 1;
  g_settings.imageWidthUnit = 1;
  // Waits a little for the painting to finish, then saves the window as a PNG. A null picture ends
  // this lambda only; the test goes on with the next one.
  auto save = [folder](QWidget* w, const std::string& name) {
    QTest::qWait(50);
    const QImage shot = w->grab().toImage();
    ASSERT_FALSE(shot.isNull());
    const std::string path = std::string(folder) + "/preferences-" + name + ".png";
    EXPECT_TRUE(shot.save(QString::fromStdString(path))) << path;
  };
  for (int page = 0; page < 9; ++page) {
    Open(page);
    save(window.get(), std::to_string(page));
    // The rows below the fold of every scrolling page or panel.
    int scrolled = 0;
    for (QScrollArea* area : window->Page(page)->findChildren<QScrollArea*>()) {
      // Panels for types or formats that are not selected have nothing to show.
      if (area->isHidden()) continue;
      area->verticalScrollBar()->setValue(area->verticalScrollBar()->maximum() / 2);
      save(window.get(), std::to_string(page) + "-middle" + std::to_string(scrolled));
      area->verticalScrollBar()->setValue(area->verticalScrollBar()->maximum());
      // The number goes up after the second picture, so the middle and the bottom of one area
      // share it.
      save(window.get(), std::to_string(page) + "-bottom" + std::to_string(scrolled++));
    }
    // findChildren does not return the page itself, so a page that is a scroll area needs its own
    // step.
    if (auto* area = qobject_cast<QScrollArea*>(window->Page(page))) {
      area->verticalScrollBar()->setValue(area->verticalScrollBar()->maximum());
      save(window.get(), std::to_string(page) + "-bottom");
    }
  }
  // The text and the image panel are never shown together, so the image panel needs a second
  // opening of page 7.
  g_settings.doWatermark = 2;
  Open(7);
  save(window.get(), "7-image");
}

}  // namespace
}  // namespace quarlin::desktop
