#include "console/console_run.h"

#include <unistd.h>

#include <climits>
#include <mutex>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>

#include "console/command_line.h"
#include "console/settings_echo.h"
#include "engine/job.h"
#include "engine/overlay/overlays.h"
#include "engine/worker.h"
#include "platform/console.h"
#include "platform/files.h"
#include "resources/language.h"
#include "settings/formats.h"
#include "settings/settings.h"
#include "util/text_util.h"

namespace quarlin::console {

namespace {

constexpr int kExitConverted = 0;
constexpr int kExitError = 1;
constexpr int kExitNothingConverted = 2;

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

// The run's font lives for one run, whatever way the run ends.
struct WatermarkFontRelease {
  WatermarkFontRelease() = default;
  WatermarkFontRelease(const WatermarkFontRelease&) = delete;
  WatermarkFontRelease& operator=(const WatermarkFontRelease&) = delete;
  ~WatermarkFontRelease() {
    if (engine::WatermarkFontLoaded()) engine::ReleaseWatermarkFont();
  }
};

void RunWorker() {
  engine::PrepareRunStatus();
  try {
    std::thread worker(engine::ConversionWorker);
    worker.join();
  } catch (const std::system_error&) {
    // No second thread to be had: convert on this one; the main thread only waits anyway.
    engine::ConversionWorker();
  }
}

}  // namespace

int ValidateAndRun(bool quiet) {
  const CommandLineValues& commandLine = g_commandLine;
  const bool debug = DebugMode();
  const WatermarkFontRelease fontRelease;
  engine::g_job.commandLine = true;
  engine::g_job.debug = debug && commandLine.inputGiven;

  Status(kPreparing, quiet);
  const std::string& input = commandLine.inputPath;
  if (debug) platform::WriteLine("Input: " + input);

  // The input is used as given: a relative path means the current directory.
  const std::string extension = Extension(input);
  if (extension.empty() || platform::FileSize(input) < 1) {
    return Fail("Error: Invalid input file");
  }

  std::string outputFolder = commandLine.outputFolder;
  if (outputFolder.empty()) outputFolder = FolderPart(input);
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

  engine::OutputValues& output = engine::g_job.output;
  output.formatName = outputFormat;
  output.formatCode = formats::LookupOutputFormat(outputFormat).freeImageFormat;
  // The output format's own bit-depth setting ("JPG BPP" for jpg).
  const settings::SettingDescriptor* depth =
      settings::FindSetting("Output", settings::ToUpperAscii(outputFormat) + " BPP");
  output.bitDepth = depth ? settings::Int32Field(settings::g_settings, *depth) : 0;
  output.saveFlags = formats::SaveFlags(outputFormat);
  output.automaticDepth = output.bitDepth == 0;
  engine::g_job.outputFolder = outputFolder;

  Status(kImporting, quiet);
  const std::string lowerExtension = settings::ToLowerAscii(extension);
  int added = 0;
  if (lowerExtension != "txt" && lowerExtension != "lst") {
    added = engine::AddInputFile(input) ? 1 : 0;
  }
  Status(kImported, quiet, std::to_string(added));
  if (added == 0) {
    Status(kStopped, quiet);
    Status(kNoInput, quiet);
    return kExitNothingConverted;
  }

  Status(kConverting, quiet);
  RunWorker();
  std::int32_t converted = 0;
  {
    std::lock_guard guard(engine::g_runStatus.lock);
    converted = engine::g_runStatus.convertedCount;
  }
  if (converted >= 1) {
    Status(kCompleted, quiet);
    Status(kCounts, quiet, std::to_string(converted), std::to_string(added));
    return kExitConverted;
  }
  Status(kStopped, quiet);
  return kExitNothingConverted;
}

}  // namespace quarlin::console
