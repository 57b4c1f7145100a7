// The desktop start and shutdown: the window placement kept from one start to the next, the
// recent-folder history, the instance lock and a start without a display.

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QComboBox>
#include <QCoreApplication>
#include <QImage>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <optional>

#include "desktop/desktop_start.h"
#include "desktop/main_window.h"
#include "desktop/qt_environment.h"
#include "desktop/screenshot.h"
#include "desktop/window_placement.h"
#include "settings/config_file.h"
#include "settings/settings.h"
#include "support/test_support.h"

// Handed to posix_spawn, so that the started program inherits the variables a test has changed.
extern char** environ;

namespace quarlin::test {
namespace {

// Points XDG_CONFIG_HOME at a temporary folder, so that starts and shutdowns read and write a
// configuration of their own. Tests that start twice in one process call ResetSettings in between;
// otherwise the values still in memory would hide a failed write or read.
class DesktopStartTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetDesktopState();
    settings::SetConfigurationPath("");
  }
  void TearDown() override { settings::SetConfigurationPath(""); }

  std::string ConfigFile() const { return home.path().string() + "/Venmora/pexmoor/config.ini"; }

  // Must stay declared before the variable below, whose initialiser takes its path from this
  // folder.
  TempDir home;
  ScopedEnvironment config{"XDG_CONFIG_HOME", home.path().string()};
};

TEST_F(DesktopStartTest, PlacementIsWrittenAtExitAndReadAtTheNextStart) {
  desktop::MainWindow* window = desktop::StartDesktopWindow();
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(window->isVisible());
  window->move(63, 77);  // inside the offscreen platform's 800 x 600 screen
  window->resize(700, 260);
  QCoreApplication::processEvents();
  // Read back after the events have run, so the comparison uses the position the platform really
  // gave the window.
  const QPoint place = window->pos();
  desktop::ShutdownDesktop(window);
  EXPECT_EQ(desktop::TheMainWindow(), nullptr);

  const std::string text = ReadFile(ConfigFile());
  EXPECT_FALSE(text.empty());

  // Forgets the placement held in memory; what the second start shows can then only come from the
  // file.
  settings::ResetSettings(false, {1280, 1024});
  window = desktop::StartDesktopWindow();
  QCoreApplication::processEvents();
  EXPECT_EQ(settings::g_settings.windowWidth, 700);
  EXPECT_EQ(settings::g_settings.windowX, place.x());
  EXPECT_EQ(settings::g_settings.windowY, place.y());
  EXPECT_EQ(window->width(), 700);
  EXPECT_EQ(window->height(), 260);
  EXPECT_EQ(window->pos(), place);
  desktop::ShutdownDesktop(window);
}

TEST_F(DesktopStartTest, AMaximisedWindowKeepsThePlacementOfTheStartBefore) {
  desktop::MainWindow* window = desktop::StartDesktopWindow();
  window->move(50, 60);
  window->resize(600, 260);
  QCoreApplication::processEvents();
  desktop::ShutdownDesktop(window);

  settings::ResetSettings(false, {1280, 1024});
  window = desktop::StartDesktopWindow();
  // Taken after the start has loaded the stored placement and before maximising, so it holds the
  // values that the shutdown must leave alone.
  const settings::Settings before = settings::g_settings;
  window->showMaximized();
  QCoreApplication::processEvents();
  desktop::ShutdownDesktop(window);

  settings::ResetSettings(false, {1280, 1024});
  settings::LoadConfiguration({1280, 1024});
  // The maximised state itself is stored; only the size and position that come with it are not.
  EXPECT_EQ(settings::g_settings.isMaximized, 1);
  EXPECT_EQ(settings::g_settings.windowWidth, before.windowWidth);
  EXPECT_EQ(settings::g_settings.windowX, before.windowX);
  EXPECT_EQ(settings::g_settings.windowY, before.windowY);
}

// The first two rows use the limits of a 32-bit integer, where position plus width no longer fits
// in 32 bits; the third is simply far outside. The file is written by hand before the start, as a
// damaged or outdated one would be found.
TEST_F(DesktopStartTest, AStoredPlacementOutsideTheScreensIsBroughtOntoThem) {
  const QRect area = desktop::ScreensArea();
  ASSERT_FALSE(area.isEmpty());
  struct Case {
    const char* x;
    const char* y;
    const char* width;
  };
  // clang-format off
  const Case cases[] = {
      {"2147483647",  "-2147483648", "2147483647"},
      {"-2147483648", "2147483647",  "-2147483648"},
      {"100000",      "100000",      "100000"},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.width);
    // No start has run yet in the first round, so the folder has to be made before the file can be
    // written.
    std::filesystem::create_directories(home.path() / "Venmora/pexmoor");
    WriteFile(ConfigFile(), std::string("[Window]\nWidth = ") + c.width + "\nX = " + c.x +
                                "\nY = " + c.y + "\nIsMaximized = 0\n");
    settings::ResetSettings(false, {1280, 1024});
    desktop::MainWindow* window = desktop::StartDesktopWindow();
    QCoreApplication::processEvents();
    // The frame is compared, not just the client area, so title bar and borders have to be on the
    // screens too.
    const QRect placed = window->frameGeometry();
    EXPECT_TRUE(area.contains(placed)) << placed.x() << "," << placed.y() << " " << placed.width()
                                       << " in " << area.width() << "x" << area.height();
    EXPECT_GE(window->width(), desktop::kMinimumClientWidth);
    desktop::ShutdownDesktop(window);
  }
}

