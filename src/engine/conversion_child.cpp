#include "engine/conversion_child.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>

#include "engine/child_protocol.h"
#include "engine/decode/page_messages.h"
#include "engine/file_outcome.h"
#include "engine/job.h"
#include "engine/overlay/watermark_font.h"
#include "engine/page_context.h"
#include "engine/run_context.h"
#include "engine/worker.h"
#include "platform/file_descriptor.h"
#include "platform/signal_cleanup.h"
#include "settings/settings.h"

extern char** environ;

namespace quarlin::engine {

namespace {

ChildStartHook g_childStartHook = nullptr;
constexpr const char* kThisProgram = "/proc/self/exe";
std::string g_childProgram;  // empty: this program

ChildJob JobOf(const RunContext& run, const FileContext& file) {
  ChildJob job;
  job.settings = run.settings;
  // A lone file's pages share the run's cores; several files already run side by side, each
  // child converting its pages one after another.
  job.settings.parallelJobs = g_job.inputs.size() == 1 ? g_job.parallelJobs : 1;
  job.inputPath = file.inputPath;
  job.relativeSubfolder = file.relativeSubfolder;
  job.inputBaseFolder = g_job.inputBaseFolder;
  job.outputFolder = run.outputFolder;
  job.output = run.output;
  job.randomNumber = file.randomNumber;
  job.fileCounter = file.fileCounter;
  return job;
}

}  // namespace

bool SendAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

bool ReceiveAll(int fd, std::string& into, std::size_t limit) {
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    into.append(buffer, static_cast<std::size_t>(n));
    if (into.size() > limit) return false;
  }
}

namespace {

// Tells the parent why the child could not become the program, and ends it.
[[noreturn]] void GiveUp(int report) {
  const int error = errno;
  [[maybe_unused]] const ssize_t written = ::write(report, &error, sizeof error);
  ::_exit(127);
}

// The child's side of the start, between fork and exec: only calls that are safe in the
// child of a process with threads. `report` is a close-on-exec pipe on which a start that
// fails before the program runs writes its errno.
[[noreturn]] void StartChild(int childEnd, int report, pid_t parent, const char* program,
                             char* const argv[]) {
  // The child ends with the window that started it: a window killed or crashed must not
  // leave conversions running. SIGTERM lets the child remove its temporary files first, so
  // it takes its default action here even when the window was started ignoring it. The
  // window may have died before the request was made; then the child's parent is already
  // another process.
  struct sigaction terminate {};
  terminate.sa_handler = SIG_DFL;
  sigset_t unblocked;
  sigemptyset(&unblocked);
  sigaddset(&unblocked, SIGTERM);
  if (::sigaction(SIGTERM, &terminate, nullptr) != 0 ||
      ::sigprocmask(SIG_UNBLOCK, &unblocked, nullptr) != 0 ||
      ::prctl(PR_SET_PDEATHSIG, SIGTERM) != 0) {
    GiveUp(report);
  }
  if (::getppid() != parent) ::_exit(128 + SIGTERM);
  // The socket becomes the child's fd 3 without its close-on-exec flag; nothing else of the
  // window's process is handed down but the report pipe, which closes on exec.
  if (childEnd == kConversionChildFd) {
    if (::fcntl(childEnd, F_SETFD, 0) != 0) GiveUp(report);
  } else if (::dup2(childEnd, kConversionChildFd) < 0) {
    GiveUp(report);
  }
  const auto first = static_cast<unsigned>(kConversionChildFd + 1);
  const auto kept = static_cast<unsigned>(report);  // above the socket, see the parent's side
  if ((kept > first && ::close_range(first, kept - 1, 0) != 0) ||
      ::close_range(kept + 1, ~0U, 0) != 0) {
    GiveUp(report);
  }
  ::execve(program, argv, environ);
  GiveUp(report);
}

}  // namespace

