/*
 * Serves a scripted reply on the loopback address, so HTTP clients can be tested without a
 * network. The constructor binds, listens and starts a thread that takes connections one at a
 * time, records the request and sends the reply. Waiting is done in short steps that check the
 * stop flag, which lets the destructor join the thread promptly.
 */
#include "desktop/local_http_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>

namespace quarlin::test {

namespace {

constexpr int kPollStepMs = 20;

int BoundLocalSocket(int* port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) throw std::runtime_error("test server: socket() failed");
  const int yes = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the system choose a free port, which getsockname then reads back.
  address.sin_port = 0;
  socklen_t length = sizeof address;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    ::close(fd);
    throw std::runtime_error("test server: cannot bind to 127.0.0.1");
  }
  *port = ntohs(address.sin_port);
  return fd;
}

// Waits up to `ms` for `fd` to become readable (or writable); false on time-out or stop.
bool WaitFor(int fd, short events, int ms, const std::atomic<bool>& stopping) {
  // Time is counted in whole steps, so 50 ms allows three polls, up to 60 ms.
  for (int waited = 0; waited < ms && !stopping; waited += kPollStepMs) {
    pollfd entry{fd, events, 0};
    const int ready = ::poll(&entry, 1, kPollStepMs);
    if (ready > 0) return true;
    if (ready < 0) return false;
  }
  return false;
}

bool SendAll(int fd, const char* data, std::size_t length, const std::atomic<bool>& stopping) {
  while (length > 0) {
    if (!WaitFor(fd, POLLOUT, 5000, stopping)) return false;
    // MSG_NOSIGNAL turns a closed connection into an error; otherwise SIGPIPE could end the test
    // process. A partial send continues from where it stopped.
    const ssize_t sent = ::send(fd, data, length, MSG_NOSIGNAL);
    if (sent <= 0) return false;  // the client went away
    data += sent;
    length -= static_cast<std::size_t>(sent);
  }
  return true;
}

}  // namespace

LocalHttpServer::LocalHttpServer(ServerScript script) : script_(std::move(script)) {
  listener_ = BoundLocalSocket(&port_);
  if (::listen(listener_, 8) != 0) {
    ::close(listener_);
    throw std::runtime_error("test server: listen() failed");
  }
  // Started last, when the port and the listener that the thread uses are set.
  thread_ = std::thread([this] { Serve(); });
}

LocalHttpServer::~LocalHttpServer() {
  stopping_ = true;
  // The thread still uses the listener, so it is joined before the socket closes.
  thread_.join();
  ::close(listener_);
}

std::string LocalHttpServer::Url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + path;
}

std::string LocalHttpServer::LastRequest() const {
  std::lock_guard lock(mutex_);
  return lastRequest_;
}

void LocalHttpServer::Serve() {
  while (!stopping_) {
    if (!WaitFor(listener_, POLLIN, 100, stopping_)) continue;
    const int connection = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (connection < 0) continue;
    ++connections_;
    Answer(connection);
    ::close(connection);
  }
}

void LocalHttpServer::Answer(int connection) {
  std::string request;
  char buffer[1024];
  // Reads up to the blank line that ends the headers; a body is not waited for.
  while (request.find("\r\n\r\n") == std::string::npos && request.size() < 16384) {
    if (!WaitFor(connection, POLLIN, 5000, stopping_)) return;
    const ssize_t got = ::recv(connection, buffer, sizeof buffer, 0);
    if (got <= 0) return;
    request.append(buffer, static_cast<std::size_t>(got));
  }
  {
    std::lock_guard lock(mutex_);
    // Stored before replying, so a client that has its answer finds its request here.
    lastRequest_ = request;
  }
  // With no events requested, this is a pause that a stop or a broken connection cuts short.
  if (script_.delayMs > 0) WaitFor(connection, 0, script_.delayMs, stopping_);
  if (!SendAll(connection, script_.reply.data(), script_.reply.size(), stopping_)) return;
  const std::string filler(64 * 1024, '7');
  for (std::size_t left = script_.fillerBytes; left > 0 && !stopping_;) {
    // For example, 100000 filler bytes go out as 65536 and then 34464.
    const std::size_t part = std::min(left, filler.size());
    if (!SendAll(connection, filler.data(), part, stopping_)) return;
    left -= part;
  }
  if (script_.holdOpen) {
    // Read and drop whatever comes until the client closes or the server stops.
    while (WaitFor(connection, POLLIN, 60000, stopping_)) {
      if (::recv(connection, buffer, sizeof buffer, 0) <= 0) return;
    }
  }
}

// Binds only to learn a free port, then releases it, so nothing listens there.
int UnusedLocalPort() {
  int port = 0;
  const int fd = BoundLocalSocket(&port);
  ::close(fd);
  return port;
}

}  // namespace quarlin::test
