// A desktop run: the checks before it, the progress window, a real conversion and a stop.

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <FreeImage.h>
#include <tiffio.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <vector>

#include "desktop/commands.h"
#include "desktop/progress.h"
#include "desktop/session.h"
#include "desktop/window_fixture.h"
#include "engine/conversion_child.h"
#include "engine/job.h"
#include "engine/run_context.h"
#include "resources/language.h"
#include "settings/formats.h"
#include "settings/settings.h"
#include "support/test_support.h"

namespace quarlin::test {
namespace {

using desktop::FormatDuration;
using desktop::ProgressWindow;
using desktop::ShortenMiddle;

// Durations are cut down to whole seconds, not rounded, so 999 ms still reads 00:00:00 and 59999
// ms reads 00:00:59. The day count appears from 86400000 ms on and is not padded. 90061000 ms is
// one day plus 3661000 ms, which leaves 1 hour, 1 minute and 1 second: 1d:01:01:01.
TEST(FormatDurationTest, ClockTexts) {
  const struct {
    std::int64_t ms;
    const char* text;
  } rows[] = {
      {0, "00:00:00"},           {1, "00:00:00"},
      {999, "00:00:00"},         {1000, "00:00:01"},
      {59999, "00:00:59"},       {60000, "00:01:00"},
      {3599999, "00:59:59"},     {3600000, "01:00:00"},
      {86399000, "23:59:59"},    {86400000, "1d:00:00:00"},
      {90061000, "1d:01:01:01"}, {10 * 86400000LL + 5000, "10d:00:00:05"},
  };
  for (const auto& row : rows) EXPECT_EQ(FormatDuration(row.ms), row.text) << row.ms;
}

// A text that fits comes back whole; otherwise an equal number of characters from each end
// surrounds the three dots. With a limit of 9 that is (9 - 3) / 2 = 3 from each end; with 4 it is
// (4 - 3) / 2 = 0, so just the dots remain and the result is shorter than the limit. The last row
// has 7 characters in 11 bytes: the limit counts characters, and a cut must not split a UTF-8
// sequence.
TEST(ShortenMiddleTest, KeepsBothEnds) {
  const struct {
    const char* text;
    int max;
    const char* result;
  } rows[] = {
      {"", 5, ""},
      {"abcdef", 6, "abcdef"},
      {"abcdefghij", 9, "abc...hij"},
      {"abcdefghij", 10, "abcdefghij"},
      {"abcdefghij", 4, "..."},
      {"/home/user/pictures/scan.tif", 15, "/home/...an.tif"},
      {"\xC3\xA4\xC3\xB6\xC3\xBC\xC3\x9F"
       "abc",
       5, "\xC3\xA4...c"},
  };
  for (const auto& row : rows) EXPECT_EQ(ShortenMiddle(row.text, row.max), row.result) << row.text;
}

// What the progress window showed when OK became available.
struct Outcome {
  // Stays false when a check refuses the run before a progress window opens, which lets a test
  // tell a refusal from a run that failed.
  bool shown = false;
  std::string title, status, time;
  // Starts as true so that a test expecting a hidden label cannot pass on a value that was not
  // read.
  bool timeVisible = true;
  QRect bar;
  // Both start at the same value, so comparing them with each other also holds when nothing was
  // read; a test needs the expected maximum as well.
  int barValue = -1, barMaximum = -1;
  // Refreshed at each tick that finds the window visible, so it ends up describing the last such
  // tick.
  bool mainWindowDisabled = false;
};

// Sources are written below `dir` and results go to `out`, so a listing of `out` holds nothing but
// what a run wrote. Most tests fill the two fields of the main window and then run the real
// Convert command through Convert(); two of them build the ProgressWindow themselves to step in
// between preparation and run.
class ProgressTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    // Just the path is set here. A test that needs the file has to write it first.
    input = dir / "in.tif";
  }