std::optional<pid_t> SpawnWorkerChild(int childEnd, const char* mode) {
  // Everything the child needs is made before the fork: after it, the child may not allocate.
  std::string program = g_childProgram.empty() ? std::string(kThisProgram) : g_childProgram;
  std::string argument = mode;
  char* argv[] = {program.data(), argument.data(), nullptr};
  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) return std::nullopt;
  const platform::FileDescriptor reader(report[0]);
  // The writing end is moved above the socket's place in the child, so placing the socket
  // cannot close it. No other copy of it may stay open here: the read below ends only when
  // every writing end is closed.
  platform::FileDescriptor writer(::fcntl(report[1], F_DUPFD_CLOEXEC, kConversionChildFd + 1));
  ::close(report[1]);
  if (!writer.valid()) return std::nullopt;
  const pid_t parent = ::getpid();
  const pid_t pid = ::fork();
  if (pid < 0) return std::nullopt;
  if (pid == 0) StartChild(childEnd, writer.get(), parent, program.c_str(), argv);
  ::close(writer.release());
  // The pipe closes without a word when the program runs; an errno on it means it never did.
  int error = 0;
  ssize_t n = 0;
  while ((n = ::read(reader.get(), &error, sizeof error)) < 0 && errno == EINTR) {
  }
  if (n > 0) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return std::nullopt;
  }
  return pid;
}

namespace {

// The signal that ended the child: by the system, or by the signal cleanup, which ends the
// process with 128 + the signal after removing its temporary files. 0 for an ordinary end.
int StoppingSignal(int status, bool sentOutcome) {
  if (WIFSIGNALED(status)) return WTERMSIG(status);
  if (!sentOutcome && WIFEXITED(status)) {
    const int code = WEXITSTATUS(status);
    for (const int cleaned : {SIGINT, SIGTERM, SIGHUP}) {
      if (code == 128 + cleaned) return cleaned;
    }
  }
  return 0;
}

void ListStopped(const std::string& inputPath, int signal) {
  std::lock_guard guard(g_runStatus.lock);
  g_runStatus.stoppedFiles.push_back({inputPath, signal});
}

}  // namespace

bool IsConversionChildStart(int argc, char** argv) {
  return IsWorkerChildStart(argc, argv, kConversionChildArgument);
}

bool IsWorkerChildStart(int argc, char** argv, const char* mode) {
  if (argc != 2 || argv == nullptr || argv[1] == nullptr || std::string_view(argv[1]) != mode) {
    return false;
  }
  struct stat info {};
  return ::fstat(kConversionChildFd, &info) == 0 && S_ISSOCK(info.st_mode);
}

void SetConversionChildProgram(const std::string& path) { g_childProgram = path; }

ChildStartHook SetChildStartHook(ChildStartHook hook) {
  const ChildStartHook previous = g_childStartHook;
  g_childStartHook = hook;
  return previous;
}

void ConvertFileInChild(const RunContext& run, const FileContext& input, FileOutcome& file) {
  file.input = input.inputPath;
  double partDone = 0;  // of this file, as the child reported it
  const auto fail = [&](const std::string& reason) {
    file.outcome = Outcome::kFailed;
    file.reason = reason;
    file.pages.assign(1, PageOutcome{std::nullopt, {}, Outcome::kFailed, reason});
    // The pages the child did not get to count as done, as those of a file that fails do.
    std::lock_guard guard(g_runStatus.lock);
    g_runStatus.filesProgress += std::max(0.0, 1.0 - partDone);
  };

  int ends[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
    fail("the converter could not be started");
    return;
  }
  const platform::FileDescriptor mine(ends[0]);
  std::optional<pid_t> child;
  {
    const platform::FileDescriptor theirs(ends[1]);
    child = SpawnWorkerChild(theirs.get(), kConversionChildArgument);
  }
  if (!child) {
    fail("the converter could not be started");
    return;
  }
  if (g_childStartHook != nullptr) g_childStartHook(*child);

  // A child that has died already refuses the job: its end is read and reaped all the same.
  if (SendAll(mine.get(), EncodeChildJob(JobOf(run, input)))) ::shutdown(mine.get(), SHUT_WR);

  ChildRecordReader reader;
  std::optional<FileOutcome> outcome;
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(mine.get(), buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    reader.Append(std::string_view(buffer, static_cast<std::size_t>(n)));
    while (auto record = reader.Next()) {
      if (record->type == ChildRecord::kMessage) {
        std::lock_guard guard(g_runStatus.lock);
        g_runStatus.currentMessage = record->payload;
      } else if (record->type == ChildRecord::kProgress) {
        if (const auto progress = DecodeChildProgress(record->payload)) {
          partDone += progress->part;
          std::lock_guard guard(g_runStatus.lock);
          g_runStatus.pagesDone += progress->pages;
          g_runStatus.filesProgress += progress->part;
        }
      } else if (record->type == ChildRecord::kOutcome) {
        outcome = DecodeFileOutcome(record->payload);
      }
    }
    if (reader.Broken()) break;
  }

  int status = 0;
  while (::waitpid(*child, &status, 0) < 0 && errno == EINTR) {
  }
  if (const int signal = StoppingSignal(status, outcome.has_value())) {
    ListStopped(input.inputPath, signal);
    fail("the converter stopped unexpectedly (signal " + std::to_string(signal) + ")");
    return;
  }
  if (!outcome || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    fail("the converter ended without a result");
    return;
  }
  file = std::move(*outcome);
  file.input = input.inputPath;
}

