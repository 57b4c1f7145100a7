#pragma once
// A tiny HTTP server on 127.0.0.1 for the update check's tests: it answers every connection
// with a scripted reply, the way a good, slow, broken or hostile server would.

#include <atomic>
#include <mutex>
#include <string>
#include <thread>

namespace quarlin::test {

struct ServerScript {
  std::string reply;            // bytes sent after the request has been read
  int delayMs = 0;              // wait before sending anything
  std::size_t fillerBytes = 0;  // then this many "7" bytes more (a reply of megabytes)
  bool holdOpen = false;        // keep the connection open until the server stops
};

class LocalHttpServer {
 public:
  explicit LocalHttpServer(ServerScript script);
  ~LocalHttpServer();
  LocalHttpServer(const LocalHttpServer&) = delete;
  LocalHttpServer& operator=(const LocalHttpServer&) = delete;

  int Port() const { return port_; }
  std::string Url(const std::string& path) const;
  // The last request as received, up to its blank line.
  std::string LastRequest() const;
  int Connections() const { return connections_; }

 private:
  void Serve();
  void Answer(int connection);

  ServerScript script_;
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::atomic<int> connections_{0};
  mutable std::mutex mutex_;
  std::string lastRequest_;
  std::thread thread_;
};

// A port on 127.0.0.1 where nothing listens (bound once, then released).
int UnusedLocalPort();

}  // namespace quarlin::test
