// The preview: the page it shows is the page a conversion writes, it follows the values on
// the preferences pages without storing them, and a page that cannot be converted shows why.

#include <QComboBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>

#include <sys/stat.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "desktop/commands.h"
#include "desktop/preferences/window.h"
#include "desktop/preview_window.h"
#include "desktop/progress.h"
#include "desktop/window_fixture.h"
#include "engine/conversion_child.h"
#include "engine/file_outcome.h"
#include "engine/job.h"
#include "engine/page_context.h"
#include "engine/preview_child.h"
#include "settings/config_file.h"
#include "settings/settings.h"
#include "support/test_support.h"

namespace quarlin::test {
namespace {

namespace fs = std::filesystem;
using desktop::PreferencesWindow;
using desktop::PreviewWindow;
using settings::g_settings;
using settings::SettingId;

// Events are handed out until `done` holds; false after `ms` without it.
bool WaitFor(const std::function<bool()>& done, int ms = 30000) {
  QElapsedTimer timer;
  timer.start();
  while (!done()) {
    if (timer.elapsed() > ms) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QTest::qWait(5);
  }
  return true;
}

// Red, green and blue of a pixel, each within `tolerance` of the expected colour.
bool Near(QRgb pixel, QRgb expected, int tolerance = 40) {
  return std::abs(qRed(pixel) - qRed(expected)) <= tolerance &&
         std::abs(qGreen(pixel) - qGreen(expected)) <= tolerance &&
         std::abs(qBlue(pixel) - qBlue(expected)) <= tolerance;
}

class PreviewTest : public WindowTest {
 protected:
  void SetUp() override {
    const char* old = std::getenv("XDG_CONFIG_HOME");
    if (old != nullptr) oldConfigHome_ = old;
    setenv("XDG_CONFIG_HOME", (dir_.path() / "config").c_str(), 1);
    settings::SetConfigurationPath("");
    WindowTest::SetUp();
    desktop::ResetPreferencesWindowState();
    // The sample the build puts beside the program.
    desktop::SetSamplePagePath(QUARLIN_BUILD_DIR "/src/sample.tif");
    fs::create_directory(dir_.path() / "out");
    window->OutputFolderBox()->clear();
    window->OutputFolderBox()->addItem(QString::fromStdString(Out()));
    window->OutputFolderBox()->setCurrentIndex(0);
  }
  void TearDown() override {
    preferences.reset();
    for (auto* preview : window->findChildren<PreviewWindow*>()) delete preview;
    WindowTest::TearDown();
    desktop::ResetPreferencesWindowState();
    desktop::SetSamplePagePath("");
    if (oldConfigHome_) {
      setenv("XDG_CONFIG_HOME", oldConfigHome_->c_str(), 1);
    } else {
      unsetenv("XDG_CONFIG_HOME");
    }
  }
  std::string Out() const { return (dir_.path() / "out").string(); }
  void SetInput(const std::string& path) {
    window->InputField()->setText(QString::fromStdString(path));
  }

  // The main window's preview after the Preview command, once it shows a result.
  PreviewWindow* PreviewFromMainWindow() {
    desktop::RunCommand(static_cast<int>(desktop::CommandId::Preview));
    auto* preview = window->findChild<PreviewWindow*>();
    if (preview == nullptr) return nullptr;
    return WaitFor([&] { return preview->ShownCount() > 0 && !preview->Rendering(); }) ? preview
                                                                                       : nullptr;
  }
  // The next result the preview shows.
  static bool NextShown(PreviewWindow* preview) {
    const int before = preview->ShownCount();
    return WaitFor([&] { return preview->ShownCount() > before && !preview->Rendering(); });
  }

