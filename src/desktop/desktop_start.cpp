#include "desktop/desktop_start.h"

#include <QApplication>
#include <QScreen>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "desktop/input_output.h"
#include "desktop/main_window.h"
#include "desktop/open_forwarding.h"
#include "desktop/update_check.h"
#include "desktop/window_identity.h"
#include "desktop/window_placement.h"
#include "platform/instance_lock.h"
#include "resources/language.h"
#include "resources/themes.h"
#include "settings/config_file.h"
#include "settings/identity.h"
#include "settings/settings.h"

namespace quarlin::desktop {

namespace {

bool EnvironmentNames(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0';
}

// QApplication keeps references to argc and argv for its whole life.
int g_argc = 0;
// Not a static owner: destroyed after main returns, QApplication crashes.
QApplication* g_application = nullptr;

settings::ScreenSize PrimaryScreenSize() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  if (screen == nullptr) return {};
  const QSize size = screen->size();
  return {size.width(), size.height()};
}

}  // namespace

bool DisplayAvailable() {
  return EnvironmentNames("DISPLAY") || EnvironmentNames("WAYLAND_DISPLAY") ||
         EnvironmentNames("QT_QPA_PLATFORM");
}

bool CheckDisplay() {
  if (DisplayAvailable()) return true;
  std::fputs(
      "quarlin: no display to open the window on (DISPLAY and WAYLAND_DISPLAY are not set); "
      "start it from a desktop session, or convert on the console with -i FILE\n",
      stderr);
  return false;
}

void EnsureApplication(int argc, char** argv) {
  if (QCoreApplication::instance() != nullptr) return;
  static char programName[] = "quarlin";
  static char* defaultArguments[] = {programName, nullptr};
  if (argc <= 0 || argv == nullptr) {
    argc = 1;
    argv = defaultArguments;
  }
  g_argc = argc;
  g_application = new QApplication(g_argc, argv);
  SetWindowIdentity();
}

void ReleaseApplication() {
  delete g_application;
  g_application = nullptr;
}

MainWindow* StartDesktopWindow() {
  settings::LoadConfiguration(PrimaryScreenSize());
  resources::BuildLanguageTable();
  resources::LoadBuiltInImages();
  resources::ListInstalledThemes();
  resources::LoadThemeImages(true, true, true);
  MainWindow* window = BuildMainWindow();
  window->show();
  // Placed before it was shown to keep an absurd stored size from being allocated; placed
  // again now that the frame around it is known.
  KeepOnScreens(*window);
  window->PostLayoutStep();
  return window;
}

void StoreWindowPlacement(const MainWindow& window) {
  auto& s = settings::g_settings;
  if (window.isMinimized()) return;
  if (window.isMaximized()) {
    s.isMaximized = 1;
    return;
  }
  s.isMaximized = 0;
  s.windowWidth = window.width();
  s.windowHeight = window.height();
  s.windowX = window.x();
  s.windowY = window.y();
}

void ShutdownDesktop(MainWindow* window) {
  if (window != nullptr) StoreWindowPlacement(*window);
  if (settings::g_settings.outFoldersHistory == 0) settings::g_settings.recentOutFolders.clear();
  settings::SaveConfiguration();
  delete window;
}

bool TakeOpenedFile(int argc, char** argv) {
  if (argc < 2 || argv == nullptr || argv[1] == nullptr || argv[1][0] == '-' ||
      argv[1][0] == '\0') {
    return false;
  }
  std::error_code error;
  const auto absolute = std::filesystem::absolute(argv[1], error);
  return AcceptInputFile(error ? std::string(argv[1]) : absolute.string());
}

int DesktopStart(int argc, char** argv) {
  if (!CheckDisplay()) return 1;
  // One window per version: a second start leaves the running one alone. Without a safe
  // place for the lock the window still opens; refusing to start would help nobody.
  const platform::InstanceLockResult lock =
      platform::AcquireInstanceLock(settings::VersionedTitle());
  if (lock == platform::InstanceLockResult::kHeldElsewhere) {
    // "Open with" while the window is open: the file goes to that window.
    ForwardOpenedFile(argc, argv);
    return 0;
  }
  EnsureApplication(argc, argv);
  MainWindow* window = StartDesktopWindow();
  if (lock == platform::InstanceLockResult::kAcquired) ListenForOpenedFiles(window);
  TakeOpenedFile(argc, argv);
  // Once the window is on the screen, so the question has something to stand in front of.
  QTimer::singleShot(0, window, [window] { RunScheduledUpdateCheck(window); });
  QApplication::exec();
  EndUpdateCheck();
  ShutdownDesktop(window);
  ReleaseApplication();
  platform::ReleaseInstanceLock();
  return 0;
}

}  // namespace quarlin::desktop
