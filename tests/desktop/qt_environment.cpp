#include "desktop/qt_environment.h"

#include <gtest/gtest.h>

#include <QApplication>

#include <cstdlib>
#include <memory>

#include "desktop/session.h"
#include "engine/conversion_child.h"
#include "engine/job.h"
#include "resources/language.h"
#include "resources/themes.h"
#include "settings/formats.h"
#include "settings/settings.h"

namespace quarlin::test {

namespace {

int g_argc = 1;
char g_programName[] = "desktop_tests";
char* g_argv[] = {g_programName, nullptr};
std::unique_ptr<QApplication> g_application;

class QtEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    // Window tests never need a real display.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // The window converts in child processes of the real desktop program, as it does when it
    // runs as that program, not in copies of this test program.
    engine::SetConversionChildProgram(QUARLIN_DESKTOP_BINARY);
    g_application = std::make_unique<QApplication>(g_argc, g_argv);
  }
  void TearDown() override { g_application.reset(); }
};

[[maybe_unused]] const auto* const g_environment =
    ::testing::AddGlobalTestEnvironment(new QtEnvironment);

}  // namespace

QApplication& Application() { return *g_application; }

void ResetDesktopState() {
  settings::ResetSettings(false, {1280, 1024});
  settings::formats::BuildFormatCatalogues();
  engine::ResetJob();
  desktop::ResetSession();
  resources::BuildLanguageTable();
  resources::ResetThemes();
  resources::LoadBuiltInImages();
}

}  // namespace quarlin::test
