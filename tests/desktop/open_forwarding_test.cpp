// "Open with" while a window is open: the real program started a second time hands its file
// to this process's window, which takes it into the input field and comes to the front.

#include "desktop/open_forwarding.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QLineEdit>

#include <filesystem>
#include <functional>

#include "desktop/desktop_start.h"
#include "desktop/main_window.h"
#include "desktop/qt_environment.h"
#include "platform/instance_lock.h"
#include "settings/config_file.h"
#include "settings/identity.h"
#include "support/test_support.h"

namespace quarlin::test {
namespace {

namespace fs = std::filesystem;

// Runs the window thread's events until `done` holds or `ms` have passed.
bool EventsUntil(const std::function<bool()>& done, int ms = 5000) {
  QElapsedTimer clock;
  clock.start();
  while (!done() && clock.elapsed() < ms) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return done();
}

class OpenForwardingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetDesktopState();
    settings::SetConfigurationPath("");
    ASSERT_EQ(chmod(runtime.path().c_str(), 0700), 0);
    ASSERT_EQ(platform::AcquireInstanceLock(settings::VersionedTitle()),
              platform::InstanceLockResult::kAcquired);
    window = desktop::StartDesktopWindow();
    ASSERT_TRUE(desktop::ListenForOpenedFiles(window));
    other.show();  // the window is not in front when the file comes
    other.activateWindow();
    WriteFile(files / "scan one.tif", "II*\0 a page");
  }
  void TearDown() override {
    desktop::ShutdownDesktop(window);
    platform::ReleaseInstanceLock();
    settings::SetConfigurationPath("");
  }

  std::string Input() const { return window->InputField()->text().toStdString(); }
  std::string Socket() const { return platform::InstanceSocketPath(settings::VersionedTitle()); }

  TempDir home;
  TempDir runtime;
  TempDir files;
  ScopedEnvironment config{"XDG_CONFIG_HOME", home.path().string()};
  ScopedEnvironment lockFolder{"XDG_RUNTIME_DIR", runtime.path().string()};
  desktop::MainWindow* window = nullptr;
  QWidget other;
};

TEST_F(OpenForwardingTest, ASecondStartHandsItsFileToTheRunningWindow) {
  struct stat info {};
  ASSERT_EQ(lstat(Socket().c_str(), &info), 0);
  EXPECT_TRUE(S_ISSOCK(info.st_mode));
  EXPECT_EQ(fs::path(Socket()).parent_path(), runtime.path());  // beside the lock file

  // A relative name, as a file manager may give it, is taken from the second start's folder.
  const RunResult second = RunQuarlin({"scan one.tif"}, files.path().string());
  EXPECT_EQ(second.exitStatus, 0) << second.errors;
  EXPECT_TRUE(second.output.empty());
  EXPECT_TRUE(EventsUntil([&] { return Input() == files / "scan one.tif"; })) << Input();
  EXPECT_TRUE(EventsUntil([&] { return QApplication::activeWindow() == window; }));
  EXPECT_TRUE(window->isVisible());
}

TEST_F(OpenForwardingTest, TheFileWaitsWhileAModalWindowIsOpen) {
  QDialog modal(window);
  modal.setModal(true);
  modal.show();
  ASSERT_EQ(RunQuarlin({files / "scan one.tif"}).exitStatus, 0);
  EXPECT_FALSE(EventsUntil([&] { return !Input().empty(); }, 600));
  modal.close();
  EXPECT_TRUE(EventsUntil([&] { return Input() == files / "scan one.tif"; })) << Input();
}

TEST_F(OpenForwardingTest, WithoutAFileTheSecondStartJustEnds) {
  const RunResult second = RunQuarlin({});
  EXPECT_EQ(second.exitStatus, 0);
  EXPECT_FALSE(EventsUntil([&] { return !Input().empty(); }, 300));
}

}  // namespace
}  // namespace quarlin::test
