#include "engine/page_render.h"

#include <FreeImage.h>

#include <algorithm>
#include <utility>

#include "engine/bitmap.h"
#include "engine/decode/loading.h"
#include "engine/decode/page_messages.h"
#include "engine/job.h"
#include "engine/output/page_save.h"
#include "engine/overlay/overlays.h"
#include "engine/page_context.h"
#include "engine/worker.h"
#include "settings/formats.h"

namespace quarlin::engine {

namespace {

// A random pick is redrawn at every render, so the page stays the viewer's to choose, as for
// a file whose every page is written.
bool PageLeftOpen(int frameLoading) { return frameLoading == 0 || frameLoading == 4; }

// Puts the settings and the job's naming values back when the render is done.
class CurrentSettingsScope {
 public:
  explicit CurrentSettingsScope(const RenderRequest& request)
      : settings_(std::exchange(settings::g_settings, request.settings)),
        outputFolder_(std::exchange(g_job.outputFolder, request.outputFolder)),
        output_(g_job.output),
        randomNumber_(std::exchange(g_job.randomNumber, request.randomNumber)),
        fileCounter_(std::exchange(g_job.fileCounter, request.fileCounter)) {}
  CurrentSettingsScope(const CurrentSettingsScope&) = delete;
  CurrentSettingsScope& operator=(const CurrentSettingsScope&) = delete;
  ~CurrentSettingsScope() {
    settings::g_settings = std::move(settings_);
    g_job.outputFolder = std::move(outputFolder_);
    g_job.output = std::move(output_);
    g_job.randomNumber = randomNumber_;
    g_job.fileCounter = fileCounter_;
  }

 private:
  settings::Settings settings_;
  std::string outputFolder_;
  OutputValues output_;
  std::int32_t randomNumber_;
  std::int32_t fileCounter_;
};

std::string Reason(const std::string& reason, const char* otherwise) {
  return reason.empty() ? std::string(otherwise) : reason;
}

// The page of the open `input` the request asks for, through the pipeline and the encoder.
void RenderOpenPage(InputHandle& input, const RenderRequest& request, RenderedPage& rendered) {
  rendered.pageCount = input.pageCount;
  rendered.pageChoosable = PageLeftOpen(settings::g_settings.tiffFrameLoading);
  int index = PageRange(input.pageCount).first;
  if (rendered.pageChoosable && request.page >= 0) {
    index = std::min(request.page, input.pageCount - 1);
  }
  rendered.page = index;

  Bitmap picture = TakePage(input, index);
  if (!picture) {
    rendered.problem = Reason(CurrentPageReport().reason, "the page could not be read");
    return;
  }
  if (FreeImage_GetWidth(picture.get()) == 0 || FreeImage_GetHeight(picture.get()) == 0) {
    rendered.problem = "the page is empty";
    return;
  }
  PageContext page;
  page.inputPath = input.path;
  page.frameNumber = index + 1;
  page.sourceBitDepth = static_cast<int>(FreeImage_GetBPP(picture.get()));
  picture = FixOldJpegPage(std::move(picture), input);
  if (CurrentPageReport().failed) {
    rendered.problem = Reason(CurrentPageReport().reason, "the page is damaged");
    return;
  }
  picture = FinishPage(std::move(picture), input, input.pageCount, page);
  rendered.outputPath = page.outputPath;
  if (!EncodePage(picture.get(), g_job.output.formatCode, g_job.output.saveFlags, rendered.bytes,
                  rendered.problem)) {
    rendered.bytes.clear();
    return;
  }
  rendered.width = static_cast<std::int32_t>(FreeImage_GetWidth(picture.get()));
  rendered.height = static_cast<std::int32_t>(FreeImage_GetHeight(picture.get()));
}

}  // namespace

RenderedPage RenderWithCurrentSettings(const RenderRequest& request) {
  RenderedPage rendered;
  if (settings::formats::LookupOutputFormat(request.formatName).id.empty()) {
    rendered.problem = "the output format \"" + request.formatName + "\" is not known";
    return rendered;
  }
  g_job.output = OutputValuesFor(request.formatName);
  // A text watermark needs its font; one loaded here is released here.
  const bool loadsFont = settings::g_settings.doWatermark == 1 && !WatermarkFontLoaded();
  if (loadsFont && !LoadWatermarkFont()) {
    rendered.problem = "the watermark font " + settings::g_settings.font + " could not be loaded";
    return rendered;
  }
  InputHandle input = OpenInput(request.inputPath);
  if (input.pageCount <= 0) {
    rendered.problem = Reason(input.problem, "the file could not be read as a TIFF image");
  } else {
    RenderOpenPage(input, request, rendered);
  }
  CloseInput(input);
  if (loadsFont) ReleaseWatermarkFont();
  return rendered;
}

RenderedPage RenderPage(const RenderRequest& request) {
  const CurrentSettingsScope scope(request);
  return RenderWithCurrentSettings(request);
}

}  // namespace quarlin::engine
