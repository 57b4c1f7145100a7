#include "engine/worker.h"

#include <chrono>
#include <string>
#include <vector>

#include "engine/bitmap.h"
#include "engine/decode/identify.h"
#include "engine/decode/loading.h"
#include "engine/decode/page_messages.h"
#include "engine/job.h"
#include "engine/output/naming.h"
#include "engine/output/page_save.h"
#include "engine/output/writer_grey.h"
#include "engine/overlay/overlays.h"
#include "engine/page_context.h"
#include "engine/streamed_page.h"
#include "engine/transform/bit_depth.h"
#include "engine/transform/transforms.h"
#include "platform/console.h"
#include "util/text_util.h"

namespace quarlin::engine {

namespace {

void DebugLine(const RunContext& run, const std::string& text) {
  if (run.debug) platform::WriteLine(text);
}

// A console run names every failed page and its reason, debug mode or not: without it a file
// with one bad page ends in "Conversion stopped" and nothing to go on.
void ReportPageFailure(const RunContext& run, int frameNumber, const std::string& reason) {
  if (!run.consoleRun) return;
  platform::WriteErrorLine(
      "[ERROR] Page " + std::to_string(frameNumber) + ": " +
      (reason.empty() ? std::string("the page could not be converted") : reason));
}

// Every page of the file as it is stored, numbered in the output names when all of several
// pages are written and the mask does not number them itself.
bool NeedsFrameSuffix(const settings::Settings& s, int pageCount) {
  return s.tiffFrameLoading == 0 && pageCount >= 2 &&
         settings::FindIgnoreCase(s.filenameMask, "%frame%") == std::string::npos;
}

SaveRequest SaveRequestFor(const PageContext& page) {
  const RunContext& run = page.run;
  SaveRequest request;
  request.target = page.outputPath;
  request.inputPath = page.file.inputPath;
  if (run.settings.keepSubfolders != 0 && !page.file.relativeSubfolder.empty()) {
    request.createBelow = run.outputFolder;
  }
  request.formatCode = run.output.formatCode;
  request.flags = run.output.saveFlags;
  return request;
}

// Whether page `index` goes from the decoder to the file row by row: its pixels pass every
// step unchanged and its layout, read into `layout`, is one the row decoder reads.
bool StreamsToFile(const RunContext& run, InputHandle& input, int index, PageLayout& layout) {
  const OutputValues& output = run.output;
  if (!PipelineKeepsPixels(run.settings, output.formatCode,
                           output.automaticDepth ? 0 : output.bitDepth)) {
    return false;
  }
  BeginPageReport();
  if (index < 0 || index >= input.pageCount || !SelectPage(input, index)) return false;
  ReadPageLayout(input.tiff.get(), layout);
  if (!StreamableLayout(input.tiff.get(), layout)) return false;
  const int depth = StreamedBitDepth(layout);
  return output.automaticDepth ? AutoBitDepth(output.formatName, depth) == depth
                               : output.bitDepth == depth;
}

// The page `input` is positioned on, decoded and written at once. False when it was not
// written.
bool StreamToFile(const InputHandle& input, const PageLayout& layout, PageContext& page) {
  page.sourceBitDepth = StreamedBitDepth(layout);
  page.width = static_cast<int>(layout.width);
  page.height = static_cast<int>(layout.height);
  page.outputBitDepth = page.sourceBitDepth;
  page.outputPath = OutputPath(page);
  if (NeedsFrameSuffix(page.run.settings, input.pageCount)) {
    page.outputPath = WithFrameSuffix(page.outputPath, page.frameNumber);
  }
  std::string problem;
  if (!StreamPage(input.tiff.get(), layout, SaveRequestFor(page), problem)) {
    ReportPageFailure(page.run, page.frameNumber,
                      CurrentPageReport().failed ? CurrentPageReport().reason : problem);
    return false;
  }
  return true;
}

// Runs one page from its decoded copy to the save. False when the page was not written.
bool RunSteps(TakenPage taken, int pageCount, PageContext& page) {
  const RunContext& run = page.run;
  Bitmap picture = RotatePage(std::move(taken.picture), run);
  int width = picture ? static_cast<int>(FreeImage_GetWidth(picture.get())) : 0;
  int height = picture ? static_cast<int>(FreeImage_GetHeight(picture.get())) : 0;
  picture = ResizePage(std::move(picture), width, height, run);
  if (picture) {
    width = static_cast<int>(FreeImage_GetWidth(picture.get()));
    height = static_cast<int>(FreeImage_GetHeight(picture.get()));
  }
  picture = NormalizePage(std::move(picture));
  picture = FlipPage(std::move(picture), run);
  picture = AdjustPageColours(std::move(picture), run);
  picture = GreyscalePage(std::move(picture), run);
  picture = ThresholdPage(std::move(picture), run);
  picture = DitherPage(std::move(picture), run);
  picture = DrawFrameBorders(std::move(picture), run);
  page.width = width;
  page.height = height;
  picture = DrawWatermark(std::move(picture), page);
  picture = ConvertBitDepth(std::move(picture), page);

  page.outputPath = OutputPath(page);
  if (NeedsFrameSuffix(run.settings, pageCount)) {
    page.outputPath = WithFrameSuffix(page.outputPath, page.frameNumber);
  }
  AttachSourceProfile(picture.get(), taken.layout);
  if (run.output.formatCode == FIF_JPEG) ReverseMinIsWhiteForJpeg(picture.get());

  const SaveRequest request = SaveRequestFor(page);
  std::string problem;
  if (!SavePage(picture.get(), request, problem)) {
    ReportPageFailure(run, page.frameNumber, problem);
    return false;
  }
  return true;
}

}  // namespace

PageOutcome ConvertPageOf(const RunContext& run, const FileContext& file, InputHandle& input,
                          int index, int previousOutputBitDepth) {
  PageContext page(run, file, index + 1, previousOutputBitDepth);
  PageOutcome outcome;
  outcome.outputBitDepth = previousOutputBitDepth;
  if (PageLayout layout; StreamsToFile(run, input, index, layout)) {
    outcome.reachedSave = true;
    outcome.written = StreamToFile(input, layout, page);
    outcome.outputBitDepth = page.outputBitDepth;
    outcome.outputPath = page.outputPath;
    return outcome;
  }
  TakenPage taken = TakePage(input, index, run);
  if (!taken.picture) {
    // A page that cannot be read is a page lost, not an empty one.
    ReportPageFailure(run, page.frameNumber, CurrentPageReport().reason);
    return outcome;
  }
  page.sourceBitDepth = static_cast<int>(FreeImage_GetBPP(taken.picture.get()));
  if (FreeImage_GetWidth(taken.picture.get()) == 0 ||
      FreeImage_GetHeight(taken.picture.get()) == 0) {
    outcome.empty = true;
    return outcome;
  }
  taken.picture = FixOldJpegPage(std::move(taken.picture), input, taken.layout, run.limits);
  if (CurrentPageReport().failed) {
    // Decoding said the pixels are damaged: writing them would pass off lost data as a page.
    ReportPageFailure(run, page.frameNumber, CurrentPageReport().reason);
    return outcome;
  }
  outcome.reachedSave = true;
  outcome.written = RunSteps(std::move(taken), input.pageCount, page);
  outcome.outputBitDepth = page.outputBitDepth;
  outcome.outputPath = page.outputPath;
  return outcome;
}

FileOutcome ConvertFile(const RunContext& run, const FileContext& file) {
  FileOutcome outcome;
  InputHandle input = OpenInput(file.inputPath);
  const int pageCount = input.pageCount;
  if (pageCount <= 0) {
    CloseInput(input);
    return outcome;
  }
  const PageSpan span = PageRange(pageCount, run.settings);
  int reachedSave = 0;
  int failed = 0;
  int previousDepth = 0;
  for (int q = span.first; q <= span.last; ++q) {
    const PageOutcome page = ConvertPageOf(run, file, input, q, previousDepth);
    previousDepth = page.outputBitDepth;
    if (page.reachedSave) ++reachedSave;
    if (page.written) {
      outcome.written.push_back(page.outputPath);
    } else if (!page.empty) {
      ++failed;
    }
  }
  CloseInput(input);
  outcome.converted = reachedSave > 0 && failed == 0;
  return outcome;
}

int ConversionWorker(const RunContext& run) {
  InstallLibraryMessageHandlers();
  std::int32_t started = 0;
  std::int32_t converted = 0;
  std::int64_t lastDuration = 0;
  for (auto entry = g_job.inputs.begin(); entry != g_job.inputs.end() && g_runStatus.running;
       ++entry) {
    FileContext file;
    file.inputPath = entry->first;
    file.relativeSubfolder = entry->second.relativeSubfolder;
    file.fileCounter = g_job.fileCounter;
    file.randomNumber = g_job.randomNumber;
    {
      std::lock_guard guard(g_runStatus.lock);
      g_runStatus.processedIndex = ++started;
      g_runStatus.currentMessage = file.inputPath;
      g_runStatus.lastDurationMs = lastDuration;
    }
    DebugLine(run, "Processing: " + file.inputPath);
    DebugLine(run, "File Format: " + DetectFileType(file.inputPath));
    const auto t0 = std::chrono::steady_clock::now();
    const FileOutcome outcome = ConvertFile(run, file);
    if (!outcome.converted) {
      if (run.debug) platform::WriteErrorLine("[ERROR] Unable to convert the file!");
      lastDuration = 0;
      continue;
    }
    DebugLine(run, "[OK] Saving As: " + outcome.written.back());
    ++converted;
    const auto elapsed =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0)
            .count();
    lastDuration = elapsed >= 1000 ? elapsed : 1000;
    g_job.randomNumber = DrawRandomNumber();
    g_job.fileCounter += 1;
    // Every page written takes the chosen time, not only the last one.
    for (const std::string& path : outcome.written) {
      ApplyFileTimestamp(path, file.inputPath, run.settings);
    }
  }
  {
    std::lock_guard guard(g_runStatus.lock);
    g_runStatus.convertedCount = converted;
  }
  return 0;
}

}  // namespace quarlin::engine
