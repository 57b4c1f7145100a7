#pragma once
// A desktop run: the checks before it, the run's preparation, and the modal progress window
// that follows the worker thread through the run status.

#include <QDialog>
#include <QElapsedTimer>

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <thread>

#include "engine/run_context.h"

class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;

namespace quarlin::desktop {

// "00:00:59"; days, when there are any, in front: "1d:01:01:01".
std::string FormatDuration(std::int64_t milliseconds);
// The first and last (max - 3) / 2 characters around "..." when `text` is longer than `max`.
std::string ShortenMiddle(const std::string& text, int maxCharacters);

// Takes the input field and the output-folder box into the job, makes the checks (the first
// failing one shows its warning) and prepares the run: its output values and, for a text
// watermark, its font. None when the run cannot start.
std::optional<engine::RunContext> PrepareDesktopRun();
// The whole run: PrepareDesktopRun and the progress window. Returns when the progress window
// has closed.
void StartConversion();

// The progress window of one run. It starts the worker when shown and polls the run status
// every 15 ms; OK is enabled once the worker has ended.
class ProgressWindow : public QDialog {
  Q_OBJECT

 public:
  ProgressWindow(QWidget* parent, engine::RunContext run);
  ~ProgressWindow() override;

  QLabel* StatusLabel() const { return status_; }
  QLabel* TimeLabel() const { return time_; }
  QProgressBar* Bar() const { return bar_; }
  QPushButton* OkButton() const { return ok_; }
  bool WorkerEnded() const { return seenEnded_; }

  // Shows the window, runs the worker and returns when the window has closed.
  void Run();

  // The window of the run under way, or nullptr.
  static ProgressWindow* Current();

 protected:
  void closeEvent(QCloseEvent* event) override;
  void reject() override;

 private:
  void Poll();
  // One warning naming each file whose conversion process ended by a signal.
  void ReportStoppedFiles();
  void StartWorker();
  // The close request: asks to stop a running worker; true when the window may close.
  bool CloseRequested();

  const engine::RunContext run_;  // read by the worker thread while the window lives
  QLabel* status_ = nullptr;
  QLabel* time_ = nullptr;
  QProgressBar* bar_ = nullptr;
  QPushButton* ok_ = nullptr;
  QTimer* timer_ = nullptr;
  std::thread worker_;
  std::atomic<bool> workerDone_{false};
  bool workerStarted_ = false;
  bool seenEnded_ = false;
  bool stopped_ = false;
  int fileCount_ = 0;
  int characterWidth_ = 7;
  int maxCharacters_ = 40;
  int lastShownIndex_ = 0;
  QElapsedTimer runClock_;  // since the worker started, for the time left
};

}  // namespace quarlin::desktop
