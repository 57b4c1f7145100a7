/*
 * Renders one page in a separate process and carries the result back over a socket pair. The
 * parent side sends the encoded request, reads until the child closes its end, reaps the child and
 * turns the outcome into either the decoded page or a page holding only a reason. The child side
 * reads the request, renders it and writes the encoded page to the same socket. The two sides
 * share nothing but that byte stream and the exit status.
 */
#include "engine/preview_child.h"

#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <optional>
#include <string>

#include "engine/child_protocol.h"
#include "engine/conversion_child.h"
#include "engine/decode/page_messages.h"
#include "platform/file_descriptor.h"
#include "platform/signal_cleanup.h"

namespace quarlin::engine {

namespace {

// The longest answer taken: a page's encoded bytes and its names. Beyond it the page is too
// large to look at anyway.
constexpr std::size_t kAnswerLimit = std::size_t{512} << 20;

// Read by the pool threads that render, set by tests on the window's thread.
// Made from a constant so that nothing runs before main.
constexpr std::chrono::milliseconds::rep kDefaultTimeoutMs = kPreviewTimeout.count();
std::atomic<std::chrono::milliseconds::rep> g_previewTimeoutMs{kDefaultTimeoutMs};

// kWhole says only that the stream ended; a child that crashes half-way ends it too, so the caller
// has to check the exit status as well.
enum class Received { kWhole, kTooLarge, kFailed, kTooLate };

// Reads the child's answer until it closes its end, for at most `timeout` in all.
Received ReceiveUntil(int fd, std::string& into, std::chrono::milliseconds timeout) {
  using Clock = std::chrono::steady_clock;
  // Fixed once, so an answer arriving in small pieces cannot stretch the total wait.
  const Clock::time_point deadline = Clock::now() + timeout;
  char buffer[65536];
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return Received::kTooLate;
    pollfd ready{fd, POLLIN, 0};
    const int polled = ::poll(&ready, 1, static_cast<int>(std::min<long long>(left, INT_MAX)));
    if (polled < 0 && errno == EINTR) continue;
    if (polled < 0) return Received::kFailed;
    if (polled == 0) return Received::kTooLate;
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Received::kFailed;
    if (n == 0) return Received::kWhole;
    into.append(buffer, static_cast<std::size_t>(n));
    if (into.size() > kAnswerLimit) return Received::kTooLarge;
  }
}

RenderedPage Failed(std::string reason) {
  RenderedPage page;
  page.problem = std::move(reason);
  return page;
}

}  // namespace

RenderedPage RenderPageInChild(const RenderRequest& request) {
  int ends[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
    return Failed("the converter could not be started");
  }
  const platform::FileDescriptor mine(ends[0]);
  std::optional<pid_t> child;
  {
    // The parent's copy of the child's end closes with this block; if it stayed open, the read
    // below would not see the end of the answer.
    const platform::FileDescriptor theirs(ends[1]);
    child = SpawnWorkerChild(theirs.get(), kPreviewChildArgument);
  }
  if (!child) return Failed("the converter could not be started");
  // Closing only the sending half marks the end of the request and leaves the other direction open
  // for the answer.
  if (SendAll(mine.get(), EncodeRenderRequest(request))) ::shutdown(mine.get(), SHUT_WR);
  std::string answer;
  const std::chrono::milliseconds timeout{g_previewTimeoutMs.load()};
  const Received received = ReceiveUntil(mine.get(), answer, timeout);
  // A child that takes too long is stopped, so that it cannot hold up the previews after it.
  if (received == Received::kTooLate) ::kill(*child, SIGKILL);
  int status = 0;
  while (::waitpid(*child, &status, 0) < 0 && errno == EINTR) {
  }
  // Asked before the signal check, since the SIGKILL sent above would otherwise be reported as an
  // unexpected stop.
  if (received == Received::kTooLate) {
    return Failed(
        "the preview took longer than " +
        std::to_string(std::chrono::duration_cast<std::chrono::seconds>(timeout).count()) +
        " seconds and was stopped");
  }
  if (WIFSIGNALED(status)) {
    return Failed("the converter stopped unexpectedly (signal " + std::to_string(WTERMSIG(status)) +
                  ")");
  }
  std::optional<RenderedPage> page;
  // An answer counts only with exit status 0; a child that returns 2 leaves the page unset and
  // gives the general reason below.
  if (received == Received::kWhole && WIFEXITED(status) && WEXITSTATUS(status) == 0) {
    page = DecodeRenderedPage(answer);
  }
  if (!page)
    return Failed(received == Received::kTooLarge ? "the page is too large to preview"
                                                  : "the converter ended without a result");
  return std::move(*page);
}

std::chrono::milliseconds SetPreviewTimeout(std::chrono::milliseconds timeout) {
  return std::chrono::milliseconds{g_previewTimeoutMs.exchange(timeout.count())};
}

bool IsPreviewChildStart(int argc, char** argv) {
  return IsWorkerChildStart(argc, argv, kPreviewChildArgument);
}

int RunPreviewChild() {
  platform::InstallSignalCleanup();
  std::string bytes;
  if (!ReceiveAll(kConversionChildFd, bytes, kChildJobLimit)) return 2;
  const std::optional<RenderRequest> request = DecodeRenderRequest(bytes);
  if (!request) return 2;
  InstallLibraryMessageHandlers();
  const RenderedPage page = RenderPage(*request);
  // A page that failed to render is sent too, with its problem inside and status 0, so the reason
  // reaches the parent.
  SendAll(kConversionChildFd, EncodeRenderedPage(page));
  return 0;
}

}  // namespace quarlin::engine
