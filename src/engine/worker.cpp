#include "engine/worker.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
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
#include "engine/output/metadata_blocks.h"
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
#include "util/text_util.h"

namespace quarlin::engine {

namespace {

using Clock = std::chrono::steady_clock;

void DebugLine(const RunContext& run, const std::string& text) {
  if (run.debug) platform::WriteLine(text);
}

std::int64_t MillisecondsSince(Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

std::string PageFailureText(const std::string& reason) {
  return reason.empty() ? std::string("the page could not be converted") : reason;
}

// The page's outcome as failed. A console run names every failed page and its reason, debug
// mode or not: without it a file with one bad page ends in "Conversion stopped" and nothing
// to go on.
PageOutcome PageFailed(const RunContext& run, PageOutcome page, const std::string& reason) {
  page.outcome = Outcome::kFailed;
  page.reason = PageFailureText(reason);
  if (run.consoleRun) {
    platform::WriteErrorLine("[ERROR] Page " + std::to_string(page.page.value_or(0)) + ": " +
                             page.reason);
  }
  return page;
}

// What was left out of the page without failing it (a profile, a metadata block).
void ReportPageNotes(const RunContext& run, int frameNumber) {
  for (const std::string& note : CurrentPageReport().notes) {
    DebugLine(run, "[WARNING] Page " + std::to_string(frameNumber) + ": " + note);
  }
}

// The page's outcome as written to `path`.
PageOutcome PageWritten(PageOutcome outcome, const std::string& path) {
  outcome.outcome = Outcome::kConverted;
  const std::int64_t size = platform::FileSize(path);
  outcome.bytes = size > 0 ? static_cast<std::uint64_t>(size) : 0;
  return outcome;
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

// How a page goes from the decoder to the file row by row.
struct StreamPlan {
  PageLayout layout;
  RowKind kind = RowKind::kAsStored;
  int sourceBitDepth = 0;  // of the picture the whole-page decoder would make
  int bitDepth = 0;        // written
};

// Whether page `index` goes from the decoder to the file row by row: its pixels pass every
// step unchanged but for the stretch of deep grey and the depth step, and its layout, read
// into the plan, is one the row decoder reads.
bool StreamsToFile(const RunContext& run, InputHandle& input, int index, StreamPlan& plan) {
  const OutputValues& output = run.output;
  if (!PipelineKeepsPixels(run.settings, output.formatCode,
                           output.automaticDepth ? 0 : output.bitDepth)) {
    return false;
  }
  BeginPageReport();
  if (index < 0 || index >= input.pageCount || !SelectPage(input, index)) return false;
  PageLayout& layout = plan.layout;
  ReadPageLayout(input.tiff.get(), layout);
  if (!StreamableLayout(input.tiff.get(), layout, plan.kind)) return false;
  // A GPS directory is read on the whole-page path, which finds its way back to the page.
  std::uint64_t gps = 0;
  if (TIFFGetField(input.tiff.get(), TIFFTAG_GPSIFD, &gps) == 1) return false;
  // Deep grey is held whole, within the limit for whole pages, and converted to sRGB whole.
  if (HeldPageBytes(plan.kind, layout) > run.limits.maxDecodedPageBytes) return false;
  if (plan.kind == RowKind::kDeepGrey && run.settings.iccHandling == kIccSrgb &&
      !layout.iccProfile.empty()) {
    return false;
  }
  plan.sourceBitDepth = DecodedDepth(plan.kind, layout);
  plan.bitDepth = output.automaticDepth ? AutoBitDepth(output.formatName, plan.sourceBitDepth)
                                        : output.bitDepth;
  return WritableDepth(plan.kind, layout, plan.bitDepth);
}

// The page `input` is positioned on, decoded and written at once.
PageOutcome StreamToFile(const InputHandle& input, const StreamPlan& plan, PageContext& page,
                         PageOutcome outcome) {
  const PageLayout& layout = plan.layout;
  page.sourceBitDepth = plan.sourceBitDepth;
  page.width = static_cast<int>(layout.width);
  page.height = static_cast<int>(layout.height);
  page.outputBitDepth = plan.bitDepth;
  page.outputPath = OutputPath(page);
  if (NeedsFrameSuffix(page.run.settings, input.pageCount)) {
    page.outputPath = WithFrameSuffix(page.outputPath, page.frameNumber);
  }
  outcome.output = page.outputPath;
  outcome.width = page.width;
  outcome.height = page.height;
  outcome.outputBitDepth = page.outputBitDepth;
  std::string problem;
  NoteUnusableProfile(layout);
  const bool saved =
      StreamPage(input.tiff.get(), layout, plan.kind, plan.bitDepth, SaveRequestFor(page),
                 page.run.settings.iccHandling, page.run.settings.metadata, problem);
  ReportPageNotes(page.run, page.frameNumber);
  if (!saved) {
    return PageFailed(page.run, std::move(outcome),
                      CurrentPageReport().failed ? CurrentPageReport().reason : problem);
  }
  return PageWritten(std::move(outcome), page.outputPath);
}

}  // namespace

Bitmap FinishPage(TakenPage taken, int pageCount, PageContext& page) {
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
  // Colour laid on a grey page must survive the automatic depth; the layers are only looked
  // at when it could make a difference.
  page.overlayColour = false;
  bool* laidColour = OverlayColourMatters(page) ? &page.overlayColour : nullptr;
  picture = DrawFrameBorders(std::move(picture), run, laidColour);
  page.width = width;
  page.height = height;
  picture = DrawWatermark(std::move(picture), page, laidColour);
  picture = ConvertBitDepth(std::move(picture), page);

  page.outputPath = OutputPath(page);
  if (NeedsFrameSuffix(run.settings, pageCount)) {
    page.outputPath = WithFrameSuffix(page.outputPath, page.frameNumber);
  }
  AttachOutputProfile(picture.get(), taken.layout, taken.colour, run.settings.iccHandling);
  if (picture) {
    AttachMetadata(picture.get(), taken.exif, run.settings.metadata,
                   FreeImage_GetWidth(picture.get()), FreeImage_GetHeight(picture.get()));
  }
  if (run.output.formatCode == FIF_JPEG) ReverseMinIsWhiteForJpeg(picture.get());
  return picture;
}

namespace {

// Runs one page from its decoded copy to the save.
PageOutcome RunSteps(TakenPage taken, int pageCount, PageContext& page, PageOutcome outcome) {
  const RunContext& run = page.run;
  const Bitmap picture = FinishPage(std::move(taken), pageCount, page);
  outcome.output = page.outputPath;
  outcome.outputBitDepth = page.outputBitDepth;
  if (picture) {
    outcome.width = static_cast<int>(FreeImage_GetWidth(picture.get()));
    outcome.height = static_cast<int>(FreeImage_GetHeight(picture.get()));
  }
  std::string problem;
  if (!SavePage(picture.get(), SaveRequestFor(page), problem)) {
    return PageFailed(run, std::move(outcome), problem);
  }
  return PageWritten(std::move(outcome), page.outputPath);
}

// Adds the fraction of the file now done to the run's progress.
void PageDone(double share) {
  std::lock_guard guard(g_runStatus.lock);
  g_runStatus.filesProgress += share;
  g_runStatus.pagesDone += 1;
}

// What a page takes while it is converted (its working set); a page written while it is
// decoded holds a few rows only.
std::uint64_t PageBytes(const RunContext& run, InputHandle& input, int index) {
  constexpr std::uint64_t kStreamedBytes = std::uint64_t{16} << 20;
  if (StreamPlan plan; StreamsToFile(run, input, index, plan)) {
    return kStreamedBytes + HeldPageBytes(plan.kind, plan.layout);
  }
  PageLayout layout;
  if (index < 0 || index >= input.pageCount || !SelectPage(input, index)) return 0;
  ReadPageLayout(input.tiff.get(), layout);
  return PageMemoryNeeded(input.tiff.get(), layout, run);
}

// ConvertPageOf within the run's page budget, when there is one.
PageOutcome ConvertPageWithin(PageBudget* budget, const RunContext& run, const FileContext& file,
                              InputHandle& input, int index, int previousOutputBitDepth) {
  const PageMemory memory(budget, budget != nullptr ? PageBytes(run, input, index) : 0);
  return ConvertPageOf(run, file, input, index, previousOutputBitDepth);
}

// A text watermark's "%bpp%" shows the depth of the page before: then the pages of a file
// depend on each other and go one after the other.
bool PagesDependOnEachOther(const settings::Settings& s) {
  return s.doWatermark == 1 && util::FindIgnoreCase(s.text, "%bpp%") != std::string::npos;
}

// One page converted beside others, with what it leaves for the file in page order.
struct PageResult {
  std::optional<PageOutcome> outcome;  // none for a page a stop kept from starting
  std::vector<platform::LineCapture::Line> lines;
};

// The pages of one file on several threads: this one and helpers with their own InputHandle,
// taken while the run has free slots. The results come back in page order. No page's names
// or marks rest on the page before (PagesDependOnEachOther), so each starts from depth 0.
class PagesSideBySide {
 public:
  PagesSideBySide(const RunContext& run, const FileContext& file, int pageCount, PageSpan span,
                  double share)
      : share_(share),
        run_(run),
        file_(file),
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

  // Appends the pages' lines (to the caller's capture) and outcomes in page order.
  void Merge(FileOutcome& file) {
    int q = span_.first;
    for (PageResult& result : results_) {
      if (!result.outcome) {
        result.outcome =
            PageOutcome{q + 1, {}, Outcome::kFailed, "the run was stopped before this page"};
      }
      ++q;
      platform::WriteLines(result.lines);
      file.pages.push_back(std::move(*result.outcome));
    }
  }

 private:
  bool ConvertNext(InputHandle& input) {
    // A stop lets the pages in flight finish and takes no more.
    if (!g_runStatus.running) return false;
    const int q = next_++;
    if (q > span_.last) return false;
    PageResult& result = results_[static_cast<std::size_t>(q - span_.first)];
    {
      platform::LineCapture capture;
      result.outcome = ConvertPageWithin(g_budget, run_, file_, input, q, 0);
      result.lines = capture.Take();
    }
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
          InputHandle input = OpenInput(file_.inputPath);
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
  const RunContext& run_;
  const FileContext& file_;
  const int pageCount_;
  const PageSpan span_;
  std::vector<PageResult> results_;
  std::atomic<int> next_;
  std::vector<std::thread> helpers_;
};

// Converts the file, filing an outcome for each selected page. Within the worker's run the
// pages report their progress, and go side by side when the run has a page budget and they do
// not depend on each other.
void ConvertFilePages(const RunContext& run, const FileContext& file, FileOutcome& outcome,
                      bool withinRun) {
  PageBudget* const budget = withinRun ? g_budget : nullptr;
  InputHandle input = OpenInput(file.inputPath);
  const int pageCount = input.pageCount;
  if (pageCount <= 0) {
    CloseInput(input);
    outcome.reason = input.problem.empty()
                         ? std::string("the file could not be read as a TIFF image")
                         : input.problem;
    outcome.pages.push_back(PageOutcome{std::nullopt, {}, Outcome::kFailed, outcome.reason});
    return;
  }
  const PageSpan span = PageRange(pageCount, run.settings);
  const double share = 1.0 / static_cast<double>(span.last - span.first + 1);
  if (budget != nullptr && span.last > span.first && !PagesDependOnEachOther(run.settings)) {
    PagesSideBySide pages(run, file, pageCount, span, share);
    pages.Run(input);
    CloseInput(input);
    pages.Merge(outcome);
    return;
  }
  int previousDepth = 0;
  for (int q = span.first; q <= span.last; ++q) {
    outcome.pages.push_back(ConvertPageWithin(budget, run, file, input, q, previousDepth));
    previousDepth = outcome.pages.back().outputBitDepth;
    if (withinRun) PageDone(share);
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
bool SkipWhenDone(const RunContext& run, const FileContext& file, FileOutcome& outcome) {
  if (!g_job.skipExisting) return false;
  const auto outputs = ExpectedOutputs(run, file);
  if (!outputs) return false;
  for (const ExpectedOutput& output : *outputs) {
    if (platform::FileSize(output.path) < 1) return false;
  }
  for (const ExpectedOutput& output : *outputs) {
    PageOutcome skipped;
    skipped.page = output.page;
    skipped.output = output.path;
    skipped.outcome = Outcome::kSkipped;
    skipped.reason = "the output exists";
    const std::int64_t size = platform::FileSize(output.path);
    skipped.bytes = static_cast<std::uint64_t>(size);
    outcome.pages.push_back(std::move(skipped));
  }
  outcome.outcome = Outcome::kSkipped;
  outcome.reason = "every output exists";
  return true;
}

// The random number and the file counter change from one file to the next: when the names or
// the watermark use them, files are converted one after the other in input order.
bool UsesFileSequence(const settings::Settings& s) {
  const auto uses = [](const std::string& text) {
    return util::FindIgnoreCase(text, "%n%") != std::string::npos ||
           util::FindIgnoreCase(text, "%rnd%") != std::string::npos;
  };
  return uses(s.filenameMask) || (s.doWatermark == 1 && uses(s.text));
}

// One input of the run, with what its conversion leaves for the in-order report.
struct RunItem {
  FileContext file;
  FileOutcome outcome;
  std::vector<platform::LineCapture::Line> lines;
  std::int64_t ms = 0;
};

// Files that would write the same output names are chained, so the last one in input order
// wins as in a one-at-a-time run.
std::vector<std::size_t> ChainsByOutputName(const RunContext& run,
                                            const std::vector<RunItem>& items) {
  std::vector<std::size_t> chainOf(items.size());
  if (UsesFileSequence(run.settings)) return chainOf;  // one chain: all in order
  std::map<std::string, std::size_t> first;
  for (std::size_t i = 0; i < items.size(); ++i) {
    const PageContext page(run, items[i].file, 0, 0);
    chainOf[i] = first.try_emplace(OutputPath(page), i).first->second;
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

void ConvertItem(const RunContext& run, RunItem& item, RunCounts& counts, bool capture,
                 FileConversion convert) {
  {
    std::lock_guard guard(g_runStatus.lock);
    g_runStatus.processedIndex = ++counts.started;
    g_runStatus.currentMessage = item.file.inputPath;
    g_runStatus.lastDurationMs = counts.lastDuration;
    // The file is handed its place in the sequence as it starts; files that use it run in
    // input order, one after the other.
    item.file.fileCounter = g_job.fileCounter;
    item.file.randomNumber = g_job.randomNumber;
  }
  std::optional<platform::LineCapture> lines;
  if (capture) lines.emplace();
  if (g_budget != nullptr) g_budget->TakeSlot();
  item.outcome.input = item.file.inputPath;
  DebugLine(run, "Processing: " + item.file.inputPath);
  DebugLine(run, "File Format: " + DetectFileType(item.file.inputPath));
  const Clock::time_point start = Clock::now();
  if (!SkipWhenDone(run, item.file, item.outcome)) {
    convert(run, item.file, item.outcome);
    if (item.outcome.outcome == Outcome::kConverted) {
      std::string last;
      for (const PageOutcome& page : item.outcome.pages) {
        if (page.outcome == Outcome::kConverted) last = page.output;
      }
      DebugLine(run, "[OK] Saving As: " + last);
    } else {
      if (run.debug) platform::WriteErrorLine("[ERROR] Unable to convert the file!");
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
  {
    std::lock_guard guard(g_runStatus.lock);
    if (outcome == Outcome::kConverted) {
      ++counts.converted;
      g_job.randomNumber = DrawRandomNumber();
      g_job.fileCounter += 1;
    }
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

PageOutcome ConvertPageOf(const RunContext& run, const FileContext& file, InputHandle& input,
                          int index, int previousOutputBitDepth) {
  PageContext page(run, file, index + 1, previousOutputBitDepth);
  PageOutcome outcome;
  outcome.page = page.frameNumber;
  outcome.outputBitDepth = previousOutputBitDepth;
  const Clock::time_point start = Clock::now();
  if (StreamPlan plan; StreamsToFile(run, input, index, plan)) {
    outcome = StreamToFile(input, plan, page, std::move(outcome));
    outcome.ms = MillisecondsSince(start);
    return outcome;
  }
  TakenPage taken = TakePage(input, index, run);
  if (!taken.picture) {
    // A page that cannot be read is a page lost, not an empty one.
    ReportPageNotes(run, page.frameNumber);
    return PageFailed(run, std::move(outcome), CurrentPageReport().reason);
  }
  NoteSourcePage(page, taken.picture.get());
  if (FreeImage_GetWidth(taken.picture.get()) == 0 ||
      FreeImage_GetHeight(taken.picture.get()) == 0) {
    outcome.outcome = Outcome::kSkipped;
    outcome.reason = "the page is empty";
    return outcome;
  }
  taken.picture = FixOldJpegPage(std::move(taken.picture), input, taken.layout, run.limits);
  taken.picture = ConvertPageToSrgb(std::move(taken.picture), taken.layout, taken.colour,
                                    run.settings.iccHandling);
  if (CurrentPageReport().failed) {
    // Decoding said the pixels are damaged: writing them would pass off lost data as a page.
    ReportPageNotes(run, page.frameNumber);
    return PageFailed(run, std::move(outcome), CurrentPageReport().reason);
  }
  outcome = RunSteps(std::move(taken), input.pageCount, page, std::move(outcome));
  ReportPageNotes(run, page.frameNumber);
  outcome.ms = MillisecondsSince(start);
  return outcome;
}

FileOutcome ConvertFile(const RunContext& run, const FileContext& file) {
  FileOutcome outcome;
  outcome.input = file.inputPath;
  ConvertFilePages(run, file, outcome, false);
  SettleFile(outcome);
  return outcome;
}

void ConvertFileInProcess(const RunContext& run, const FileContext& file, FileOutcome& outcome) {
  ConvertFilePages(run, file, outcome, true);
  SettleFile(outcome);
  if (outcome.outcome != Outcome::kConverted) return;
  // Every page written takes the chosen time, not only the last one.
  for (const PageOutcome& written : outcome.pages) {
    if (written.outcome == Outcome::kConverted) {
      ApplyFileTimestamp(written.output, file.inputPath, run.settings);
    }
  }
}

namespace {

// The run's page budget for as long as the object lives: pages of one file side by side only
// when several may run at once; the memory bound keeps a margin for the rest of the process.
class RunBudget {
 public:
  explicit RunBudget(int jobs) {
    if (jobs <= 1) return;
    budget_.emplace(jobs, [] {
      constexpr std::uint64_t kMargin = std::uint64_t{64} << 20;
      const std::uint64_t available = platform::AvailableMemoryBytes();
      return available > 2 * kMargin ? available - kMargin : available;
    });
    g_budget = &*budget_;
  }
  ~RunBudget() { g_budget = nullptr; }
  RunBudget(const RunBudget&) = delete;
  RunBudget& operator=(const RunBudget&) = delete;

 private:
  std::optional<PageBudget> budget_;
};

}  // namespace

void ConvertFileSideBySide(const RunContext& run, const FileContext& file, FileOutcome& outcome,
                           int jobs) {
  const RunBudget budget(jobs);
  ConvertFileInProcess(run, file, outcome);
}

int ConversionWorker(const RunContext& run) {
  return ConversionWorkerWith(run, ConvertFileInProcess);
}

int ConversionWorkerWith(const RunContext& run, FileConversion convert) {
  InstallLibraryMessageHandlers();
  std::vector<RunItem> items;
  items.reserve(g_job.inputs.size());
  for (const auto& [path, entry] : g_job.inputs) {
    RunItem item;
    item.file.inputPath = path;
    item.file.relativeSubfolder = entry.relativeSubfolder;
    items.push_back(std::move(item));
  }
  DispatchPlan plan;
  plan.count = items.size();
  plan.threads = std::max(1, g_job.parallelJobs);
  plan.chainOf = ChainsByOutputName(run, items);
  const bool capture = plan.threads > 1;
  const RunBudget budget(plan.threads);
  RunCounts counts;
  Dispatch(
      plan, [&](std::size_t i) { ConvertItem(run, items[i], counts, capture, convert); },
      [&](std::size_t i) { FinishItem(items[i], counts); },
      [] { return g_runStatus.running.load(); });
  {
    std::lock_guard guard(g_runStatus.lock);
    g_runStatus.convertedCount = counts.converted;
  }
  return 0;
}

}  // namespace quarlin::engine
