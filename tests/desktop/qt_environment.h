#pragma once
// One QApplication for the whole desktop_tests program, shared by every test file of
// tests/desktop (main window, input and output, progress, start, update check, dialogs).
//
// The environment registers itself: a test file only includes this header and calls
// ResetDesktopState() in its set-up. Windows run on the offscreen platform unless
// QT_QPA_PLATFORM chooses another one.

class QApplication;

namespace quarlin::test {

// The program's application object; exists while the tests run.
QApplication& Application();

// Settings at their desktop defaults, the job reset, the language table built and the
// built-in pictures in their slots; message boxes and file dialogs left as they are.
void ResetDesktopState();

}  // namespace quarlin::test