TEST(WindowPlacementTest, FitsTheAreaAndKeepsTheMinimum) {
  const QRect area(0, 0, 1280, 1024);
  const QSize minimum(510, 260);
  struct Case {
    // 64-bit values leave room for sums such as 2147483647 + 700, which would overflow 32 bits.
    std::int64_t x, y, width, height;
    QRect area;
    QRect fitted;
  };
  // clang-format off
  const Case cases[] = {
      {100, 50, 700, 260,        area, {100, 50, 700, 260}},     // fits: kept as it is
      {2147483647, 0, 700, 260,  area, {580, 0, 700, 260}},      // pushed back from the right
      {-5000, -5000, 700, 260,   area, {0, 0, 700, 260}},
      {100, 50, 2147483647, 260, area, {0, 50, 1280, 260}},      // no wider than the screens
      {100, 50, 20, 260,         area, {100, 50, 510, 260}},     // no narrower than the minimum
      {10, 10, 700, 260, QRect(-1280, 0, 2560, 1024), {10, 10, 700, 260}},  // a screen left of 0
      {10, 10, 700, 260, QRect(0, 0, 400, 200), {0, 0, 510, 260}},  // the minimum wins
  };
  // clang-format on
  for (const Case& c : cases) {
    // The width is limited before the position is. In the second row the right edge allows x =
    // 1280 - 700 = 580; in the fourth the width drops to 1280, which leaves only x = 0. In the
    // last row 700 is cut to 400 and raised again to the minimum of 510, and since that is wider
    // than the area, the window starts at its left edge.
    EXPECT_EQ(desktop::FitPlacement(c.x, c.y, c.width, c.height, c.area, minimum), c.fitted)
        << c.x << "," << c.y << " " << c.width;
  }
}

TEST_F(DesktopStartTest, HistoryOffEmptiesTheRecentFoldersAtExit) {
  for (const int history : {1, 0}) {
    desktop::MainWindow* window = desktop::StartDesktopWindow();
    // Set after the start, which loads the configuration, and before the shutdown, which writes
    // it. The folders are filled in again in both rounds, so an empty list in the second is the
    // work of the switched-off history.
    settings::g_settings.outFoldersHistory = static_cast<std::int8_t>(history);
    settings::g_settings.recentOutFolders = "/a/\t/b/";
    desktop::ShutdownDesktop(window);
    settings::ResetSettings(false, {1280, 1024});
    settings::LoadConfiguration({1280, 1024});
    EXPECT_EQ(settings::g_settings.recentOutFolders, history == 1 ? "/a/\t/b/" : "") << history;
  }
}

TEST_F(DesktopStartTest, WithoutADisplayTheProgramSaysSoAndEnds) {
  // All three variables have to go: a platform name such as "offscreen" would let the program
  // start without any display.
  ScopedEnvironment display("DISPLAY", std::nullopt);
  ScopedEnvironment wayland("WAYLAND_DISPLAY", std::nullopt);
  ScopedEnvironment platform("QT_QPA_PLATFORM", std::nullopt);
  EXPECT_FALSE(desktop::DisplayAvailable());
  const RunResult result = RunQuarlin({});
  EXPECT_EQ(result.exitStatus, 1);
  EXPECT_EQ(Lines(result.errors).size(), 1U) << result.errors;
  EXPECT_NE(result.errors.find("display"), std::string::npos) << result.errors;
  EXPECT_TRUE(result.output.empty());
}

