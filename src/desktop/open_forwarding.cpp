/*
 * Passes a file path from a second start of the program to the window already running.
 * ForwardOpenedFile sends the absolute path over the instance socket; in the running process
 * OpenedFileReceiver collects the bytes until the sender disconnects, brings the window forward
 * and hands the path to AcceptInputFile. While the window is blocked, the path waits in pending_
 * and a timer tries again.
 */
#include "desktop/open_forwarding.h"

#include <unistd.h>

#include <QApplication>
#include <QByteArray>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QTimer>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "desktop/input_output.h"
#include "desktop/main_window.h"
#include "platform/instance_lock.h"
#include "platform/instance_message.h"
#include "settings/identity.h"

namespace quarlin::desktop {

namespace {

// How often a waiting path checks whether the modal window has closed.
constexpr int kWaitForModalMs = 250;
// How long a second start waits for a window that holds the lock but does not listen yet.
constexpr int kConnectAttempts = 20;
// Twenty attempts with this pause wait about 2 seconds in total, plus the time spent sending.
constexpr auto kConnectPause = std::chrono::milliseconds(100);

class OpenedFileReceiver : public QObject {
 public:
  explicit OpenedFileReceiver(MainWindow* window) : QObject(window), window_(window) {
    server_ = new QLocalServer(this);
    // Has to be set before listen, which creates the socket with these access rights.
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    connect(server_, &QLocalServer::newConnection, this, &OpenedFileReceiver::TakeConnections);
    retry_ = new QTimer(this);
    retry_->setInterval(kWaitForModalMs);
    connect(retry_, &QTimer::timeout, this, &OpenedFileReceiver::Deliver);
  }

  bool Listen(const QString& path) {
    // This process holds the instance lock: a socket left at the path is a dead window's.
    QLocalServer::removeServer(path);
    return server_->listen(path);
  }

 private:
  // One signal may stand for several connections, so the loop empties the queue. A peer whose user
  // cannot be determined or differs from this process's effective user is dropped unread.
  void TakeConnections() {
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
      connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
      const auto peer = platform::PeerUser(static_cast<int>(socket->socketDescriptor()));
      if (!peer || *peer != ::geteuid()) {
        socket->abort();
        continue;
      }
      // Owned by the two handlers below, so it goes with the socket however it ends.
      const auto received = std::make_shared<QByteArray>();
      auto read = [socket, received] {
        received->append(socket->readAll());
        if (static_cast<std::size_t>(received->size()) > platform::kInstanceMessageLimit) {
          socket->abort();
        }
      };
      connect(socket, &QLocalSocket::readyRead, socket, read);
      // The end of the connection marks the end of the message; the last read collects bytes that
      // arrived just before it.
      connect(socket, &QLocalSocket::disconnected, this, [this, received, read] {
        read();
        const auto text = platform::InstanceMessageText(received->toStdString());
        received->clear();
        if (text) Take(*text);
      });
      // Data may have arrived before readyRead was connected, and no signal would follow for it.
      read();
    }
  }

  // There is one slot: a newer path replaces one still waiting.
  void Take(const std::string& path) {
    pending_ = path;
    MainWindow* window = window_.data();
    if (window == nullptr) return;
    if (window->isMinimized()) window->showNormal();
    window->raise();
    window->activateWindow();
    Deliver();
  }

  // A conversion reads the job while its window is open: the file waits until it closes.
  void Deliver() {
    const MainWindow* window = window_.data();
    if (pending_.empty() || window == nullptr) {
      retry_->stop();
      return;
    }
    if (QApplication::activeModalWidget() != nullptr || !window->isEnabled()) {
      if (!retry_->isActive()) retry_->start();
      return;
    }
    retry_->stop();
    const std::string path = std::move(pending_);
    // Emptied before the call, so a Deliver that runs during AcceptInputFile cannot take the same
    // path twice.
    pending_.clear();
    AcceptInputFile(path);
  }

  QPointer<MainWindow> window_;
  QLocalServer* server_ = nullptr;
  QTimer* retry_ = nullptr;
  std::string pending_;
};

}  // namespace

bool ListenForOpenedFiles(MainWindow* window) {
  if (window == nullptr) return false;
  const std::string path = platform::InstanceSocketPath(settings::VersionedTitle());
  if (path.empty()) return false;
  // The window owns the receiver as its parent; only a failed listen deletes it here.
  auto* receiver = new OpenedFileReceiver(window);
  if (receiver->Listen(QString::fromStdString(path))) return true;
  delete receiver;
  return false;
}

bool ForwardOpenedFile(int argc, char** argv) {
  // An argument starting with a dash counts as an option, not a file.
  if (argc < 2 || argv == nullptr || argv[1] == nullptr || argv[1][0] == '-' ||
      argv[1][0] == '\0') {
    return false;
  }
  std::error_code error;
  // The running window may have another working directory: "a.tif" given in /tmp is sent as
  // /tmp/a.tif. If this fails, the argument goes out as typed.
  const auto absolute = std::filesystem::absolute(argv[1], error);
  const std::string file = error ? std::string(argv[1]) : absolute.string();
  const std::string socket = platform::InstanceSocketPath(settings::VersionedTitle());
  for (int attempt = 0; attempt < kConnectAttempts; ++attempt) {
    if (platform::SendInstanceMessage(socket, file)) return true;
    std::this_thread::sleep_for(kConnectPause);
  }
  return false;
}

}  // namespace quarlin::desktop