  // Starts the Convert command and, once the progress window is open, calls `first` for it
  // once; presses OK as soon as it is enabled and returns what the window showed then.
  Outcome Convert(const std::function<void(ProgressWindow&)>& first = {}) {
    // The command is expected not to return before the run is over, so nothing after it could
    // press OK. A timer does that from inside the event loop that runs meanwhile, and fills
    // `outcome` by reference.
    Outcome outcome;
    bool calledFirst = false;
    QElapsedTimer guard;
    guard.start();
    QTimer driver;
    QObject::connect(&driver, &QTimer::timeout, [&] {
      ProgressWindow* progress = ProgressWindow::Current();
      // Ticks arrive before the window exists and may arrive after it has closed; both are passed
      // over.
      if (progress == nullptr || !progress->isVisible()) return;
      outcome.shown = true;
      outcome.mainWindowDisabled = !window->isEnabled();
      if (!calledFirst) {
        // Set before the call, because `first` may run events of its own, and a tick arriving then
        // must not call it a second time.
        calledFirst = true;
        if (first) first(*progress);
      }
      if (progress->OkButton()->isEnabled()) {
        // Everything is copied before the click, since the click ends the window and its labels
        // may be gone afterwards.
        outcome.title = progress->windowTitle().toStdString();
        outcome.status = progress->StatusLabel()->text().toStdString();
        outcome.time = progress->TimeLabel()->text().toStdString();
        // Asks whether the label itself is hidden within the window, independent of whether the
        // window is on the screen.
        outcome.timeVisible = progress->TimeLabel()->isVisibleTo(progress);
        outcome.bar = progress->Bar()->geometry();
        outcome.barValue = progress->Bar()->value();
        outcome.barMaximum = progress->Bar()->maximum();
        QTest::mouseClick(progress->OkButton(), Qt::LeftButton);
      } else if (guard.elapsed() > 300000) {
        // A hung worker must not hang the test program as well.
        ADD_FAILURE() << "the run did not end";
        // Reached after five minutes. The stop is requested again at each tick until OK becomes
        // enabled; the branch above then presses it and the command can return.
        engine::RequestStop();
      }
    });
    // Must be running before the command starts, as the command blocks until the window is closed.
    driver.start(5);
    desktop::RunCommand(static_cast<int>(desktop::CommandId::Convert));
    driver.stop();
    return outcome;
  }

  void ChooseInput(const std::string& path) {
    window->InputField()->setText(QString::fromStdString(path));
  }
  // Replaces the whole list, so the given folder is the sole entry and the current one, whatever
  // recent folders the box held.
  void ChooseOutputFolder(const std::string& folder) {
    window->OutputFolderBox()->clear();
    window->OutputFolderBox()->addItem(QString::fromStdString(folder));
    window->OutputFolderBox()->setCurrentIndex(0);
  }

  // Builds the expected text from the same language entry the program uses, so the tests check
  // which message appears and with which argument, not a second copy of its wording.
  static std::string Msg(std::string_view key, std::string_view s1 = {}) {
    return resources::ExpandPlaceholders(resources::LanguageText("Msg", key), s1);
  }

  TempDir dir;
  TempDir out;
  std::string input;
};