// Starts the real program's window in the background, as a person would.
class RunningWindow {
 public:
  RunningWindow() {
    char* argv[] = {const_cast<char*>(QUARLIN_BINARY), nullptr};
    // posix_spawn returns an error number on failure; the -1 then keeps the other methods from
    // using a process id that was never set.
    if (posix_spawn(&pid_, QUARLIN_BINARY, nullptr, nullptr, argv, environ) != 0) pid_ = -1;
  }
  ~RunningWindow() {
    // This guard matters because kill with -1 signals every process the user may signal, and with
    // 0 the whole process group.
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    int status = 0;
    // Waits for the end, so that no zombie is left and the process is gone before the test's
    // temporary folders are removed.
    waitpid(pid_, &status, 0);
  }
  // A copy would signal and wait for the same process a second time.
  RunningWindow(const RunningWindow&) = delete;
  RunningWindow& operator=(const RunningWindow&) = delete;
  // True while the process has not ended.
  bool Running() {
    int status = 0;
    // With WNOHANG, waitpid returns 0 only while the child exists and has not ended.
    return pid_ > 0 && waitpid(pid_, &status, WNOHANG) == 0;
  }

 private:
  pid_t pid_ = -1;
};

TEST_F(DesktopStartTest, ASecondStartEndsAtOnce) {
  TempDir runtime;
  // The XDG rules ask for a runtime folder that only its owner can access.
  ASSERT_EQ(chmod(runtime.path().c_str(), 0700), 0);
  ScopedEnvironment lockFolder("XDG_RUNTIME_DIR", runtime.path().string());
  ScopedEnvironment platform("QT_QPA_PLATFORM", "offscreen");
  // Started after the variables are set, because the child gets its environment at the spawn.
  // Being declared last, it is also ended first, while the lock folder still exists.
  RunningWindow first;
  // The first window holds the lock once its lock file exists.
  bool locked = false;
  // Polls for up to 500 x 10 ms, about five seconds, and stops early if the first window has died.
  for (int i = 0; i < 500 && !locked; ++i) {
    ASSERT_TRUE(first.Running());
    for (const auto& entry : std::filesystem::directory_iterator(runtime.path())) {
      locked = locked || entry.path().extension() == ".lock";
    }
    if (!locked) usleep(10000);
  }
  ASSERT_TRUE(locked);
  usleep(200000);
  const RunResult second = RunQuarlin({});
  EXPECT_EQ(second.exitStatus, 0);
  EXPECT_TRUE(second.output.empty());
  // The second start must leave the first window running, not replace it.
  EXPECT_TRUE(first.Running());
}

TEST_F(DesktopStartTest, ScreenshotModeWritesBothPictures) {
  TempDir shots;
  ScopedEnvironment platform("QT_QPA_PLATFORM", "offscreen");
  const RunResult result = RunQuarlin({"-T", shots.path().string()});
  EXPECT_EQ(result.exitStatus, 0) << result.errors;
  QImage big(QString::fromStdString(shots / "pexmoor1.jpg"));
  QImage small(QString::fromStdString(shots / "pexmoor1x.jpg"));
  ASSERT_FALSE(big.isNull());
  ASSERT_FALSE(small.isNull());
  EXPECT_GE(big.width(), 510);
  EXPECT_EQ(small.width(), 180);
  // The height follows the big picture's proportions: 516 x 290 would give 180 / 1.779 = 101.2,
  // rounded to 101.
  EXPECT_EQ(small.height(),
            static_cast<int>(std::lround(
                180.0F / (static_cast<float>(big.width()) / static_cast<float>(big.height())))));
  // A folder that does not exist gets no pictures and no complaint.
  const RunResult missing = RunQuarlin({"-T", shots / "missing"});
  EXPECT_EQ(missing.exitStatus, 0);
  EXPECT_FALSE(std::filesystem::exists(shots / "missing"));
}

TEST(ScreenshotPictureTest, ThumbnailAndAddress) {
  QImage shot(516, 290, QImage::Format_RGB32);
  shot.fill(Qt::white);
  const QImage stamped = desktop::StampSiteAddress(shot);
  ASSERT_EQ(stamped.size(), shot.size());
  // The address is drawn in black near the bottom right, nowhere else.
  int darkBottomRight = 0, darkElsewhere = 0;
  for (int y = 0; y < stamped.height(); ++y) {
    for (int x = 0; x < stamped.width(); ++x) {
      // Counts anything darker than mid-grey, so the pale edges of smoothed letters are ignored.
      // For this 516 x 290 picture the address must lie at y >= 264 and x < 481.
      if (qGray(stamped.pixel(x, y)) < 128) {
        (y >= stamped.height() - 26 && x < stamped.width() - 35 ? darkBottomRight
                                                                : darkElsewhere)++;
      }
    }
  }
  // A minimum count, since the exact number of dark pixels depends on the font.
  EXPECT_GT(darkBottomRight, 20);
  EXPECT_EQ(darkElsewhere, 0);
  const QImage small = desktop::ThumbnailOf(stamped);
  EXPECT_EQ(small.size(), QSize(180, 101));
}

}  // namespace
}  // namespace quarlin::test
