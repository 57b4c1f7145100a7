#include "engine/worker.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "engine/bitmap.h"
#include "engine/decode/identify.h"
#include "engine/decode/loading.h"
#include "engine/decode/page_colour.h"
#include "engine/decode/page_messages.h"
#include "engine/dispatch.h"
#include "engine/file_outcome.h"
#include "engine/job.h"
#include "engine/output/expected_outputs.h"
#include "engine/output/naming.h"
#include "engine/output/page_save.h"
#include "engine/output/writer_grey.h"
#include "engine/overlay/overlays.h"
#include "engine/page_budget.h"
#include "engine/page_context.h"
#include "engine/streamed_page.h"
#include "engine/transform/bit_depth.h"
#include "engine/transform/transforms.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/machine.h"
#include "settings/settings.h"
#include "util/text_util.h"

namespace quarlin::engine {

namespace {

using settings::g_settings;
using Clock = std::chrono::steady_clock;

bool DebugRun() { return g_job.commandLine && g_job.debug; }

void DebugLine(const std::string& text) {
  if (DebugRun()) platform::WriteLine(text);
}

std::int64_t MillisecondsSince(Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// What was left out of the page without failing it (a profile, a metadata block).
void ReportPageNotes(int frameNumber) {
  for (const std::string& note : CurrentPageReport().notes) {
    DebugLine("[WARNING] Page " + std::to_string(frameNumber) + ": " + note);
  }
}

std::string PageFailureText(const std::string& reason) {
  return reason.empty() ? std::string("the page could not be converted") : reason;
}

// Files the page's outcome. A console run names every failed page and its reason, debug mode
// or not: without it a file with one bad page ends in "Conversion stopped" and nothing to go on.
void PageFailed(FileOutcome& file, PageOutcome page, const std::string& reason) {
  page.outcome = Outcome::kFailed;
  page.reason = PageFailureText(reason);
  if (g_job.commandLine) {
    platform::WriteErrorLine("[ERROR] Page " + std::to_string(page.page.value_or(0)) + ": " +
                             page.reason);
  }
  file.pages.push_back(std::move(page));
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

// The file written for a page that was saved.
void PageWritten(FileOutcome& file, PageOutcome outcome, const std::string& path) {
  outcome.outcome = Outcome::kConverted;
  const std::int64_t size = platform::FileSize(path);
  outcome.bytes = size > 0 ? static_cast<std::uint64_t>(size) : 0;
  file.pages.push_back(std::move(outcome));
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
  // Pages converted to sRGB change their pixels: they take the whole-page path.
  if (g_settings.iccHandling == kIccSrgb && !input.layout.iccProfile.empty()) return false;
  const int depth = StreamedBitDepth(input.layout);
  return output.automaticDepth ? AutoBitDepth(output.formatName, depth) == depth
                               : output.bitDepth == depth;
}

// The page `input` is positioned on, decoded and written at once, filing its outcome.
void StreamToFile(const InputHandle& input, int pageCount, PageContext& page, PageOutcome outcome,
                  FileOutcome& file) {
  page.sourceBitDepth = StreamedBitDepth(input.layout);
  page.width = static_cast<int>(input.layout.width);
  page.height = static_cast<int>(input.layout.height);
  page.outputBitDepth = page.sourceBitDepth;
  page.outputPath = OutputPath(page);
  if (NeedsFrameSuffix(pageCount))
    page.outputPath = WithFrameSuffix(page.outputPath, page.frameNumber);
  outcome.output = page.outputPath;
  outcome.width = page.width;
  outcome.height = page.height;
  std::string problem;
  NoteUnusableProfile(input.layout);
  const bool saved = StreamPage(input.tiff.get(), input.layout, SaveRequestFor(page), problem);
  ReportPageNotes(page.frameNumber);
  if (!saved) {
    PageFailed(file, std::move(outcome),
               CurrentPageReport().failed ? CurrentPageReport().reason : problem);
    return;
  }
  PageWritten(file, std::move(outcome), page.outputPath);
}

// Runs one page from its decoded copy to the save, filing its outcome.
void ConvertPage(Bitmap picture, const InputHandle& input, int pageCount, PageContext& page,
                 PageOutcome outcome, FileOutcome& file) {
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
  // Colour laid on a grey page must survive the automatic depth; the layers are only looked
  // at when it could make a difference.
  page.overlayColour = false;
  bool* laidColour = OverlayColourMatters(page) ? &page.overlayColour : nullptr;
  picture = DrawFrameBorders(std::move(picture), width, height, laidColour);
  page.width = width;
  page.height = height;
  picture = DrawWatermark(std::move(picture), width, height, page, laidColour);
  picture = ConvertBitDepth(std::move(picture), page);

  page.outputPath = OutputPath(page);
  if (NeedsFrameSuffix(pageCount))
    page.outputPath = WithFrameSuffix(page.outputPath, page.frameNumber);
  AttachOutputProfile(picture.get(), input.layout, input.colour, g_settings.iccHandling);
  if (g_job.output.formatCode == FIF_JPEG) ReverseMinIsWhiteForJpeg(picture.get());

  const SaveRequest request = SaveRequestFor(page);
  outcome.output = page.outputPath;
  if (picture) {
    outcome.width = static_cast<int>(FreeImage_GetWidth(picture.get()));
    outcome.height = static_cast<int>(FreeImage_GetHeight(picture.get()));
  }
  std::string problem;
  if (!SavePage(picture.get(), request, problem)) {
    PageFailed(file, std::move(outcome), problem);
    return;
  }
  PageWritten(file, std::move(outcome), page.outputPath);
}

// Adds the fraction of the file now done to the run's progress.
void PageDone(double share) {
  std::lock_guard guard(g_runStatus.lock);
  g_runStatus.filesProgress += share;
  g_runStatus.pagesDone += 1;
}

// The run's page budget while ConversionWorker runs; none when ConvertFile is called alone.
// Set before the run's threads start and cleared after they end.
PageBudget* g_budget = nullptr;

// What a page takes while it is converted (its working set); a page written while it is
// decoded holds a few rows only.
std::uint64_t PageBytes(InputHandle& input, int index, bool streamed) {
  constexpr std::uint64_t kStreamedBytes = std::uint64_t{16} << 20;
  if (streamed) return kStreamedBytes;
  if (!SelectPage(input, index)) return 0;
  PageLayout layout;
  ReadPageLayout(input.tiff.get(), layout);
  return PageMemoryNeeded(input.tiff.get(), layout);
}

// Converts page `q` of the open input, filing exactly one outcome for it.
void ConvertPageAt(InputHandle& input, int pageCount, int q, PageContext& page, FileOutcome& file) {
  page.frameNumber = q + 1;
  PageOutcome outcome;
  outcome.page = page.frameNumber;
  const Clock::time_point start = Clock::now();
  const bool streamed = StreamsToFile(input, q);
  const PageMemory memory(g_budget, g_budget ? PageBytes(input, q, streamed) : 0);
  if (streamed) {
    StreamToFile(input, pageCount, page, std::move(outcome), file);
    file.pages.back().ms = MillisecondsSince(start);
    return;
  }
  Bitmap picture = TakePage(input, q);
  if (!picture) {
    // A page that cannot be read is a page lost, not an empty one.
    ReportPageNotes(page.frameNumber);
    PageFailed(file, std::move(outcome), CurrentPageReport().reason);
    return;
  }
  page.sourceBitDepth = static_cast<int>(FreeImage_GetBPP(picture.get()));
  if (FreeImage_GetWidth(picture.get()) == 0 || FreeImage_GetHeight(picture.get()) == 0) {
    outcome.outcome = Outcome::kSkipped;
    outcome.reason = "the page is empty";
    file.pages.push_back(std::move(outcome));
    return;
  }
  picture = FixOldJpegPage(std::move(picture), input);
  picture =
      ConvertPageToSrgb(std::move(picture), input.layout, input.colour, g_settings.iccHandling);
  if (CurrentPageReport().failed) {
    // Decoding said the pixels are damaged: writing them would pass off lost data as a page.
    ReportPageNotes(page.frameNumber);
    PageFailed(file, std::move(outcome), CurrentPageReport().reason);
    return;
  }
  ConvertPage(std::move(picture), input, pageCount, page, std::move(outcome), file);
  ReportPageNotes(page.frameNumber);
  file.pages.back().ms = MillisecondsSince(start);
}

// A text watermark's "%bpp%" shows the depth of the page before: then the pages of a file
// depend on each other and go one after the other.
bool PagesDependOnEachOther() {
  return g_settings.doWatermark == 1 &&
         settings::FindIgnoreCase(g_settings.text, "%bpp%") != std::string::npos;
}

// One page converted beside others, with what it leaves for the file in page order.
struct PageResult {
  FileOutcome pages;
  std::vector<platform::LineCapture::Line> lines;
  std::string outputPath;  // the page context's output path after the page
};

// The pages of one file on several threads: this one and helpers with their own InputHandle,
// taken while the run has free slots. The results come back in page order.
class PagesSideBySide {
 public:
  PagesSideBySide(const PageContext& base, int pageCount, PageSpan span, double share)
      : share_(share),
        base_(base),
        pageCount_(pageCount),
        span_(span),
        results_(static_cast<std::size_t>(span.last - span.first + 1)),
        next_(span.first) {}
  PagesSideBySide(const PagesSideBySide&) = delete;
  PagesSideBySide& operator=(const PagesSideBySide&) = delete;
  ~PagesSideBySide() { JoinHelpers(); }

  // Converts the pages on `input` while borrowing free slots for helpers.
  void Run(InputHandle& input) {
    for (;;) {
      AddHelpers();
      if (!ConvertNext(input)) break;
    }
    JoinHelpers();
  }

  // Appends the pages' lines (to the caller's capture) and outcomes in page order; returns
  // the output path the last page left.
  std::string Merge(FileOutcome& file, std::string outputPath) {
    int q = span_.first;
    for (PageResult& result : results_) {
      if (result.pages.pages.empty()) {
        result.pages.pages.push_back(
            PageOutcome{q + 1, {}, Outcome::kFailed, "the run was stopped before this page"});
      }
      ++q;
      platform::WriteLines(result.lines);
      for (PageOutcome& outcome : result.pages.pages) file.pages.push_back(std::move(outcome));
      if (!result.outputPath.empty()) outputPath = result.outputPath;
    }
    return outputPath;
  }

 private:
  bool ConvertNext(InputHandle& input) {
    // A stop lets the pages in flight finish and takes no more.
    if (!g_runStatus.running) return false;
    const int q = next_++;
    if (q > span_.last) return false;
    PageResult& result = results_[static_cast<std::size_t>(q - span_.first)];
    PageContext page = base_;
    {
      platform::LineCapture capture;
      ConvertPageAt(input, pageCount_, q, page, result.pages);
      result.lines = capture.Take();
    }
    result.outputPath = page.outputPath;
    PageDone(share_);
    return true;
  }

  void AddHelpers() {
    // No more helpers than pages left beside the one this thread takes next.
    const auto left = [this] { return span_.last - next_.load(); };
    while (g_budget != nullptr && static_cast<int>(helpers_.size()) < left() &&
           g_budget->TryTakeSlot()) {
      try {
        helpers_.emplace_back([this] {
          InputHandle input = OpenInput(base_.inputPath);
          while (input.pageCount == pageCount_ && ConvertNext(input)) {
          }
          CloseInput(input);
          g_budget->ReturnSlot();
        });
      } catch (const std::system_error&) {
        g_budget->ReturnSlot();
        return;
      }
    }
  }

  void JoinHelpers() {
    for (std::thread& helper : helpers_) helper.join();
    helpers_.clear();
  }

  const double share_;  // of the file, for the run's progress
  const PageContext base_;
  const int pageCount_;
  const PageSpan span_;
  std::vector<PageResult> results_;
  std::atomic<int> next_;
  std::vector<std::thread> helpers_;
};

// Converts the file, filing an outcome for each selected page.
void ConvertFilePages(PageContext& page, FileOutcome& file) {
  InputHandle input = OpenInput(page.inputPath);
  const int pageCount = input.pageCount;
  if (pageCount <= 0) {
    CloseInput(input);
    file.reason = input.problem.empty() ? std::string("the file could not be read as a TIFF image")
                                        : input.problem;
    file.pages.push_back(PageOutcome{std::nullopt, {}, Outcome::kFailed, file.reason});
    return;
  }
  const PageSpan span = PageRange(pageCount);
  const double share = 1.0 / static_cast<double>(span.last - span.first + 1);
  if (g_budget != nullptr && span.last > span.first && !PagesDependOnEachOther()) {
    PagesSideBySide pages(page, pageCount, span, share);
    pages.Run(input);
    CloseInput(input);
    page.outputPath = pages.Merge(file, page.outputPath);
    return;
  }
  for (int q = span.first; q <= span.last; ++q, PageDone(share)) {
    ConvertPageAt(input, pageCount, q, page, file);
  }
  CloseInput(input);
}

// A file counts as converted when a page reached the save and every page that did was
// written; empty pages do not count against it.
void SettleFile(FileOutcome& file) {
  bool written = false;
  for (const PageOutcome& page : file.pages) {
    if (page.outcome == Outcome::kConverted) written = true;
    if (page.outcome == Outcome::kFailed && file.reason.empty()) {
      file.reason = "page " + std::to_string(page.page.value_or(0)) + ": " + page.reason;
    }
  }
  const bool failed = !file.reason.empty();
  if (!written && !failed) file.reason = "no page could be converted";
  file.outcome = written && !failed ? Outcome::kConverted : Outcome::kFailed;
}

// An input whose outputs are all there already is skipped, each page with its output.
bool SkipWhenDone(const PageContext& page, FileOutcome& file) {
  if (!g_job.skipExisting) return false;
  const auto outputs = ExpectedOutputs(page);
  if (!outputs) return false;
  for (const std::string& output : *outputs) {
    if (platform::FileSize(output) < 1) return false;
  }
  for (const std::string& output : *outputs) {
    PageOutcome skipped;
    skipped.output = output;
    skipped.outcome = Outcome::kSkipped;
    skipped.reason = "the output exists";
    const std::int64_t size = platform::FileSize(output);
    skipped.bytes = static_cast<std::uint64_t>(size);
    file.pages.push_back(std::move(skipped));
  }
  file.outcome = Outcome::kSkipped;
  file.reason = "every output exists";
  return true;
}

// The random number and the file counter change from one file to the next: when the names or
// the watermark use them, files are converted one after the other in input order.
bool UsesFileSequence() {
  const auto uses = [](const std::string& text) {
    return settings::FindIgnoreCase(text, "%n%") != std::string::npos ||
           settings::FindIgnoreCase(text, "%rnd%") != std::string::npos;
  };
  return uses(g_settings.filenameMask) || (g_settings.doWatermark == 1 && uses(g_settings.text));
}

// One input of the run, with what its conversion leaves for the in-order report.
struct RunItem {
  PageContext page;
  FileOutcome outcome;
  std::vector<platform::LineCapture::Line> lines;
  std::int64_t ms = 0;
};

// Files that would write the same output names are chained, so the last one in input order
// wins as in a one-at-a-time run.
std::vector<std::size_t> ChainsByOutputName(const std::vector<RunItem>& items) {
  std::vector<std::size_t> chainOf(items.size());
  if (UsesFileSequence()) return chainOf;  // one chain: all in order
  std::map<std::string, std::size_t> first;
  for (std::size_t i = 0; i < items.size(); ++i) {
    chainOf[i] = first.try_emplace(OutputPath(items[i].page), i).first->second;
  }
  return chainOf;
}

// Started and last duration are guarded by the run status lock (files start on several
// threads); converted is counted by the in-order finish step alone.
struct RunCounts {
  std::int32_t started = 0;
  std::int64_t lastDuration = 0;
  std::int32_t converted = 0;
};

void ConvertItem(RunItem& item, RunCounts& counts, bool capture, FileConversion convert) {
  {
    std::lock_guard guard(g_runStatus.lock);
    g_runStatus.processedIndex = ++counts.started;
    g_runStatus.currentMessage = item.page.inputPath;
    g_runStatus.lastDurationMs = counts.lastDuration;
  }
  std::optional<platform::LineCapture> lines;
  if (capture) lines.emplace();
  if (g_budget != nullptr) g_budget->TakeSlot();
  item.outcome.input = item.page.inputPath;
  DebugLine("Processing: " + item.page.inputPath);
  DebugLine("File Format: " + DetectFileType(item.page.inputPath));
  const Clock::time_point start = Clock::now();
  if (!SkipWhenDone(item.page, item.outcome)) {
    convert(item.page, item.outcome);
    if (item.outcome.outcome == Outcome::kConverted) {
      DebugLine("[OK] Saving As: " + item.page.outputPath);
    } else {
      if (DebugRun()) platform::WriteErrorLine("[ERROR] Unable to convert the file!");
    }
  }
  if (g_budget != nullptr) g_budget->ReturnSlot();
  item.ms = MillisecondsSince(start);
  if (lines) item.lines = lines->Take();
}

// Hands a done file on, in input order.
void FinishItem(RunItem& item, RunCounts& counts) {
  platform::WriteLines(item.lines);
  item.lines.clear();
  const Outcome outcome = item.outcome.outcome;
  if (outcome == Outcome::kConverted) {
    ++counts.converted;
    g_job.randomNumber = DrawRandomNumber();
    g_job.fileCounter += 1;
  }
  {
    std::lock_guard guard(g_runStatus.lock);
    counts.lastDuration =
        outcome != Outcome::kConverted ? 0 : std::max<std::int64_t>(item.ms, 1000);
    g_runStatus.doneCount += 1;
    if (outcome == Outcome::kSkipped) {
      g_runStatus.skippedCount += 1;
      g_runStatus.filesProgress += 1.0;
    }
    if (outcome == Outcome::kFailed) g_runStatus.failedCount += 1;
  }
  if (g_job.fileDone) g_job.fileDone(item.outcome);
  item.outcome.pages.clear();
}

}  // namespace

std::string_view OutcomeName(Outcome outcome) {
  switch (outcome) {
    case Outcome::kConverted: return "converted";
    case Outcome::kSkipped: return "skipped";
    case Outcome::kFailed: break;
  }
  return "failed";
}

bool ConvertFile(PageContext& page) {
  FileOutcome file;
  ConvertFilePages(page, file);
  SettleFile(file);
  return file.outcome == Outcome::kConverted;
}

void ConvertFileInProcess(PageContext& page, FileOutcome& file) {
  ConvertFilePages(page, file);
  SettleFile(file);
  if (file.outcome != Outcome::kConverted) return;
  // Every page written takes the chosen time, not only the last one.
  for (const PageOutcome& written : file.pages) {
    if (written.outcome == Outcome::kConverted) ApplyFileTimestamp(written.output, page.inputPath);
  }
}

namespace {

// The run's page budget for as long as the object lives: pages of one file side by side only
// when several may run at once; the memory bound keeps a margin for the rest of the process.
class RunBudget {
 public:
  explicit RunBudget(int jobs) {
    if (jobs <= 1) return;
    constexpr std::uint64_t kMargin = std::uint64_t{64} << 20;
    const std::uint64_t available = platform::AvailableMemoryBytes();
    budget_.emplace(jobs, available > 2 * kMargin ? available - kMargin : available);
    g_budget = &*budget_;
  }
  ~RunBudget() { g_budget = nullptr; }
  RunBudget(const RunBudget&) = delete;
  RunBudget& operator=(const RunBudget&) = delete;

 private:
  std::optional<PageBudget> budget_;
};

}  // namespace

void ConvertFileSideBySide(PageContext& page, FileOutcome& file, int jobs) {
  const RunBudget budget(jobs);
  ConvertFileInProcess(page, file);
}

int ConversionWorker() { return ConversionWorkerWith(ConvertFileInProcess); }

int ConversionWorkerWith(FileConversion convert) {
  InstallLibraryMessageHandlers();
  g_loadLimits.maxDecodedPageBytes =
      static_cast<std::uint64_t>(std::max(1, settings::g_settings.maxPageMemory)) << 20;
  std::vector<RunItem> items;
  items.reserve(g_job.inputs.size());
  for (const auto& [path, entry] : g_job.inputs) {
    RunItem item;
    item.page.inputPath = path;
    item.page.relativeSubfolder = entry.relativeSubfolder;
    items.push_back(std::move(item));
  }
  DispatchPlan plan;
  plan.count = items.size();
  plan.threads = std::max(1, g_job.parallelJobs);
  plan.chainOf = ChainsByOutputName(items);
  const bool capture = plan.threads > 1;
  const RunBudget budget(plan.threads);
  RunCounts counts;
  Dispatch(
      plan, [&](std::size_t i) { ConvertItem(items[i], counts, capture, convert); },
      [&](std::size_t i) { FinishItem(items[i], counts); },
      [] { return g_runStatus.running.load(); });
  {
    std::lock_guard guard(g_runStatus.lock);
    g_runStatus.convertedCount = counts.converted;
  }
  return 0;
}

}  // namespace quarlin::engine