// Each row makes one check fail while the checks before it pass, so the rows also fix the order:
// input, output folder, sizes, then watermark. The status text tells the stages apart: the
// watermark checks leave "Preparing..." standing, the earlier ones end in "Conversion stopped".
TEST_F(ProgressTest, EachCheckShowsItsWarning) {
  WriteFile(dir / "zero.tif", "");
  WriteFile(dir / "empty.png", "");
  // Has content, so it is turned down for its kind and not for being empty like zero.tif.
  WriteFile(dir / "mark.png", "PNG");
  // Carries the ending of an input file, so the name alone must not make it count as one.
  std::filesystem::create_directory(dir / "folder.tif");
  WriteTiff(input, 8, 8);
  const std::string gone = out.path().string() + "/gone";

  const struct {
    const char* name;
    std::function<void()> arrange;
    const char* key;
    std::string argument;
    const char* status;
  } rows[] = {
      {"empty field", [] {}, "Empty input files", "", "Conversion stopped"},
      {"blanks only", [&] { ChooseInput("   "); }, "Empty input files", "", "Conversion stopped"},
      // A folder converts the files in it: one that holds none is no input.
      {"a folder of no input files", [&] { ChooseInput(dir / "folder.tif"); }, "Empty input files",
       "", "Conversion stopped"},
      {"zero bytes", [&] { ChooseInput(dir / "zero.tif"); }, "Empty input files", "",
       "Conversion stopped"},
      {"other kind", [&] { ChooseInput(dir / "mark.png"); }, "Empty input files", "",
       "Conversion stopped"},
      {"no folder", [&] { ChooseInput(input); }, "Empty output folder", "", "Conversion stopped"},
      {"folder gone",
       [&] {
         ChooseInput(input);
         ChooseOutputFolder(gone);
       },
       "Invalid output folder", gone + "/", "Conversion stopped"},
      {"folder is a file",
       [&] {
         // The blanks around the path must be trimmed: the expected warning is about the output
         // folder, which is reached only after the input has been accepted.
         ChooseInput("  " + input + " ");
         // This path exists but is a file. The warning shows it with a slash at the end, so the
         // folder name is completed before it is checked.
         ChooseOutputFolder(input);
       },
       "Invalid output folder", input + "/", "Conversion stopped"},
      {"width and height 0",
       [&] {
         ChooseInput(input);
         ChooseOutputFolder(out.path().string());
         // Width and height are both 0 here, yet a single warning is expected: the width is
         // checked first and ends the run.
         settings::g_settings.doImageResize = 1;
       },
       "Invalid width", "", "Conversion stopped"},
      {"height 0",
       [&] {
         ChooseInput(input);
         ChooseOutputFolder(out.path().string());
         settings::g_settings.doImageResize = 1;
         // A valid width lets the check go on to the height, which is still 0.
         settings::g_settings.imageWidth = 10;
       },
       "Invalid height", "", "Conversion stopped"},
      {"no such font",
       [&] {
         ChooseInput(input);
         ChooseOutputFolder(out.path().string());
         // The value 1 leads to the font check, while 2 in the rows below leads to the picture
         // checks.
         settings::g_settings.doWatermark = 1;
         settings::g_settings.font = "Quarlin No Such Family";
       },
       "Invalid watermark font", "Quarlin No Such Family", "Preparing..."},
      {"no picture",
       [&] {
         ChooseInput(input);
         ChooseOutputFolder(out.path().string());
         settings::g_settings.doWatermark = 2;
       },
       "Empty watermark image", "", "Preparing..."},
      {"picture missing",
       [&] {
         ChooseInput(input);
         ChooseOutputFolder(out.path().string());
         settings::g_settings.doWatermark = 2;
         settings::g_settings.image = dir / "missing.png";
       },
       "Invalid watermark image", dir / "missing.png", "Preparing..."},
      {"picture is a folder",
       [&] {
         ChooseInput(input);
         ChooseOutputFolder(out.path().string());
         settings::g_settings.doWatermark = 2;
         settings::g_settings.image = dir.path().string();
       },
       "Invalid watermark image", dir.path().string(), "Preparing..."},
      {"picture empty",
       [&] {
         ChooseInput(input);
         ChooseOutputFolder(out.path().string());
         settings::g_settings.doWatermark = 2;
         settings::g_settings.image = dir / "empty.png";
       },
       "Invalid watermark image", dir / "empty.png", "Preparing..."},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // Settings from the row before must not leak in: the resize switched on for "height 0" would
    // stop the font row at the height. The window is rebuilt after the reset so that it starts
    // from the reset values.
    ResetDesktopState();
    RebuildWindow();
    g_captured.warnings.clear();
    row.arrange();
    // Taken after the row is arranged, so a difference can come from the command alone. A refused
    // run must not enter its folder in the history.
    const std::string historyBefore = settings::g_settings.recentOutFolders;
    // Run directly and not through Convert(), since no progress window opens and there is no OK to
    // press.
    desktop::RunCommand(static_cast<int>(desktop::CommandId::Convert));
    ASSERT_EQ(g_captured.warnings.size(), 1U);
    EXPECT_EQ(g_captured.warnings[0].title, "Warning");
    EXPECT_EQ(g_captured.warnings[0].text, Msg(row.key, row.argument));
    EXPECT_EQ(window->StatusText(), row.status);
    EXPECT_EQ(settings::g_settings.recentOutFolders, historyBefore);
    EXPECT_EQ(ProgressWindow::Current(), nullptr);
    EXPECT_TRUE(window->isEnabled());
  }
}

