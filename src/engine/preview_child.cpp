#include "engine/preview_child.h"

#include <sys/socket.h>
#include <sys/wait.h>

#include <cerrno>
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
    const platform::FileDescriptor theirs(ends[1]);
    child = SpawnWorkerChild(theirs.get(), kPreviewChildArgument);
  }
  if (!child) return Failed("the converter could not be started");
  if (SendAll(mine.get(), EncodeRenderRequest(request))) ::shutdown(mine.get(), SHUT_WR);
  std::string answer;
  const bool received = ReceiveAll(mine.get(), answer, kAnswerLimit);
  int status = 0;
  while (::waitpid(*child, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFSIGNALED(status)) {
    return Failed("the converter stopped unexpectedly (signal " + std::to_string(WTERMSIG(status)) +
                  ")");
  }
  std::optional<RenderedPage> page;
  if (received && WIFEXITED(status) && WEXITSTATUS(status) == 0) {
    page = DecodeRenderedPage(answer);
  }
  if (!page)
    return Failed(received ? "the converter ended without a result"
                           : "the page is too large to preview");
  return std::move(*page);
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
  SendAll(kConversionChildFd, EncodeRenderedPage(page));
  return 0;
}

}  // namespace quarlin::engine
