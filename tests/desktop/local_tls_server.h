#pragma once
// Starts local_tls_server.py with a freshly made self-signed certificate for 127.0.0.1.

#include <sys/types.h>
#include <string>

namespace quarlin::test {

class LocalTlsServer {
 public:
  // Makes the certificate and key in `folder` with the openssl tool, then starts the server.
  explicit LocalTlsServer(const std::string& folder);
  ~LocalTlsServer();
  LocalTlsServer(const LocalTlsServer&) = delete;
  LocalTlsServer& operator=(const LocalTlsServer&) = delete;

  bool Running() const { return port_ > 0; }
  int Port() const { return port_; }
  const std::string& CertificatePath() const { return certificate_; }
  std::string Url(const std::string& path) const;
  // Why it is not running.
  const std::string& Problem() const { return problem_; }

 private:
  std::string certificate_;
  std::string problem_;
  pid_t pid_ = -1;
  int input_ = -1;  // the server's standard input: closing it stops the server
  int port_ = 0;
};

}  // namespace quarlin::test