TEST_F(ProgressTest, AReadOnlyOutputFolderIsInvalid) {
  if (geteuid() == 0) GTEST_SKIP() << "root writes into any folder";
  WriteTiff(input, 8, 8);
  // Mode 0555 still allows listing and entering the folder, so writing is the one thing that
  // fails.
  ASSERT_EQ(chmod(out.path().c_str(), 0555), 0);
  ChooseInput(input);
  ChooseOutputFolder(out.path().string());
  desktop::RunCommand(static_cast<int>(desktop::CommandId::Convert));
  // Restored before the first assertion that can leave the test, so the folder does not stay
  // read-only.
  chmod(out.path().c_str(), 0755);
  ASSERT_EQ(g_captured.warnings.size(), 1U);
  EXPECT_EQ(g_captured.warnings[0].text, Msg("Invalid output folder", out.path().string() + "/"));
}

TEST_F(ProgressTest, AFolderNobodyCanWriteIntoIsNeverAConvertedFile) {
  // Even root cannot create files in /proc: either the check refuses the folder or the run
  // counts the file as not converted.
  WriteTiff(input, 8, 8);
  ChooseInput(input);
  ChooseOutputFolder("/proc");
  const Outcome outcome = Convert();
  // Both ways of failing are accepted, but each has to report itself: a run by its count and
  // without a warning, a refusal by its warning.
  if (outcome.shown) {
    EXPECT_TRUE(g_captured.warnings.empty());
    EXPECT_EQ(outcome.status, "Files converted: 0 of 1");
  } else {
    ASSERT_EQ(g_captured.warnings.size(), 1U);
    EXPECT_EQ(g_captured.warnings[0].text, Msg("Invalid output folder", "/proc/"));
  }
  EXPECT_FALSE(std::filesystem::exists("/proc/in.jpg"));
}

TEST_F(ProgressTest, PreparationCompletesTheFolderAndSetsTheOutputValues) {
  WriteTiff(input, 8, 8);
  ChooseInput(input);
  ChooseOutputFolder(" " + out.path().string() + " ");
  // Preparation runs the checks and fills the job without converting anything, so its results can
  // be examined on their own.
  const std::optional<engine::RunContext> run = desktop::PrepareDesktopRun();
  ASSERT_TRUE(run);
  EXPECT_TRUE(g_captured.warnings.empty());
  const std::string folder = out.path().string() + "/";
  EXPECT_EQ(engine::g_job.outputFolder, folder);
  EXPECT_EQ(run->outputFolder, folder);
  EXPECT_EQ(desktop::g_session.rememberedInputPath, input);
  ASSERT_EQ(engine::g_job.inputs.size(), 1U);
  // A file chosen by itself has no subfolder to keep, so its result goes straight into the output
  // folder.
  EXPECT_TRUE(engine::g_job.inputs.begin()->second.relativeSubfolder.empty());
  EXPECT_EQ(desktop::RecentOutputFolder(0), folder);
  // The box is rewritten too: the blanks typed around the path are gone and the slash is added.
  EXPECT_EQ(window->OutputFolderBox()->currentText().toStdString(), folder);
  EXPECT_EQ(window->StatusText(), "Converting...");
  const auto& output = run->output;
  EXPECT_EQ(output.formatName, "jpg");
  EXPECT_EQ(output.formatCode, FIF_JPEG);
  EXPECT_EQ(output.bitDepth, settings::g_settings.jpgBpp);
  // A depth of 0 in the settings stands for choosing the depth automatically.
  EXPECT_EQ(output.automaticDepth, settings::g_settings.jpgBpp == 0);
  EXPECT_EQ(output.saveFlags, settings::formats::SaveFlags("jpg"));
}

TEST_F(ProgressTest, OneFileIsConverted) {
  WriteTiff(input, 40, 30);
  ChooseInput(input);
  ChooseOutputFolder(out.path().string());
  const Outcome outcome = Convert();
  ASSERT_TRUE(outcome.shown);
  EXPECT_TRUE(outcome.mainWindowDisabled);
  EXPECT_EQ(outcome.title, "Conversion complete (1/1)");
  EXPECT_EQ(outcome.status, "Files converted: 1 of 1");
  EXPECT_FALSE(outcome.timeVisible);
  EXPECT_EQ(outcome.bar, QRect(10, 50, 280, 20));
  EXPECT_EQ(outcome.barValue, outcome.barMaximum);
  // Also proves that the bar was really read, because the comparison above would hold for two
  // untouched values of -1.
  EXPECT_EQ(outcome.barMaximum, 1000);
  EXPECT_EQ(window->StatusText(), "Conversion complete");
  EXPECT_TRUE(window->isEnabled());
  EXPECT_EQ(ProgressWindow::Current(), nullptr);
  const std::string written = ReadFile(out / "in.jpg");
  ASSERT_GE(written.size(), 3U);
  // A JPEG file begins with the start-of-image marker FF D8, followed by the FF of the next
  // marker.
  EXPECT_EQ(written.substr(0, 3), "\xFF\xD8\xFF");
}