namespace {

// Sends what the child's run status gained since the last report.
class ProgressReporter {
 public:
  void Report() {
    ChildProgress now;
    {
      std::lock_guard guard(g_runStatus.lock);
      now.pages = g_runStatus.pagesDone;
      now.part = g_runStatus.filesProgress;
    }
    if (now.pages == sent_.pages && now.part == sent_.part) return;
    const ChildProgress delta{now.pages - sent_.pages, now.part - sent_.part};
    SendAll(kConversionChildFd,
            EncodeChildRecord(ChildRecord::kProgress, EncodeChildProgress(delta)));
    sent_ = now;
  }

 private:
  ChildProgress sent_;
};

constexpr auto kReportInterval = std::chrono::milliseconds(15);

}  // namespace

int RunConversionChild() {
  platform::InstallSignalCleanup();
  std::string bytes;
  if (!ReceiveAll(kConversionChildFd, bytes, kChildJobLimit)) return 2;
  std::optional<ChildJob> job = DecodeChildJob(bytes);
  if (!job) return 2;

  // The run as the window prepared it, but for its font, which is loaded here.
  RunContext run;
  run.settings = std::move(job->settings);
  run.output = job->output;
  run.outputFolder = job->outputFolder;
  ResetJob();
  g_job.inputBaseFolder = job->inputBaseFolder;
  g_job.outputFolder = job->outputFolder;
  g_job.inputs[job->inputPath] = InputEntry{1, job->relativeSubfolder};
  InstallLibraryMessageHandlers();

  FileContext input;
  input.inputPath = job->inputPath;
  input.relativeSubfolder = job->relativeSubfolder;
  input.randomNumber = job->randomNumber;
  input.fileCounter = job->fileCounter;
  FileOutcome file;
  file.input = input.inputPath;
  SendAll(kConversionChildFd, EncodeChildRecord(ChildRecord::kMessage, input.inputPath));
  // The window checked the font; a font gone since then fails the file rather than leave
  // the text out.
  if (run.settings.doWatermark == 1) run.watermarkFont = LoadWatermarkFont(run.settings);
  if (run.settings.doWatermark == 1 && !run.watermarkFont) {
    file.reason = "the watermark font could not be loaded";
    file.pages.push_back(PageOutcome{std::nullopt, {}, Outcome::kFailed, file.reason});
  } else {
    PrepareRunStatus();
    ProgressReporter reporter;
    std::atomic<bool> finished{false};
    std::optional<std::thread> reporting;
    try {
      reporting.emplace([&] {
        while (!finished) {
          std::this_thread::sleep_for(kReportInterval);
          reporter.Report();
        }
      });
    } catch (const std::system_error&) {
      // Without a thread the progress comes all at once at the end.
    }
    ConvertFileSideBySide(run, input, file, run.settings.parallelJobs);
    finished = true;
    if (reporting) reporting->join();
    reporter.Report();
  }
  SendAll(kConversionChildFd, EncodeChildRecord(ChildRecord::kOutcome, EncodeFileOutcome(file)));
  return 0;
}

}  // namespace quarlin::engine
