/*
 * Builds the main window for a test and replaces its message boxes and file dialogs with functions
 * that note what they were given in one shared record and answer from it at once. SetUp resets the
 * program state and installs these functions before the window is built; TearDown destroys the
 * window before removing them. A separate helper writes test pictures.
 */
#include "desktop/window_fixture.h"

#include <FreeImage.h>

#include <QCoreApplication>

namespace quarlin::test {

Captured g_captured;

namespace {

void CaptureWarning(const desktop::MessageBoxText& box) { g_captured.warnings.push_back(box); }

bool CaptureQuestion(const desktop::MessageBoxText& box) {
  g_captured.questions.push_back(box);
  if (g_captured.answers.empty()) return false;
  const bool answer = g_captured.answers.front();
  g_captured.answers.pop_front();
  return answer;
}

std::string PickFile(QWidget*, const std::string&, const std::string& preset,
                     const std::string& filter) {
  g_captured.filePreset = preset;
  g_captured.fileFilter = filter;
  return g_captured.pickedFile;
}

std::string PickFolder(QWidget*, const std::string&, const std::string& preset) {
  g_captured.folderPreset = preset;
  return g_captured.pickedFolder;
}

}  // namespace

void WindowTest::SetUp() {
  ResetDesktopState();
  g_captured = Captured{};
  desktop::SetWarningPresenter(CaptureWarning);
  desktop::SetQuestionPresenter(CaptureQuestion);
  desktop::SetOpenFilePicker(PickFile);
  desktop::SetFolderPicker(PickFolder);
  RebuildWindow();
}

void WindowTest::TearDown() {
  window.reset();
  desktop::SetWarningPresenter(nullptr);
  desktop::SetQuestionPresenter(nullptr);
  desktop::SetOpenFilePicker(nullptr);
  desktop::SetFolderPicker(nullptr);
}

void WindowTest::RebuildWindow() {
  // Destroys the old window before the new one is built, so the two never exist together.
  window.reset();
  window.reset(desktop::BuildMainWindow());
  window->show();
  QCoreApplication::processEvents();
  window->LayoutStep();
}

void WriteTiff(const std::string& path, int width, int height, bool lzw) {
  FIBITMAP* bitmap = FreeImage_Allocate(width, height, 24);
  ASSERT_NE(bitmap, nullptr);
  for (int y = 0; y < height; ++y) {
    BYTE* line = FreeImage_GetScanLine(bitmap, y);
    for (int x = 0; x < width; ++x) {
      // The cast keeps the low eight bits, so the ramp repeats: x = 40 gives 280, stored as 24.
      line[x * 3 + FI_RGBA_RED] = static_cast<BYTE>(x * 7);
      line[x * 3 + FI_RGBA_GREEN] = static_cast<BYTE>(y * 3);
      line[x * 3 + FI_RGBA_BLUE] = 128;
    }
  }
  const BOOL saved = FreeImage_Save(FIF_TIFF, bitmap, path.c_str(), lzw ? TIFF_LZW : TIFF_NONE);
  // Freed before the assertion, which returns from the function on failure.
  FreeImage_Unload(bitmap);
  ASSERT_TRUE(saved) << path;
}

}  // namespace quarlin::test