// The start hook is handed just the process id, so the signal to send travels through this
// variable and has to be set before the hook is installed.
int g_stopSignal = 0;
void StopChild(pid_t child) { kill(child, g_stopSignal); }

// A conversion process that dies fails its file with the signal named; the window lives on and
// converts the next time as before.
TEST_F(ProgressTest, AConverterEndedByASignalFailsItsFileAndTheWindowLivesOn) {
  WriteTiff(input, 40, 30);
  for (const int signal : {SIGKILL, SIGSEGV, SIGTERM}) {
    SCOPED_TRACE(signal);
    g_captured.warnings.clear();
    g_stopSignal = signal;
    engine::SetChildStartHook(StopChild);
    ChooseInput(input);
    ChooseOutputFolder(out.path().string());
    const Outcome stopped = Convert();
    // Removed before any assertion can leave the test, so that later conversions are not killed as
    // well.
    engine::SetChildStartHook(nullptr);
    ASSERT_TRUE(stopped.shown);
    EXPECT_EQ(stopped.status, "Files converted: 0 of 1");
    // The main window reports completion even though the file failed: the run itself reached its
    // end and was not stopped by the user.
    EXPECT_EQ(window->StatusText(), "Conversion complete");
    ASSERT_EQ(g_captured.warnings.size(), 1U);
    EXPECT_EQ(g_captured.warnings[0].text, input + ": the converter stopped unexpectedly (signal " +
                                               std::to_string(signal) + ")");
    EXPECT_FALSE(std::filesystem::exists(out / "in.jpg"));
    {
      // The inner block releases the lock before the next conversion, which works with the same
      // status and could otherwise wait for it forever.
      std::lock_guard guard(engine::g_runStatus.lock);
      EXPECT_EQ(engine::g_runStatus.failedCount, 1);
      EXPECT_DOUBLE_EQ(engine::g_runStatus.filesProgress, 1.0);  // the file counts as done
    }

    g_captured.warnings.clear();
    ChooseInput(input);
    ChooseOutputFolder(out.path().string());
    EXPECT_EQ(Convert().status, "Files converted: 1 of 1");
    EXPECT_TRUE(g_captured.warnings.empty());
    // The next signal starts by expecting no in.jpg, so the result of this good run has to go.
    std::filesystem::remove(out / "in.jpg");
  }
}

TEST_F(ProgressTest, FilesThatCannotBeConvertedAreCounted) {
  // The name passes the checks before the run, so the failure comes up during the conversion.
  WriteFile(dir / "junk.tif", "this is no picture at all");
  WriteTiff(dir / "locked.tif", 8, 8);
  ASSERT_EQ(chmod((dir / "locked.tif").c_str(), 0), 0);
  std::vector<std::string> paths = {dir / "missing.tif", dir / "junk.tif"};
  // root reads every file, so a file without read permission converts for it.
  if (geteuid() != 0) paths.push_back(dir / "locked.tif");
  for (const std::string& path : paths) {
    SCOPED_TRACE(path);
    ChooseInput(path);
    ChooseOutputFolder(out.path().string());
    const Outcome outcome = Convert();
    ASSERT_TRUE(outcome.shown);
    EXPECT_EQ(outcome.status, "Files converted: 0 of 1");
    // The title counts files dealt with and the status counts files converted, so a single failed
    // file gives 1/1 in one and 0 of 1 in the other.
    EXPECT_EQ(outcome.title, "Conversion complete (1/1)");
    EXPECT_TRUE(g_captured.warnings.empty());
  }
}

