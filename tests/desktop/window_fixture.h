#pragma once
// A main window built as the desktop start builds it, with message boxes and file dialogs
// captured instead of shown.

#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "desktop/input_output.h"
#include "desktop/main_window.h"
#include "desktop/qt_environment.h"
#include "desktop/show_warning.h"

namespace quarlin::test {

// What the window would have shown, and what the test lets the dialogs answer.
struct Captured {
  std::vector<desktop::MessageBoxText> warnings;     // oldest first
  std::vector<desktop::MessageBoxText> questions;    // oldest first
  std::deque<bool> answers;                          // next question answers; No when empty
  std::string pickedFile;                            // the open-file dialog's result
  std::string pickedFolder;                          // the folder dialog's result
  std::string filePreset, fileFilter, folderPreset;  // what the dialogs were given
};
extern Captured g_captured;

class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // Builds the window again from the current settings.
  void RebuildWindow();

  std::unique_ptr<desktop::MainWindow> window;
};

// An RGB TIFF of `width` x `height` pixels written with FreeImage; LZW-compressed when `lzw`.
void WriteTiff(const std::string& path, int width, int height, bool lzw = false);

}  // namespace quarlin::test
