#pragma once
// The values of one file and of one of its pages. A step's whole input is its arguments and
// these contexts, so pages of one file or of many can be converted side by side.

#include <cstdint>
#include <string>

namespace quarlin::engine {

struct RunContext;

// One input file, with what the dispatcher assigned it when it handed the file out.
struct FileContext {
  std::string inputPath;
  std::string relativeSubfolder;  // its folder below the input base folder
  std::int32_t fileCounter = 1;   // the "%n%" token
  std::int32_t randomNumber = 1;  // the "%rnd%" token, 1..99999
};

// One page, made fresh for every page.
struct PageContext {
  // `previousOutputBitDepth` is the depth the page before in the file was written with (0 for
  // the first): until this page's own depth is chosen, "%bpp%" shows that one, so a text
  // watermark names the depth of the page before.
  PageContext(const RunContext& runContext, const FileContext& fileContext, int frame,
              int previousOutputBitDepth)
      : run(runContext),
        file(fileContext),
        frameNumber(frame),
        outputBitDepth(previousOutputBitDepth) {}

  const RunContext& run;
  const FileContext& file;
  int frameNumber = 0;               // 1-based page number in the input file
  int sourceBitDepth = 0;            // bits per pixel as the page was taken, before any step
  bool sourceColourPalette = false;  // taken as palette entries that are not all grey
  int width = 0;                     // after rotation and resizing
  int height = 0;
  int outputBitDepth = 0;      // the depth the page is written with (after the auto choice)
  bool overlayColour = false;  // a frame or watermark laid colour on the page
  std::string outputPath;      // where the page goes
};

}  // namespace quarlin::engine
