/*
 * Renders one page of an input file into encoded bytes and reports a failure as text in the
 * result. RenderPage checks the format, builds the run and file contexts and opens the input;
 * RenderOpenPage then picks the page, decodes it, converts its colours, finishes and encodes it.
 * The decoding steps leave their verdict in the current page report, which is read after taking
 * the page and again after the colour conversion.
 */
#include "engine/page_render.h"

#include <FreeImage.h>

#include <algorithm>
#include <utility>

#include "engine/bitmap.h"
#include "engine/decode/loading.h"
#include "engine/decode/page_colour.h"
#include "engine/decode/page_messages.h"
#include "engine/output/page_save.h"
#include "engine/page_context.h"
#include "engine/run_context.h"
#include "engine/transform/bit_depth.h"
#include "engine/worker.h"
#include "settings/formats.h"

namespace quarlin::engine {

namespace {

// A random pick is redrawn at every render, so the page stays the viewer's to choose, as for
// a file whose every page is written.
bool PageLeftOpen(int frameLoading) { return frameLoading == 0 || frameLoading == 4; }

std::string Reason(const std::string& reason, const char* otherwise) {
  return reason.empty() ? std::string(otherwise) : reason;
}

// The page of the open `input` the request asks for, through the pipeline and the encoder.
void RenderOpenPage(const RunContext& run, const FileContext& file, InputHandle& input,
                    const RenderRequest& request, RenderedPage& rendered) {
  rendered.pageCount = input.pageCount;
  rendered.pageChoosable = PageLeftOpen(run.settings.tiffFrameLoading);
  // The settings' first page is the default, and a negative request keeps it. A request past the
  // end is held to the last page: page 9 of a 4-page file gives index 3.
  int index = PageRange(input.pageCount, run.settings).first;
  if (rendered.pageChoosable && request.page >= 0) {
    index = std::min(request.page, input.pageCount - 1);
  }
  rendered.page = index;

  TakenPage taken = TakePage(input, index, run);
  if (!taken.picture) {
    rendered.problem = Reason(CurrentPageReport().reason, "the page could not be read");
    return;
  }
  if (FreeImage_GetWidth(taken.picture.get()) == 0 ||
      FreeImage_GetHeight(taken.picture.get()) == 0) {
    rendered.problem = "the page is empty";
    return;
  }
  // The context counts pages from 1, hence index + 1. The 0 says that no page was written before
  // this one.
  PageContext page(run, file, index + 1, 0);
  NoteSourcePage(page, taken.picture.get());
  taken.picture = FixOldJpegPage(std::move(taken.picture), input, taken.layout, run.limits);
  taken.picture = ConvertPageToSrgb(std::move(taken.picture), taken.layout, taken.colour,
                                    run.settings.iccHandling);
  // A picture alone does not prove success: a page reported as failed is refused here even though
  // it has pixels.
  if (CurrentPageReport().failed) {
    rendered.problem = Reason(CurrentPageReport().reason, "the page is damaged");
    return;
  }
  // The output path is read after this call because a new page context starts with an empty one.
  const Bitmap picture = FinishPage(std::move(taken), input.pageCount, page);
  rendered.outputPath = page.outputPath;
  if (!EncodePage(picture.get(), run.output.formatCode, run.output.saveFlags, rendered.bytes,
                  rendered.problem)) {
    // Whatever the encoder had written is dropped, so a failed render hands out no partial image.
    rendered.bytes.clear();
    return;
  }
  rendered.width = static_cast<std::int32_t>(FreeImage_GetWidth(picture.get()));
  rendered.height = static_cast<std::int32_t>(FreeImage_GetHeight(picture.get()));
}

}  // namespace

RenderedPage RenderPage(const RenderRequest& request) {
  RenderedPage rendered;
  if (settings::formats::LookupOutputFormat(request.formatName).id.empty()) {
    rendered.problem = "the output format \"" + request.formatName + "\" is not known";
    return rendered;
  }
  RunContext run;
  run.settings = request.settings;
  run.output = OutputValuesFor(request.formatName, run.settings);
  run.outputFolder = request.outputFolder;
  // "out" becomes "out/", while an empty folder stays empty, since a lone slash would mean the
  // root directory.
  if (!run.outputFolder.empty() && run.outputFolder.back() != '/') run.outputFolder += '/';
  // Only the text watermark needs a font, so a picture watermark renders even when the font name
  // resolves to nothing.
  if (run.settings.doWatermark == 1) {
    run.watermarkFont = LoadWatermarkFont(run.settings);
    if (!run.watermarkFont) {
      rendered.problem = "the watermark font " + run.settings.font + " could not be loaded";
      return rendered;
    }
  }
  FileContext file;
  file.inputPath = request.inputPath;
  file.randomNumber = request.randomNumber;
  file.fileCounter = request.fileCounter;

  InputHandle input = OpenInput(request.inputPath);
  // RenderOpenPage relies on at least one page, or its last index would be -1. Its early returns
  // all come back here, so the input is closed after a failure too.
  if (input.pageCount <= 0) {
    rendered.problem = Reason(input.problem, "the file could not be read as a TIFF image");
  } else {
    RenderOpenPage(run, file, input, request, rendered);
  }
  CloseInput(input);
  return rendered;
}

}  // namespace quarlin::engine
