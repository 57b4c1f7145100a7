#include "console/console_run.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>

#include "console/batch_report.h"
#include "console/command_line.h"
#include "console/progress_line.h"
#include "console/settings_echo.h"
#include "engine/batch_inputs.h"
#include "engine/job.h"
#include "engine/run_context.h"
#include "engine/worker.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/machine.h"
#include "resources/language.h"
#include "settings/formats.h"
#include "settings/settings.h"
#include "util/text_util.h"

namespace quarlin::console {

namespace {

using engine::BatchInput;
using engine::BatchSources;
using engine::GatheredInputs;
using engine::Shard;

constexpr int kExitConverted = 0;
constexpr int kExitError = 1;
constexpr int kExitNothingConverted = 2;
constexpr int kExitSomeFailed = 3;

// A status line from the language table, with its placeholders filled.
struct StatusLine {
  std::string_view group;
  std::string_view key;
  bool shownWhenQuiet;
};

// clang-format off
constexpr StatusLine kPreparing  {"General", "Preparing",                  false};
constexpr StatusLine kImporting  {"General", "Importing",                  false};
constexpr StatusLine kImported   {"Msg",     "Import complete",            false};
constexpr StatusLine kConverting {"General", "Converting",                 false};
constexpr StatusLine kCompleted  {"Msg",     "Conversion complete",        false};
constexpr StatusLine kCounts     {"Msg",     "Files converted",            false};
constexpr StatusLine kSkipped    {"Msg",     "Files skipped",              false};
constexpr StatusLine kFailed     {"Msg",     "Files failed",               false};
constexpr StatusLine kStopped    {"Msg",     "Conversion is not complete", true};
constexpr StatusLine kNoInput    {"Msg",     "Empty input files",          true};
// clang-format on

void Status(const StatusLine& line, bool quiet, std::string_view s1 = {},
            std::string_view s2 = {}) {
  if (quiet && !line.shownWhenQuiet) return;
  platform::WriteLine(
      resources::ExpandPlaceholders(resources::LanguageText(line.group, line.key), s1, s2));
}

int Fail(std::string_view errorLine) {
  platform::WriteErrorLine(errorLine);
  return kExitError;
}

// The text after the path's last ".", when that "." stands after the last "/" (the only folder
// separator: "\" is part of a name) and blank and does not begin the file name; it ends at a
// double quote. Empty otherwise.
std::string Extension(const std::string& path) {
  const auto dot = path.rfind('.');
  if (dot == std::string::npos) return {};
  const auto boundary = path.find_last_of("/ ");
  if (boundary != std::string::npos && dot < boundary) return {};
  const std::size_t nameStart = boundary == std::string::npos ? 0 : boundary + 1;
  if (dot == nameStart) return {};
  std::string extension = path.substr(dot + 1);
  const auto quote = extension.find('"');
  if (quote != std::string::npos) extension.resize(quote);
  return extension;
}

// Everything up to and including the last "/"; empty for a bare file name.
std::string FolderPart(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// The current directory with a trailing "/", or "" when it cannot be told.
std::string CurrentFolder() {
  char buffer[PATH_MAX];
  if (::getcwd(buffer, sizeof buffer) == nullptr) return {};
  std::string folder(buffer);
  if (folder.empty() || folder.back() != '/') folder += '/';
  return folder;
}

// A relative folder means the current directory, not the program's own (read-only once
// installed); "" when the current directory is gone.
std::string CompleteOutputFolder(std::string folder) {
  if (!folder.starts_with('/')) {
    if (folder.starts_with("./")) folder.erase(0, 2);
    const std::string current = CurrentFolder();
    if (current.empty()) return {};
    folder = current + folder;
  }
  if (folder.back() != '/') folder += '/';
  return folder;
}

// The progress line while the worker runs, on a terminal only.
void ShowProgress(std::int32_t total, std::chrono::steady_clock::time_point start) {
  ProgressState state;
  {
    std::lock_guard guard(engine::g_runStatus.lock);
    state.filesDone = engine::g_runStatus.doneCount;
    state.pages = engine::g_runStatus.pagesDone;
    state.filesProgress = engine::g_runStatus.filesProgress;
    state.current = engine::g_runStatus.currentMessage;
  }
  state.filesTotal = total;
  state.elapsedMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::steady_clock::now() - start)
                        .count();
  platform::SetStatusLine(ProgressText(state));
}

void RunWorker(const engine::RunContext& run, bool progress, std::int32_t total) {
  engine::PrepareRunStatus();
  const auto start = std::chrono::steady_clock::now();
  if (!progress) {
    // Nothing to show while the files convert: this thread would only wait for another one.
    engine::ConversionWorker(run);
    return;
  }
  std::atomic<bool> finished{false};
  try {
    std::thread worker([&finished, &run] {
      engine::ConversionWorker(run);
      finished = true;
    });
    constexpr auto kInterval = std::chrono::milliseconds(100);
    while (!finished) {
      ShowProgress(total, start);
      std::this_thread::sleep_for(kInterval);
    }
    worker.join();
  } catch (const std::system_error&) {
    // No second thread to be had: convert on this one, without the progress line.
    engine::ConversionWorker(run);
  }
  platform::SetStatusLine({});
}

// The number of pages converted at once: the setting, or every core this process may use.
int ResolveJobs(std::int32_t setting) { return setting > 0 ? setting : platform::AvailableCores(); }

constexpr std::int32_t kMostJobs = 4096;

// The batch's sources as given; the output folder without "-o" is the first input folder
// (outputs beside their inputs, subfolders mirrored) or else the current folder.
BatchSources SourcesOf(const CommandLineValues& commandLine) {
  BatchSources sources;
  sources.folders = commandLine.batch.inputFolders;
  sources.recursive = commandLine.batch.recursive;
  sources.lists = commandLine.batch.inputLists;
  if (commandLine.inputGiven) sources.files.push_back(commandLine.inputPath);
  return sources;
}

std::string DefaultBatchOutput(const CommandLineValues& commandLine) {
  if (commandLine.inputGiven) return FolderPart(commandLine.inputPath);
  if (!commandLine.batch.inputFolders.empty()) {
    std::error_code error;
    const std::filesystem::path folder =
        std::filesystem::absolute(commandLine.batch.inputFolders.front(), error);
    return error ? std::string() : folder.lexically_normal().string();
  }
  return {};
}

// Why the one input file given cannot be converted, naming it and what to do; empty when it
// is a file with an extension and something in it.
std::string InputFileProblem(const std::string& input, const std::string& extension) {
  if (input.empty()) return "no file was given; name one with -i";
  struct stat info {};
  if (::stat(input.c_str(), &info) != 0) {
    return input + ": " + std::strerror(errno) + "; check the name and the folder";
  }
  if (S_ISDIR(info.st_mode)) {
    return input + " is a folder; convert its files with --input-folder=" + input;
  }
  if (extension.empty()) return input + " has no extension; TIFF files end in .tif or .tiff";
  if (info.st_size < 1) return input + " is empty";
  return {};
}

// Names a file that was not converted, on standard error.
void NameFailure(const std::string& input, const std::string& reason) {
  platform::WriteErrorLine("Error: Unable to convert " + input + ": " + reason);
}

// A file whose failure is not one of its pages': no page of it was taken.
bool FailedAsAWhole(const engine::FileOutcome& file) {
  return std::none_of(file.pages.begin(), file.pages.end(),
                      [](const engine::PageOutcome& page) { return page.page.has_value(); });
}

}  // namespace

int ValidateAndRun(bool quiet) {
  const CommandLineValues& commandLine = g_commandLine;
  const BatchValues& batch = commandLine.batch;
  const bool batchRun = batch.Given();
  const bool debug = DebugMode();

  Status(kPreparing, quiet);
  const std::string& input = commandLine.inputPath;
  if (debug && (commandLine.inputGiven || !batchRun)) platform::WriteLine("Input: " + input);
  if (debug) {
    for (const std::string& folder : batch.inputFolders) {
      platform::WriteLine("Input Folder: " + folder);
    }
    for (const std::string& list : batch.inputLists) platform::WriteLine("Input List: " + list);
  }

  // The input is used as given: a relative path means the current directory.
  const std::string extension = Extension(input);
  if (commandLine.inputGiven || !batchRun) {
    const std::string problem = InputFileProblem(input, extension);
    if (!problem.empty()) return Fail("Error: Invalid input file: " + problem);
  }

  std::string outputFolder = commandLine.outputFolder;
  if (outputFolder.empty()) outputFolder = DefaultBatchOutput(commandLine);
  if (debug) platform::WriteLine("Output: " + outputFolder);
  if (outputFolder.starts_with("..")) return Fail("Error: Incorrect output folder");
  outputFolder = CompleteOutputFolder(outputFolder);
  if (outputFolder.empty() || !platform::IsExistingFolder(outputFolder)) {
    return Fail("Error: Invalid output folder");
  }

  namespace formats = settings::formats;
  const std::string_view inputFormat = formats::InputFormatList().front();
  std::string outputFormat = commandLine.outputFormat;
  if (outputFormat.empty()) outputFormat = formats::OutputFormatList().front();
  if (debug) platform::WriteLine("Conversion: " + outputFormat);
  if (!formats::IsOutputFormatOffered(outputFormat)) {
    return Fail("Error: Invalid conversion type");
  }

  const std::string error = EchoAndCheckSettings(inputFormat, outputFormat, debug);
  if (!error.empty()) return Fail(error);

  const std::int32_t jobs = settings::g_settings.parallelJobs;
  if (jobs < 0 || jobs > kMostJobs) return Fail("Error: Invalid jobs value");
  std::optional<Shard> shard = Shard{};
  if (!batch.shard.empty()) shard = engine::ParseShard(batch.shard);
  if (!shard) return Fail("Error: Invalid shard value");
  std::unique_ptr<BatchReport> report;
  if (!batch.reportPath.empty()) {
    report = std::make_unique<BatchReport>(batch.reportPath);
    if (!report->IsOpen()) return Fail("Error: Invalid report file");
  }

  const std::optional<engine::RunContext> run = engine::PrepareRun(
      outputFormat, outputFolder,
      debug && (commandLine.inputGiven || batchRun) ? engine::ConsoleLines::kDebug
                                                    : engine::ConsoleLines::kFailures);
  // The font was found a moment ago by the checks; fontconfig may still have changed since.
  if (!run) return Fail("Error: Invalid watermark font");
  engine::g_job.outputFolder = outputFolder;

  Status(kImporting, quiet);
  int added = 0;
  std::vector<BatchInput> refused;
  if (!batchRun) {
    const std::string lowerExtension = util::ToLowerAscii(extension);
    if (lowerExtension != "txt" && lowerExtension != "lst") {
      added = engine::AddInputFile(input) ? 1 : 0;
    }
  } else {
    GatheredInputs gathered = engine::GatherInputs(SourcesOf(commandLine));
    if (!gathered.error.empty()) return Fail(gathered.error);
    if (!batch.inputFolders.empty()) {
      engine::g_job.inputBaseFolder = CompleteOutputFolder(batch.inputFolders.front());
    }
    for (BatchInput& found : engine::TakeShard(std::move(gathered.inputs), *shard)) {
      if (!found.refusal.empty()) {
        refused.push_back(std::move(found));
      } else if (engine::AddBatchInput(found.path, found.relativeSubfolder)) {
        ++added;
      }
    }
  }
  Status(kImported, quiet, std::to_string(added));
  const int total = added + static_cast<int>(refused.size());
  for (const BatchInput& file : refused) {
    NameFailure(file.path, file.refusal);
    if (report) {
      engine::FileOutcome outcome;
      outcome.input = file.path;
      outcome.reason = file.refusal;
      outcome.pages.push_back(
          engine::PageOutcome{std::nullopt, {}, engine::Outcome::kFailed, file.refusal});
      report->Add(outcome);
    }
  }
  if (added == 0) {
    Status(kStopped, quiet);
    Status(kNoInput, quiet);
    return kExitNothingConverted;
  }

  engine::g_job.parallelJobs = ResolveJobs(jobs);
  engine::g_job.skipExisting = batch.skipExisting;
  engine::g_job.fileDone = [&report, batchRun](const engine::FileOutcome& file) {
    if (report) report->Add(file);
    // A one-file run names each failed page already; a file that failed as a whole (it cannot
    // be opened or read) is named here, with the reason, in every run.
    if (file.outcome == engine::Outcome::kFailed && (batchRun || FailedAsAWhole(file))) {
      NameFailure(file.input, file.reason);
    }
  };
  Status(kConverting, quiet);
  RunWorker(*run, !quiet && platform::IsErrorTerminal(), added);
  engine::g_job.fileDone = nullptr;
  std::int32_t converted = 0;
  std::int32_t skipped = 0;
  {
    std::lock_guard guard(engine::g_runStatus.lock);
    converted = engine::g_runStatus.convertedCount;
    skipped = engine::g_runStatus.skippedCount;
  }
  const std::int32_t failed = total - converted - skipped;
  if (converted + skipped == 0) {
    Status(kStopped, quiet);
    if (batchRun) Status(kFailed, quiet, std::to_string(failed));
    return kExitNothingConverted;
  }
  Status(kCompleted, quiet);
  Status(kCounts, quiet, std::to_string(converted), std::to_string(total));
  if (batchRun || skipped > 0) {
    Status(kSkipped, quiet, std::to_string(skipped));
    Status(kFailed, quiet, std::to_string(failed));
  }
  return failed == 0 ? kExitConverted : kExitSomeFailed;
}

}  // namespace quarlin::console