TEST_F(ProgressTest, AnOutputFolderThatDisappearsDuringTheRunFailsTheFile) {
  WriteTiff(input, 16, 16);
  const std::string folder = out / "vanishing";
  std::filesystem::create_directory(folder);
  ChooseInput(input);
  ChooseOutputFolder(folder);
  std::optional<engine::RunContext> run = desktop::PrepareDesktopRun();
  ASSERT_TRUE(run);
  // Removed between preparation and run, so the folder check has already passed and the conversion
  // has to cope with the loss.
  std::filesystem::remove(folder);
  ProgressWindow progress(window.get(), std::move(*run));
  QTimer::singleShot(0, &progress, [&] {
    // Created once Run() is handling events, and owned by the window so that it ends with it.
    auto* driver = new QTimer(&progress);
    QObject::connect(driver, &QTimer::timeout, [&] {
      if (progress.OkButton()->isEnabled()) QTest::mouseClick(progress.OkButton(), Qt::LeftButton);
    });
    driver->start(5);
  });
  progress.Run();
  EXPECT_EQ(progress.StatusLabel()->text().toStdString(), "Files converted: 0 of 1");
}

TEST_F(ProgressTest, StopQuestionEndsWithConversionStopped) {
  // Large enough that the file is still being converted when the close request comes.
  WriteTiff(input, 4000, 3000, true);
  ChooseInput(input);
  ChooseOutputFolder(out.path().string());
  // Answers are used up in order: Yes to the first close request, No to the second.
  g_captured.answers = {true, false};
  const Outcome outcome = Convert([](ProgressWindow& progress) {
    progress.close();
    // Agreeing to stop does not close the window; it stays until the worker has ended and OK is
    // pressed.
    EXPECT_TRUE(progress.isVisible());
    // A second close request answered No keeps the stop.
    progress.close();
    EXPECT_TRUE(progress.isVisible());
  });
  ASSERT_TRUE(outcome.shown);
  ASSERT_EQ(g_captured.questions.size(), 2U);
  EXPECT_EQ(g_captured.questions[0].title, "Warning");
  EXPECT_EQ(g_captured.questions[0].text, "Do you want to break the conversion?");
  EXPECT_EQ(outcome.status, "Conversion stopped");
  // Compares the beginning of the title, because the count after the bracket is not what this test
  // is about.
  EXPECT_EQ(outcome.title.rfind("Conversion stopped (", 0), 0U) << outcome.title;
  EXPECT_EQ(window->StatusText(), "Conversion stopped");
}

TEST_F(ProgressTest, ClosingAfterTheEndNeedsNoQuestion) {
  WriteTiff(input, 8, 8);
  ChooseInput(input);
  ChooseOutputFolder(out.path().string());
  std::optional<engine::RunContext> run = desktop::PrepareDesktopRun();
  ASSERT_TRUE(run);
  ProgressWindow progress(window.get(), std::move(*run));
  QTimer::singleShot(0, &progress, [&] {
    auto* driver = new QTimer(&progress);
    QObject::connect(driver, &QTimer::timeout, [&] {
      // Closing takes the place of OK here. It has to end Run() just the same, or the test would
      // hang.
      if (progress.WorkerEnded()) progress.close();
    });
    driver->start(5);
  });
  progress.Run();
  EXPECT_TRUE(g_captured.questions.empty());
  EXPECT_EQ(window->StatusText(), "Conversion complete");
}

}  // namespace
}  // namespace quarlin::test

namespace quarlin::test {
namespace {

// An RGB TIFF of `pages` pages of `width` x `height` pixels, each its own colours.
void WritePages(const std::string& path, int pages, int width, int height) {
  TIFF* tif = TIFFOpen(path.c_str(), "w");
  ASSERT_NE(tif, nullptr) << path;
  std::vector<unsigned char> row(static_cast<std::size_t>(width) * 3);
  for (int p = 0; p < pages; ++p) {
    // Writing a directory ends a page and starts the next with fresh tags, so all of them are set
    // again for each page.
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 64);
    for (int y = 0; y < height; ++y) {
      for (std::size_t x = 0; x < row.size(); ++x) {
        // Here x counts bytes, three to a pixel, and the sum wraps at 256. Byte 5 of row 2 on page
        // 1 is 15 + 14 + 40 = 69; byte 0 of row 0 on page 7 is 280 - 256 = 24, so even the eighth
        // page differs from the others.
        row[x] = static_cast<unsigned char>(x * 3 + static_cast<std::size_t>(y * 7 + p * 40));
      }
      ASSERT_EQ(TIFFWriteScanline(tif, row.data(), static_cast<std::uint32_t>(y), 0), 1);
    }
    ASSERT_EQ(TIFFWriteDirectory(tif), 1);
  }
  TIFFClose(tif);
}

// Names are relative to `folder` and cover regular files only, so empty subfolders go unnoticed.
// The set makes comparisons independent of the order in which the directory is read.
std::set<std::string> FilesBelow(const std::filesystem::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    if (entry.is_regular_file()) names.insert(entry.path().lexically_relative(folder).string());
  }
  return names;
}

