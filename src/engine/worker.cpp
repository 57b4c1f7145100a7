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
#include "settings/settings.h"
#include "util/text_util.h"

namespace quarlin::engine {

namespace {

using settings::g_settings;

bool DebugRun() { return g_job.commandLine && g_job.debug; }

void DebugLine(const std::string& text) {
  if (DebugRun()) platform::WriteLine(text);
}

// A console run names every failed page and its reason, debug mode or not: without it a file
// with one bad page ends in "Conversion stopped" and nothing to go on.
void ReportPageFailure(int frameNumber, const std::string& reason) {
  if (!g_job.commandLine) return;
  platform::WriteErrorLine(
      "[ERROR] Page " + std::to_string(frameNumber) + ": " +
      (reason.empty() ? std::string("the page could not be converted") : reason));
}

// Every page of the file as it is stored, numbered in the output names when all of several
// pages are written and the mask does not number them itself.
bool NeedsFrameSuffix(int pageCount) {
  return g_settings.tiffFrameLoading == 0 && pageCount >= 2 &&
         settings::FindIgnoreCase(g_settings.filenameMask, "%frame%") == std::string::npos;
}

SaveRequest SaveRequestFor(const PageContext& page) {
  SaveRequest request;
  request.target = page.outputPath;
  request.inputPath = page.inputPath;
  if (g_settings.keepSubfolders != 0 && !page.relativeSubfolder.empty()) {
    request.createBelow = g_job.outputFolder;
  }
  request.formatCode = g_job.output.formatCode;
  request.flags = g_job.output.saveFlags;
  return request;
}

// Whether page `index` goes from the decoder to the file row by row: its pixels pass every
// step unchanged and its layout is one the row decoder reads.
bool StreamsToFile(InputHandle& input, int index) {
  const OutputValues& output = g_job.output;
  if (!PipelineKeepsPixels(g_settings, output.formatCode,
                           output.automaticDepth ? 0 : output.bitDepth)) {
    return false;
  }
  BeginPageReport();
  if (index < 0 || index >= input.pageCount || !SelectPage(input, index)) return false;
  ReadPageLayout(input.tiff.get(), input.layout);
  if (!StreamableLayout(input.tiff.get(), input.layout)) return false;
  const int depth = StreamedBitDepth(input.layout);
  return output.automaticDepth ? AutoBitDepth(output.formatName, depth) == depth
                               : output.bitDepth == depth;
}

// The page `input` is positioned on, decoded and written at once. False when it was not
// written.
bool StreamToFile(const InputHandle& input, int pageCount, PageContext& page,
                  std::vector<std::string>& written) {
  page.sourceBitDepth = StreamedBitDepth(input.layout);
  page.width = static_cast<int>(input.layout.width);
  page.height = static_cast<int>(input.layout.height);
  page.outputBitDepth = page.sourceBitDepth;
  page.outputPath = OutputPath(page);
  if (NeedsFrameSuffix(pageCount))
    page.outputPath = WithFrameSuffix(page.outputPath, page.frameNumber);
  std::string problem;
  if (!StreamPage(input.tiff.get(), input.layout, SaveRequestFor(page), problem)) {
    ReportPageFailure(page.frameNumber,
                      CurrentPageReport().failed ? CurrentPageReport().reason : problem);
    return false;
  }
  written.push_back(page.outputPath);
  return true;
}

// Runs one page from its decoded copy to the save. False when the page was not written.
bool ConvertPage(Bitmap picture, const InputHandle& input, int pageCount, PageContext& page,
                 std::vector<std::string>& written) {
  picture = RotatePage(std::move(picture));
  int width = picture ? static_cast<int>(FreeImage_GetWidth(picture.get())) : 0;
  int height = picture ? static_cast<int>(FreeImage_GetHeight(picture.get())) : 0;
  picture = ResizePage(std::move(picture), width, height);
  if (picture) {
    width = static_cast<int>(FreeImage_GetWidth(picture.get()));
    height = static_cast<int>(FreeImage_GetHeight(picture.get()));
  }
  picture = NormalizePage(std::move(picture));
  picture = FlipPage(std::move(picture));
  picture = AdjustPageColours(std::move(picture));
  picture = GreyscalePage(std::move(picture));
  picture = ThresholdPage(std::move(picture));
  picture = DitherPage(std::move(picture));
  picture = DrawFrameBorders(std::move(picture), width, height);
  page.width = width;
  page.height = height;
  picture = DrawWatermark(std::move(picture), width, height, page);
  picture = ConvertBitDepth(std::move(picture), page);

  page.outputPath = OutputPath(page);
  if (NeedsFrameSuffix(pageCount))
    page.outputPath = WithFrameSuffix(page.outputPath, page.frameNumber);
  AttachSourceProfile(picture.get(), input.layout);
  if (g_job.output.formatCode == FIF_JPEG) ReverseMinIsWhiteForJpeg(picture.get());

  const SaveRequest request = SaveRequestFor(page);
  std::string problem;
  if (!SavePage(picture.get(), request, problem)) {
    ReportPageFailure(page.frameNumber, problem);
    return false;
  }
  written.push_back(page.outputPath);
  return true;
}

// ConvertFile, also naming every file it wrote.
bool ConvertFileWriting(PageContext& page, std::vector<std::string>& written) {
  InputHandle input = OpenInput(page.inputPath);
  const int pageCount = input.pageCount;
  if (pageCount <= 0) {
    CloseInput(input);
    return false;
  }
  const PageSpan span = PageRange(pageCount);
  int reachedSave = 0;
  int failed = 0;
  for (int q = span.first; q <= span.last; ++q) {
    page.frameNumber = q + 1;
    if (StreamsToFile(input, q)) {
      ++reachedSave;
      if (!StreamToFile(input, pageCount, page, written)) ++failed;
      continue;
    }
    Bitmap picture = TakePage(input, q);
    if (!picture) {
      // A page that cannot be read is a page lost, not an empty one.
      ++failed;
      ReportPageFailure(page.frameNumber, CurrentPageReport().reason);
      continue;
    }
    page.sourceBitDepth = static_cast<int>(FreeImage_GetBPP(picture.get()));
    if (FreeImage_GetWidth(picture.get()) == 0 || FreeImage_GetHeight(picture.get()) == 0) {
      continue;
    }
    picture = FixOldJpegPage(std::move(picture), input);
    if (CurrentPageReport().failed) {
      // Decoding said the pixels are damaged: writing them would pass off lost data as a page.
      ++failed;
      ReportPageFailure(page.frameNumber, CurrentPageReport().reason);
      continue;
    }
    ++reachedSave;
    if (!ConvertPage(std::move(picture), input, pageCount, page, written)) ++failed;
  }
  CloseInput(input);
  return reachedSave > 0 && failed == 0;
}

}  // namespace

bool ConvertFile(PageContext& page) {
  std::vector<std::string> written;
  return ConvertFileWriting(page, written);
}

int ConversionWorker() {
  InstallLibraryMessageHandlers();
  std::int32_t started = 0;
  std::int32_t converted = 0;
  std::int64_t lastDuration = 0;
  for (auto entry = g_job.inputs.begin(); entry != g_job.inputs.end() && g_runStatus.running;
       ++entry) {
    PageContext page;
    page.inputPath = entry->first;
    page.relativeSubfolder = entry->second.relativeSubfolder;
    {
      std::lock_guard guard(g_runStatus.lock);
      g_runStatus.processedIndex = ++started;
      g_runStatus.currentMessage = page.inputPath;
      g_runStatus.lastDurationMs = lastDuration;
    }
    DebugLine("Processing: " + page.inputPath);
    DebugLine("File Format: " + DetectFileType(page.inputPath));
    const auto t0 = std::chrono::steady_clock::now();
    std::vector<std::string> written;
    if (!ConvertFileWriting(page, written)) {
      if (DebugRun()) platform::WriteErrorLine("[ERROR] Unable to convert the file!");
      lastDuration = 0;
      continue;
    }
    DebugLine("[OK] Saving As: " + page.outputPath);
    ++converted;
    const auto elapsed =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0)
            .count();
    lastDuration = elapsed >= 1000 ? elapsed : 1000;
    g_job.randomNumber = DrawRandomNumber();
    g_job.fileCounter += 1;
    // Every page written takes the chosen time, not only the last one.
    for (const std::string& path : written) ApplyFileTimestamp(path, page.inputPath);
  }
  {
    std::lock_guard guard(g_runStatus.lock);
    g_runStatus.convertedCount = converted;
  }
  return 0;
}

}  // namespace quarlin::engine
