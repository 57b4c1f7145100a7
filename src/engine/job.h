#pragma once
// The job: what to convert and where to, and the run status through which the front end and
// the worker thread talk while a run lasts.

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "engine/file_outcome.h"

namespace quarlin::engine {

struct InputEntry {
  std::int32_t accepted = 1;
  std::string relativeSubfolder;
};

struct Job {
  std::string programFolder;  // with a trailing "/"
  // Sorted by path, each path once. AddInputFile keeps one entry; a batch adds many.
  std::map<std::string, InputEntry> inputs;
  std::string inputBaseFolder;
  std::string outputFolder;  // as the face took it; the run's own copy is in its RunContext
  // What the next converted file is given: they move on only after a file was converted, and
  // keep counting from one run to the next.
  std::int32_t randomNumber = 1;  // 1..99999, the "%rnd%" token
  std::int32_t fileCounter = 1;   // the "%n%" token
  int parallelJobs = 1;           // pages converted at once; 1 is the one-at-a-time run
  bool skipExisting = false;      // an input whose outputs all exist is not converted again
  // Told of every file when it is done, in input order, one call at a time (on any thread).
  std::function<void(const FileOutcome&)> fileDone;
};

extern Job g_job;

// Shared by the front end and the worker; every field but `running` is guarded by `lock`.
struct RunStatus {
  std::mutex lock;
  std::int32_t processedIndex = 0;
  std::string currentMessage;
  std::int64_t lastDurationMs = 0;
  std::int32_t convertedCount = 0;
  // Files whose conversion process ended by a signal, with the signal's number.
  struct StoppedFile {
    std::string inputPath;
    int signal = 0;
  };
  std::vector<StoppedFile> stoppedFiles;
  // Progress of a batch: files done (any outcome), of them skipped and failed, pages written,
  // and files done plus the part of each file in flight that is done (for a progress bar).
  std::int32_t doneCount = 0;
  std::int32_t skippedCount = 0;
  std::int32_t failedCount = 0;
  std::int32_t pagesDone = 0;
  double filesProgress = 0.0;
  std::atomic<bool> running{false};
};

extern RunStatus g_runStatus;

// Sets processed index 0, message empty, duration 0, count 0, no stopped files and running 1.
void PrepareRunStatus();
// Clears the running flag under the lock: the worker finishes its file and ends.
void RequestStop();

// Accepts one input path: not empty, with an extension of the input extension list.
bool AddInputFile(const std::string& path);
// Accepts a path the same way, beside the inputs already taken, with its folder below the
// input base folder it was found in.
bool AddBatchInput(const std::string& path, const std::string& relativeSubfolder);
// Whether a path's extension is on the input extension list (any letter case).
bool HasInputExtension(const std::string& path);
std::string RelativeSubfolder(const std::string& path, const std::string& base);
void ResetJob();

// A new random number for the "%rnd%" token, 1..99999.
std::int32_t DrawRandomNumber();

}  // namespace quarlin::engine