TEST_F(ProgressTest, AFolderConvertsItsFilesKeepingOrFlatteningSubfolders) {
  const std::string scans = dir / "scans";
  std::filesystem::create_directories(scans + "/a/b");
  WriteTiff(scans + "/x.tif", 12, 8);
  WriteTiff(scans + "/a/y.tif", 10, 6);
  WriteTiff(scans + "/a/b/z.tif", 8, 4);
  // Must be left out of the count of three and must not leave anything in the output folder.
  WriteFile(scans + "/a/notes.txt", "no picture");

  // Chosen with the folder command, whose dialog starts at what the field holds.
  g_captured.pickedFolder = scans;
  ChooseInput(input);
  desktop::RunCommand(static_cast<int>(desktop::CommandId::SelectInputFolder));
  EXPECT_EQ(g_captured.folderPreset, input);
  EXPECT_EQ(window->InputField()->text().toStdString(), scans + "/");
  EXPECT_EQ(window->StatusText(), Msg("Import complete", "3"));
  ChooseOutputFolder(out.path().string());
  Outcome outcome = Convert();
  ASSERT_TRUE(outcome.shown);
  EXPECT_EQ(outcome.title, "Conversion complete (3/3)");
  EXPECT_EQ(outcome.status, "Files converted: 3 of 3");
  // Subfolders are kept relative to the chosen folder, so "scans" itself does not appear in the
  // results.
  EXPECT_EQ(FilesBelow(out.path()), (std::set<std::string>{"x.jpg", "a/y.jpg", "a/b/z.jpg"}));

  // Dropped, with Keep Subfolders off: everything into the output folder.
  std::filesystem::remove_all(out.path() / "a");
  settings::g_settings.keepSubfolders = 0;
  window->InputField()->clear();
  window->TakeDroppedPaths({QString::fromStdString(scans)});
  EXPECT_EQ(window->InputField()->text().toStdString(), scans + "/");
  outcome = Convert();
  EXPECT_EQ(outcome.status, "Files converted: 3 of 3");
  // The x.jpg of the first run is still there, and converting again leaves no second file beside
  // it under another name.
  EXPECT_EQ(FilesBelow(out.path()), (std::set<std::string>{"x.jpg", "y.jpg", "z.jpg"}));
}

TEST_F(ProgressTest, TheBarMovesWithEveryPageOfAFile) {
  // One file of eight large pages, one page at a time: the bar passes through values between
  // empty and full while the file is converted, where it once stood still until the end.
  WritePages(input, 8, 1600, 1600);
  settings::g_settings.parallelJobs = 1;
  ChooseInput(input);
  ChooseOutputFolder(out.path().string());
  std::set<int> seen;
  // Works beside the timer inside Convert(); both get their ticks while the command is running.
  QTimer watcher;
  QObject::connect(&watcher, &QTimer::timeout, [&] {
    if (ProgressWindow* progress = ProgressWindow::Current()) {
      // Values shown after the worker has ended are ignored, so the set describes the conversion
      // itself.
      if (!progress->WorkerEnded()) seen.insert(progress->Bar()->value());
    }
  });
  watcher.start(5);
  const Outcome outcome = Convert();
  watcher.stop();
  ASSERT_TRUE(outcome.shown);
  EXPECT_EQ(outcome.status, "Files converted: 1 of 1");
  const bool between = std::any_of(
      seen.begin(), seen.end(), [&](int value) { return value > 0 && value < outcome.barMaximum; });
  EXPECT_TRUE(between) << seen.size() << " values seen";
  // Each of the eight pages is written to a file of its own.
  EXPECT_EQ(FilesBelow(out.path()).size(), 8u);
}

}  // namespace
}  // namespace quarlin::test
