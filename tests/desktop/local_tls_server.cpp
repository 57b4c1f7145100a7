/*
 * Runs a small Python HTTPS server as a child process for the tests, with a certificate that the
 * openssl tool makes first. The constructor does its work in a fixed order: certificate, pipes,
 * start, then a wait for the port the child prints as its first line. A failed step leaves the
 * port at 0 instead of throwing, so Running() has to be asked before Url() is of use. The write
 * end of the child's standard input stays open for the object's life; the destructor closes it,
 * signals the child and reaps it.
 */
#include "desktop/local_tls_server.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <vector>

extern char** environ;

namespace quarlin::test {

namespace {

// Runs a program found on PATH with `args` (no shell); its exit status, or -1.
int RunProgram(std::vector<std::string> args) {
  // The pointers lead into args, a by-value copy that outlives the spawn call.
  std::vector<char*> argv;
  for (auto& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  // A child killed by a signal has no exit status, so it counts as -1 like a failed start.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

LocalTlsServer::LocalTlsServer(const std::string& folder) {
  certificate_ = folder + "/server.crt";
  const std::string key = folder + "/server.key";
  const int made =
      RunProgram({"openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "1", "-subj",
                  "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1", "-keyout", key, "-out",
                  certificate_});
  if (made != 0) {
    problem_ = "openssl could not make a certificate (install openssl)";
    return;
  }

  int toServer[2];
  int fromServer[2];
  // Close-on-exec keeps the parent's ends out of the child. With a copy of toServer[1] the child
  // would never see the end of its own input.
  if (pipe2(toServer, O_CLOEXEC) != 0) return;
  if (pipe2(fromServer, O_CLOEXEC) != 0) {
    close(toServer[0]);
    close(toServer[1]);
    return;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, toServer[0], STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, fromServer[1], STDOUT_FILENO);
  std::string program = "python3";
  // The script sits beside this file in the source tree.
  std::string script =
      (std::filesystem::path(__FILE__).parent_path() / "local_tls_server.py").string();
  std::string keyArg = key;
  char* argv[] = {program.data(), script.data(), certificate_.data(), keyArg.data(), nullptr};
  const int spawned = posix_spawnp(&pid_, argv[0], &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent gives up the child's ends; otherwise the read below could not notice a child that
  // died.
  close(toServer[0]);
  close(fromServer[1]);
  input_ = toServer[1];
  if (spawned != 0) {
    pid_ = -1;
    close(fromServer[0]);
    problem_ = "python3 could not be started";
    return;
  }

  // The first line is the port; give the interpreter a generous while to start.
  std::string line;
  char c = 0;
  pollfd entry{fromServer[0], POLLIN, 0};
  // The 20 seconds count for each byte, not for the whole line.
  while (line.find('\n') == std::string::npos && poll(&entry, 1, 20000) > 0 &&
         read(fromServer[0], &c, 1) == 1) {
    line += c;
  }
  close(fromServer[0]);
  // An empty line gives 0, so a timeout and an early exit both end as a problem.
  port_ = std::atoi(line.c_str());
  if (port_ <= 0) problem_ = "the TLS server did not report its port";
}

LocalTlsServer::~LocalTlsServer() {
  if (input_ >= 0) close(input_);
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    int status = 0;
    waitpid(pid_, &status, 0);
  }
}

std::string LocalTlsServer::Url(const std::string& path) const {
  return "https://127.0.0.1:" + std::to_string(port_) + path;
}

}  // namespace quarlin::test
