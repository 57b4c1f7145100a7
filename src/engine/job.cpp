#include "engine/job.h"

#include <random>

#include "platform/files.h"
#include "settings/formats.h"
#include "util/text_util.h"

namespace quarlin::engine {

Job g_job;
RunStatus g_runStatus;

namespace {
// The text after the last "." of the file name, lower-cased; empty when a blank or a "/"
// follows that "." ("\" is an ordinary character of a name).
std::string LowerExtension(const std::string& path) {
  const auto dot = path.rfind('.');
  if (dot == std::string::npos) return {};
  const std::string tail = path.substr(dot + 1);
  if (tail.find_first_of(" /") != std::string::npos) return {};
  return util::ToLowerAscii(tail);
}
}  // namespace

std::int32_t DrawRandomNumber() {
  static thread_local std::mt19937 generator{std::random_device{}()};
  return std::uniform_int_distribution<std::int32_t>(1, 99999)(generator);
}

void PrepareRunStatus() {
  std::lock_guard guard(g_runStatus.lock);
  g_runStatus.processedIndex = 0;
  g_runStatus.currentMessage.clear();
  g_runStatus.lastDurationMs = 0;
  g_runStatus.convertedCount = 0;
  g_runStatus.stoppedFiles.clear();
  g_runStatus.doneCount = 0;
  g_runStatus.skippedCount = 0;
  g_runStatus.failedCount = 0;
  g_runStatus.pagesDone = 0;
  g_runStatus.filesProgress = 0.0;
  g_runStatus.running = true;
}

void RequestStop() {
  std::lock_guard guard(g_runStatus.lock);
  g_runStatus.running = false;
}

bool AddInputFile(const std::string& path) {
  if (platform::FileSize(path) == 0) return false;
  if (!settings::formats::IsInputExtension(LowerExtension(path))) return false;
  g_job.inputs.clear();
  g_job.inputs[path] = InputEntry{1, RelativeSubfolder(path, g_job.inputBaseFolder)};
  return true;
}

bool AddBatchInput(const std::string& path, const std::string& relativeSubfolder) {
  if (platform::FileSize(path) == 0 || !HasInputExtension(path)) return false;
  g_job.inputs[path] = InputEntry{1, relativeSubfolder};
  return true;
}

bool HasInputExtension(const std::string& path) {
  return settings::formats::IsInputExtension(LowerExtension(path));
}

std::string RelativeSubfolder(const std::string& path, const std::string& base) {
  if (path.empty() || base.empty()) return {};
  // "/" is the only folder separator here: a backslash is an ordinary character of a file
  // name, and cutting at it would invent a subfolder that does not exist.
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return {};
  std::string folder = path.substr(0, slash + 1);
  if (folder.find(base) == std::string::npos) return {};
  std::string result;
  std::size_t pos = 0;
  for (auto hit = folder.find(base); hit != std::string::npos; hit = folder.find(base, pos)) {
    result.append(folder, pos, hit - pos);
    pos = hit + base.size();
  }
  result.append(folder, pos);
  return result;
}

void ResetJob() {
  g_job = Job{};
  g_job.programFolder = platform::ProgramFolder();
  g_job.randomNumber = DrawRandomNumber();
  g_job.fileCounter = 1;
  settings::formats::BuildFormatCatalogues();
}

}  // namespace quarlin::engine
