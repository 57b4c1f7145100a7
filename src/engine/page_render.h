#pragma once
// One page rendered for looking at rather than for a file: taken through the whole pipeline
// and encoded exactly as a conversion would save it, with the bytes kept in memory. The
// desktop shows them decoded, so what it shows is what the file would hold.

#include <cstdint>
#include <string>

#include "settings/settings.h"

namespace quarlin::engine {

// What to render, with the settings it is rendered with (not necessarily the saved ones).
struct RenderRequest {
  settings::Settings settings;
  std::string inputPath;
  std::string outputFolder;  // where the output name would point; "" for none
  std::string formatName;    // an output-format list entry ("jpg")
  std::int32_t page = -1;    // 0-based; -1 the page the frame-loading setting picks
  std::int32_t randomNumber = 1;
  std::int32_t fileCounter = 1;
};

struct RenderedPage {
  std::string bytes;       // the encoded page; empty when it failed
  std::string outputPath;  // the name the file-name mask gives the page
  std::int32_t width = 0;  // of the encoded page
  std::int32_t height = 0;
  std::int32_t page = 0;       // 0-based page rendered
  std::int32_t pageCount = 0;  // pages in the file
  bool pageChoosable = false;  // the frame-loading setting leaves the page open (All, random)
  std::string problem;         // why nothing was rendered
};

// Renders in this process with the request's settings only; reads no global record, so it
// may run beside a conversion or another render.
RenderedPage RenderPage(const RenderRequest& request);

}  // namespace quarlin::engine
