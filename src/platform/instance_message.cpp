/*
 * Passes one zero-terminated text over a local stream socket. The sender checks the text,
 * connects, confirms the listener's user id and only then writes. InstanceMessageText applies the
 * matching rules to the received bytes, so both sides agree on the limit and the ending.
 */
#include "platform/instance_message.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/file_descriptor.h"

namespace quarlin::platform {

std::optional<uid_t> PeerUser(int socket) {
  struct ucred credentials {};
  socklen_t length = sizeof credentials;
  if (::getsockopt(socket, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0 ||
      length != sizeof credentials) {
    return std::nullopt;
  }
  return credentials.uid;
}

bool SendInstanceMessage(const std::string& socketPath, const std::string& text) {
  // The zero byte counts towards the limit: 4096 text bytes fit, 4097 do not.
  if (text.empty() || text.find('\0') != std::string::npos ||
      text.size() + 1 > kInstanceMessageLimit) {
    return false;
  }
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The path needs room for its terminating zero too, hence >=.
  if (socketPath.empty() || socketPath.size() >= sizeof address.sun_path) return false;
  std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size() + 1);

  const FileDescriptor socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!socket.valid()) return false;
  int connected = 0;
  do {
    connected =
        ::connect(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address);
  } while (connected != 0 && errno == EINTR);
  if (connected != 0) return false;
  // The path sits in a folder only this user can write, but the file name a user opened is
  // still told to nobody else.
  const std::optional<uid_t> listener = PeerUser(socket.get());
  if (!listener || *listener != ::geteuid()) return false;

  const std::string message = text + '\0';
  std::size_t sent = 0;
  while (sent < message.size()) {
    // MSG_NOSIGNAL turns a closed peer into an EPIPE error instead of a fatal SIGPIPE.
    const ssize_t n =
        ::send(socket.get(), message.data() + sent, message.size() - sent, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    sent += static_cast<std::size_t>(n);
  }
  return true;
}

std::optional<std::string> InstanceMessageText(const std::string& received) {
  if (received.size() > kInstanceMessageLimit) return std::nullopt;
  const auto end = received.find('\0');
  // The zero must be the last byte and not the first: "a\0" gives "a", while "\0" and "a\0b" are
  // refused.
  if (end == std::string::npos || end + 1 != received.size() || end == 0) return std::nullopt;
  return received.substr(0, end);
}

}  // namespace quarlin::platform
