#pragma once
// The values of the page being converted. The steps receive them instead of reading hidden
// globals, so pages can later be converted side by side without rewriting the steps.

#include <cstdint>
#include <string>

namespace quarlin::engine {

struct PageContext {
  std::string inputPath;          // the current input file
  std::string relativeSubfolder;  // its folder below the input base folder
  int sourceBitDepth = 0;         // bits per pixel as the page was taken, before any step
  int width = 0;                  // after rotation and resizing
  int height = 0;
  int frameNumber = 0;         // 1-based page number in the input file
  int outputBitDepth = 0;      // the depth the page is written with (after the auto choice)
  bool overlayColour = false;  // a frame or watermark laid colour on the page
  std::string outputPath;      // where the page goes
};

}  // namespace quarlin::engine