  TempDir dir_;
  std::optional<std::string> oldConfigHome_;
  std::unique_ptr<PreferencesWindow> preferences;
};

// The page the preview shows is the page the desktop's conversion writes: the same pixels
// decoded, the same name, the same size in bytes.
TEST_F(PreviewTest, ShowsThePageTheConversionWrites) {
  const struct {
    const char* name;
    std::function<void()> set;
  } cases[] = {
      {"as stored", [] {}},
      {"frame and low quality",
       [] {
         g_settings.doFrame = 1;
         g_settings.solidLeft = g_settings.solidBottom = 6;
         g_settings.solidLeftColor = g_settings.solidBottomColor = "20C040";
         g_settings.jpgQuality = 30;
       }},
      {"greyscale", [] { g_settings.doImageGreyscale = 1; }},
  };
  const std::string input = (dir_.path() / "scan.tif").string();
  WriteTiff(input, 60, 40);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.set();
    SetInput(input);
    PreviewWindow* preview = PreviewFromMainWindow();
    ASSERT_NE(preview, nullptr);
    ASSERT_EQ(preview->ProblemText().toStdString(), "");
    const std::optional<engine::RunContext> run = desktop::PrepareDesktopRun();
    ASSERT_TRUE(run);
    engine::FileContext inputFile;
    inputFile.inputPath = input;
    engine::FileOutcome file;
    engine::ConvertFileInChild(*run, inputFile, file);
    ASSERT_EQ(file.outcome, engine::Outcome::kConverted) << file.reason;
    const std::string written = file.pages.at(0).output;
    const QImage saved(QString::fromStdString(written));
    ASSERT_FALSE(saved.isNull());
    EXPECT_EQ(preview->Picture().convertToFormat(QImage::Format_RGB32),
              saved.convertToFormat(QImage::Format_RGB32));
    EXPECT_EQ(preview->EncodedBytes(), static_cast<std::int64_t>(fs::file_size(written)));
    EXPECT_TRUE(preview->InfoText().contains(QString::fromStdString(written)));
    EXPECT_TRUE(preview->InfoText().contains(QString::number(fs::file_size(written))));
    preview->close();
    QCoreApplication::processEvents();
    ResetDesktopState();
  }
}

TEST_F(PreviewTest, FitsTheWindowOrShowsActualSize) {
  SetInput((dir_.path() / "big.tif").string());
  WriteTiff((dir_.path() / "big.tif").string(), 1600, 1200);
  PreviewWindow* preview = PreviewFromMainWindow();
  ASSERT_NE(preview, nullptr);
  const auto* view = preview->findChild<QLabel*>("previewPicture");
  ASSERT_NE(view, nullptr);
  EXPECT_TRUE(preview->FitsWindow());
  EXPECT_LT(view->pixmap().width(), 1600);
  EXPECT_EQ(preview->Picture().size(), QSize(1600, 1200));
  preview->ActualSizeButton()->click();
  EXPECT_FALSE(preview->FitsWindow());
  EXPECT_EQ(view->pixmap().size(), QSize(1600, 1200));
  preview->FitButton()->click();
  EXPECT_LT(view->pixmap().width(), 1600);
}

// A page that cannot be converted shows why, and the page shown before it goes.
TEST_F(PreviewTest, BrokenInputShowsItsReason) {
  const std::string good = (dir_.path() / "good.tif").string();
  WriteTiff(good, 30, 20);
  const std::string garbage = (dir_.path() / "garbage.tif").string();
  WriteFile(garbage, "II*\0 these bytes are no TIFF");
  const std::string missing = (dir_.path() / "missing.tif").string();
  for (const std::string& broken : {garbage, missing}) {
    SCOPED_TRACE(broken);
    SetInput(good);
    PreviewWindow* preview = PreviewFromMainWindow();
    ASSERT_NE(preview, nullptr);
    ASSERT_FALSE(preview->Picture().isNull());
    SetInput(broken);
    desktop::RunCommand(static_cast<int>(desktop::CommandId::Preview));
    ASSERT_TRUE(NextShown(preview));
    EXPECT_TRUE(preview->Picture().isNull());
    EXPECT_TRUE(preview->ProblemText().startsWith("This page cannot be converted: "))
        << preview->ProblemText().toStdString();
    EXPECT_GT(preview->ProblemText().size(), 40);
    preview->close();
    QCoreApplication::processEvents();
  }
}

// A converter that dies takes only the preview's page with it; the window says so and lives.
TEST_F(PreviewTest, AConverterThatDiesFailsOnlyThePreview) {
  const std::string crashing = (dir_.path() / "crashing").string();
  WriteFile(crashing, "#!/bin/sh\nkill -SEGV $$\n");
  ::chmod(crashing.c_str(), 0755);
  engine::SetConversionChildProgram(crashing);
  SetInput("");
  PreviewWindow* preview = PreviewFromMainWindow();
  engine::SetConversionChildProgram(QUARLIN_DESKTOP_BINARY);
  ASSERT_NE(preview, nullptr);
  EXPECT_TRUE(preview->Picture().isNull());
  EXPECT_EQ(preview->ProblemText().toStdString(),
            "This page cannot be converted: the converter stopped unexpectedly (signal " +
                std::to_string(SIGSEGV) + ")");
  // The next render with a sound converter shows the page again.
  desktop::RunCommand(static_cast<int>(desktop::CommandId::Preview));
  ASSERT_TRUE(NextShown(preview));
  EXPECT_FALSE(preview->Picture().isNull());
}

// A converter that hangs is stopped after the preview timeout; the window says so and the
// next preview is not held up by it.
TEST_F(PreviewTest, AConverterThatHangsIsStoppedAndLaterPreviewsWork) {
  const std::string hanging = (dir_.path() / "hanging").string();
  WriteFile(hanging, "#!/bin/sh\nexec sleep 120\n");
  ::chmod(hanging.c_str(), 0755);
  engine::SetConversionChildProgram(hanging);
  const auto before = engine::SetPreviewTimeout(std::chrono::seconds(2));
  SetInput("");
  PreviewWindow* preview = PreviewFromMainWindow();
  engine::SetConversionChildProgram(QUARLIN_DESKTOP_BINARY);
  engine::SetPreviewTimeout(before);
  ASSERT_NE(preview, nullptr);
  EXPECT_TRUE(preview->Picture().isNull());
  EXPECT_EQ(preview->ProblemText().toStdString(),
            "This page cannot be converted: the preview took longer than 2 seconds and was "
            "stopped");
  desktop::RunCommand(static_cast<int>(desktop::CommandId::Preview));
  ASSERT_TRUE(NextShown(preview));
  EXPECT_FALSE(preview->Picture().isNull());
}

// Without an input the bundled sample is shown; a file whose every page is written offers
// its pages.
TEST_F(PreviewTest, SamplePageAndPageChooser) {
  SetInput("");
  g_settings.tiffFrameLoading = 0;
  PreviewWindow* preview = PreviewFromMainWindow();
  ASSERT_NE(preview, nullptr);
  ASSERT_EQ(preview->ProblemText().toStdString(), "");
  EXPECT_TRUE(preview->InfoText().startsWith("No input file: the sample page"));
  EXPECT_EQ(preview->Picture().size(), QSize(360, 240));
  ASSERT_TRUE(preview->PageChooser()->isVisible());
  EXPECT_EQ(preview->PageChooser()->maximum(), 3);
  preview->PageChooser()->setValue(3);
  ASSERT_TRUE(NextShown(preview));
  EXPECT_EQ(preview->Picture().size(), QSize(256, 256));
  EXPECT_TRUE(preview->InfoText().contains("sample[3].jpg"));
  preview->close();
  QCoreApplication::processEvents();

  g_settings.tiffFrameLoading = 3;  // the last page only: nothing to choose
  preview = PreviewFromMainWindow();
  ASSERT_NE(preview, nullptr);
  EXPECT_FALSE(preview->PageChooser()->isVisible());
  EXPECT_EQ(preview->Picture().size(), QSize(256, 256));
}

// The preferences window's preview follows the values on its pages, and neither the preview
// nor Cancel stores them.
TEST_F(PreviewTest, PreferencesPreviewFollowsUnsavedValues) {
  g_settings.doFrame = 1;
  g_settings.solidLeft = 12;
  g_settings.solidLeftColor = "000000";
  settings::SaveConfiguration();
  const std::string configBefore = ReadFile(settings::ConfigurationPath());
  const std::string input = (dir_.path() / "plain.tif").string();
  WriteTiff(input, 80, 60);
  SetInput(input);

  preferences.reset(desktop::CreatePreferencesWindow(window.get(), 5));
  preferences->show();
  QCoreApplication::processEvents();
  preferences->PreviewButton()->click();
  PreviewWindow* preview = preferences->Preview();
  ASSERT_NE(preview, nullptr);
  ASSERT_TRUE(WaitFor([&] { return preview->ShownCount() > 0 && !preview->Rendering(); }));
  ASSERT_EQ(preview->ProblemText().toStdString(), "");
  EXPECT_TRUE(Near(preview->Picture().pixel(3, 30), qRgb(0, 0, 0)));

  // The colour typed into the frame row shows without OK.
  QLineEdit* hex = preferences->RowOf(SettingId::solidLeftColor)->hex;
  ASSERT_NE(hex, nullptr);
  hex->setText("FF0000");
  ASSERT_TRUE(WaitFor([&] { return Near(preview->Picture().pixel(3, 30), qRgb(255, 0, 0)); }));
  EXPECT_EQ(g_settings.solidLeftColor, "000000");
  // Past the frame the page is as stored.
  EXPECT_FALSE(Near(preview->Picture().pixel(40, 30), qRgb(255, 0, 0)));

  // A bigger preview is remembered in the settings only; Cancel writes nothing.
  preview->resize(700, 560);
  preferences->CancelButton()->click();
  QCoreApplication::processEvents();
  EXPECT_EQ(ReadFile(settings::ConfigurationPath()), configBefore);
  EXPECT_EQ(g_settings.solidLeftColor, "000000");
  EXPECT_EQ(g_settings.previewWidth, 700);
  EXPECT_EQ(g_settings.previewHeight, 560);
  settings::SaveConfiguration();
  g_settings.previewWidth = 0;
  settings::LoadConfiguration({1280, 1024});
  EXPECT_EQ(g_settings.previewWidth, 700);
}

// Pictures for a person to look at: set QUARLIN_PREVIEW_SHOTS to a folder.
TEST_F(PreviewTest, ScreenshotsOnRequest) {
  const char* folder = std::getenv("QUARLIN_PREVIEW_SHOTS");
  if (folder == nullptr) GTEST_SKIP() << "QUARLIN_PREVIEW_SHOTS is not set";
  auto save = [folder](QWidget* w, const std::string& name) {
    QTest::qWait(100);
    const QImage shot = w->grab().toImage();
    ASSERT_FALSE(shot.isNull());
    const std::string path = std::string(folder) + "/" + name + ".png";
    EXPECT_TRUE(shot.save(QString::fromStdString(path))) << path;
  };
  SetInput("");
  // The preview names the output; the folder need not exist.
  window->OutputFolderBox()->setItemText(0, "/home/me/Pictures/converted");
  g_settings.doFrame = 1;
  g_settings.solidLeft = g_settings.solidRight = g_settings.solidTop = g_settings.solidBottom = 10;
  for (std::string* colour : {&g_settings.solidLeftColor, &g_settings.solidRightColor,
                              &g_settings.solidTopColor, &g_settings.solidBottomColor}) {
    *colour = "C03020";
  }
  g_settings.jpgQuality = 60;
  PreviewWindow* preview = PreviewFromMainWindow();
  ASSERT_NE(preview, nullptr);
  preview->resize(560, 420);
  save(preview, "preview");
  preview->close();
  QCoreApplication::processEvents();

  const std::string garbage = (dir_.path() / "damaged.tif").string();
  WriteFile(garbage, "II*\0 these bytes are no TIFF");
  SetInput(garbage);
  preview = PreviewFromMainWindow();
  ASSERT_NE(preview, nullptr);
  preview->resize(560, 240);
  save(preview, "preview-failed");
}

}  // namespace
}  // namespace quarlin::test
