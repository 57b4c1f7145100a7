#pragma once
// The screenshot mode: the main window with sample content, photographed with its frame and
// saved as pexmoor1.jpg and a 180-pixel-wide pexmoor1x.jpg in a folder.

#include <string>

class QImage;

namespace quarlin::desktop {

// `folder` empty means the program folder. Does nothing when the folder does not exist.
// Returns the exit status: 0, or 1 without a display.
int RunScreenshotMode(const std::string& folder);

// The picture of the frame with the site address drawn on it, and its small copy.
QImage StampSiteAddress(QImage shot);
QImage ThumbnailOf(const QImage& shot);

}  // namespace quarlin::desktop
