#pragma once
// "Open with" while a window is open: the second start hands its file to the running window
// over a local socket in the lock file's folder, then ends.

namespace quarlin::desktop {

class MainWindow;

// The running window's side: listens at the instance socket (this user's only); a file that
// arrives goes into the input field as an opened file would, and the window comes to the
// front. While a modal window (a conversion, the preferences) is open the file waits for it
// to close. The listener belongs to `window`. False when there is no place to listen.
bool ListenForOpenedFiles(MainWindow* window);

// The second start's side: hands the file of "quarlin FILE" (made absolute) to the running
// window; a window that has just taken the lock is given a moment to start listening. False
// without such a file or when no window takes it.
bool ForwardOpenedFile(int argc, char** argv);

}  // namespace quarlin::desktop
