/*
 * Takes the main window's fields into the shared job, runs a table of checks in order, and follows
 * the run they allow in a modal window. The conversion works on its own thread, while a timer on
 * the window's thread copies the run status under its lock and turns it into texts and bar
 * positions. The two threads meet in that status, in the atomic workerDone_ and in the stop
 * request. The end is handled once, by the first poll that sees workerDone_; after it OK works and
 * closing asks nothing.
 */
#include "desktop/progress.h"

#include <unistd.h>

#include <QCloseEvent>
#include <QComboBox>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

#include <array>
#include <mutex>
#include <optional>
#include <system_error>

#include "desktop/input_output.h"
#include "desktop/main_window.h"
#include "desktop/session.h"
#include "desktop/show_warning.h"
#include "engine/conversion_child.h"
#include "engine/job.h"
#include "engine/overlay/watermark_font.h"
#include "engine/run_context.h"
#include "engine/worker.h"
#include "platform/files.h"
#include "platform/machine.h"
#include "resources/language.h"
#include "settings/formats.h"
#include "settings/settings.h"
#include "util/text_util.h"

namespace quarlin::desktop {

namespace {

constexpr int kPollMilliseconds = 15;
// Steps of the progress bar for each file, so it moves with every page.
constexpr int kStepsPerFile = 1000;
// Pixels for the labels and the bar: the 300-pixel window less 10 on either side. Long messages
// are shortened to fit the same width.
constexpr int kTextWidth = 280;

// Set while Run executes. The destructor clears it too, but only when it still points at the
// window being destroyed.
ProgressWindow* g_currentProgressWindow = nullptr;

std::string Text(std::string_view group, std::string_view key) {
  return resources::LanguageText(group, key);
}

QString QText(const std::string& text) { return QString::fromStdString(text); }

std::string TwoDigits(std::int64_t value) {
  return value < 10 ? "0" + std::to_string(value) : std::to_string(value);
}

void SetMainStatus(std::string_view group, std::string_view key) {
  if (MainWindow* window = TheMainWindow()) window->SetStatusText(Text(group, key));
}

// The output folder as the run writes it: with a final "/". Completing it is part of the
// folder check, so an empty folder stays empty for the check before it.
bool OutputFolderInvalid() {
  // A reference into the job, so the added slash stays there for the warning and for the run.
  std::string& folder = engine::g_job.outputFolder;
  if (folder.empty() || folder.back() != '/') folder += '/';
  // A folder the run cannot write into is as unusable as a missing one.
  return !platform::IsExistingFolder(folder) || ::access(folder.c_str(), W_OK | X_OK) != 0;
}

const auto& S() { return settings::g_settings; }

// clang-format off
struct PreRunCheck {
  bool (*fails)();
  std::string_view messageKey;           // `Msg` key of the warning
  std::string (*argument)();             // "%s1%", or nullptr
  bool stopsStatus;                      // the status bar then reads "Conversion stopped"
};
// The order matters because the first failure ends the checks. The empty-folder check must precede
// OutputFolderInvalid, which turns an empty name into "/", and the empty-image check must precede
// the one that asks for the image's size.
constexpr std::array<PreRunCheck, 8> kPreRunChecks = {{
  {[] { return engine::g_job.inputs.empty(); },             "Empty input files",      nullptr, true},
  {[] { return engine::g_job.outputFolder.empty(); },       "Empty output folder",    nullptr, true},
  {OutputFolderInvalid,                                      "Invalid output folder",
   [] { return engine::g_job.outputFolder; },                                                  true},
  {[] { return S().doImageResize != 0 && S().imageWidth == 0; },  "Invalid width",    nullptr, true},
  {[] { return S().doImageResize != 0 && S().imageHeight == 0; }, "Invalid height",   nullptr, true},
  {[] { return S().doWatermark == 1 && !engine::LoadWatermarkFont(S()); }, "Invalid watermark font",
   [] { return S().font; },                                                                    false},
  {[] { return S().doWatermark == 2 && S().image.empty(); }, "Empty watermark image", nullptr, false},
  {[] { return S().doWatermark == 2 && platform::FileSize(S().image) <= 0; }, "Invalid watermark image",
   [] { return S().image; },                                                                   false},
}};
// clang-format on

// The output-format list entry the output-format box shows.
std::string ChosenFormat(const MainWindow& window) {
  // Each item of the box carries an index into this list as its data. An index outside the list
  // falls back to entry 0, as does a box without a current item, whose data converts to 0. The
  // list must not be empty.
  const auto formats = settings::formats::OutputFormatList();
  const int index = window.OutputFormatBox()->currentData().toInt();
  return std::string(
      formats[index >= 0 && static_cast<std::size_t>(index) < formats.size() ? index : 0]);
}

}  // namespace

// Fractions of a second are dropped, and anything below 1000, negative values included, gives the
// zero text. For 90061000 ms, s is 90061: 1501 minutes leave 1, 25 hours leave 1, and the result
// is "1d:01:01:01".
std::string FormatDuration(std::int64_t milliseconds) {
  if (milliseconds < 1000) return "00:00:00";
  const std::int64_t s = milliseconds / 1000;
  std::int64_t days = 0, hours = 0, minutes = 0, seconds = s;
  if (s >= 60) {
    minutes = s / 60;
    seconds = s % 60;
    if (minutes >= 60) {
      hours = s / 3600;
      minutes %= 60;
      if (hours >= 24) {
        days = s / 86400;
        hours %= 24;
      }
    }
  }
  std::string text = days > 0 ? std::to_string(days) + "d:" : std::string();
  return text + TwoDigits(hours) + ":" + TwoDigits(minutes) + ":" + TwoDigits(seconds);
}

std::string ShortenMiddle(const std::string& text, int maxCharacters) {
  // Counted in characters, not bytes, so a multi-byte letter is never cut in two.
  const QString wide = QString::fromStdString(text);
  if (wide.isEmpty() || wide.size() <= maxCharacters) return text;
  // With a maximum of 40, keep is (40 - 3) / 2 = 18, so the result has 18 + 3 + 18 = 39
  // characters. A maximum below 5 keeps no letters and leaves just the dots.
  const int keep = std::max(0, (maxCharacters - 3) / 2);
  return (wide.left(keep) + "..." + wide.right(keep)).toStdString();
}

std::optional<engine::RunContext> PrepareDesktopRun() {
  MainWindow* window = TheMainWindow();
  if (window == nullptr) return std::nullopt;
  engine::Job& job = engine::g_job;

  const std::string input(util::Trim(window->InputField()->text().toStdString()));
  // Stored before the checks, so it also holds the input of a run they refuse.
  g_session.rememberedInputPath = input;
  // Nothing of an earlier run may stay in the list. When neither branch below adds a file, it
  // stays empty and the first check reports that.
  job.inputs.clear();
  if (!input.empty() && platform::IsExistingFolder(input)) {
    // The folder is read again: files may have come or gone since it was chosen.
    job.inputBaseFolder = input.back() == '/' ? input : input + "/";
    AddFolderInputs(job.inputBaseFolder);
  } else if (engine::AddInputFile(input)) {
    for (auto& [path, entry] : job.inputs) entry.relativeSubfolder.clear();
  }
  const std::int32_t jobs = settings::g_settings.parallelJobs;
  // A setting of 0 or less means one job for each available core.
  job.parallelJobs = jobs > 0 ? jobs : platform::AvailableCores();
  job.outputFolder =
      std::string(util::Trim(window->OutputFolderBox()->currentText().toStdString()));

  SetMainStatus("General", "Preparing");
  for (const PreRunCheck& check : kPreRunChecks) {
    if (!check.fails()) continue;
    // A failure without this flag leaves the status bar at the "Preparing" text.
    if (check.stopsStatus) SetMainStatus("Msg", "Conversion is not complete");
    // The argument is fetched after the check has run, so the folder warning shows the name with
    // its final slash.
    ShowMessageWarning(check.messageKey, check.argument != nullptr ? check.argument() : "");
    return std::nullopt;
  }
  std::optional<engine::RunContext> run =
      engine::PrepareRun(ChosenFormat(*window), job.outputFolder, engine::ConsoleLines::kNone);
  if (!run) {
    // The font the check found a moment ago is gone: the same warning as the check's.
    ShowMessageWarning("Invalid watermark font", S().font);
    return std::nullopt;
  }

  // Reached only with a prepared run, so a folder the checks refused is not remembered.
  if (RememberOutputFolder(job.outputFolder)) FillOutputFolderBox();
  SetMainStatus("General", "Converting");
  return run;
}

void StartConversion() {
  MainWindow* window = TheMainWindow();
  if (window == nullptr) return;
  if (std::optional<engine::RunContext> run = PrepareDesktopRun()) {
    // Run blocks until the window has closed, so the context moved into the window outlives the
    // worker that reads it.
    ProgressWindow progress(window, std::move(*run));
    progress.Run();
  }
}

ProgressWindow* ProgressWindow::Current() { return g_currentProgressWindow; }

// CustomizeWindowHint drops the default title-bar controls, which is why the wanted ones are named
// one by one.
ProgressWindow::ProgressWindow(QWidget* parent, engine::RunContext run)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      run_(std::move(run)) {
  const std::string title = Text("Dialog", "Convert Progress");
  setWindowTitle(QText(title));
  setFixedSize(300, 130);
  setModal(true);

  // Taken once, so the bar's range and the counts in the texts agree for the whole run.
  fileCount_ = static_cast<int>(engine::g_job.inputs.size());
  status_ = new QLabel(this);
  status_->setObjectName("statusText");
  status_->setGeometry(10, 13, kTextWidth, 20);
  time_ = new QLabel(this);
  time_->setObjectName("timeText");
  time_->setGeometry(10, 33, kTextWidth, 20);
  time_->setText(QText(resources::ExpandPlaceholders(Text("Dialog", "Time Remaining"),
                                                     Text("Dialog", "Time Unknown"))));
  bar_ = new QProgressBar(this);
  bar_->setGeometry(10, 60, kTextWidth, 20);
  // Three files give a range of 0 to 3000, and a progress of 1.5 files puts the bar at 1500. The
  // minimum of one file avoids the range 0 to 0, which Qt draws as a busy indicator.
  bar_->setRange(0, std::max(1, fileCount_) * kStepsPerFile);
  bar_->setValue(0);
  bar_->setTextVisible(false);
  ok_ = new QPushButton(QText(Text("Dialog", "OK")), this);
  ok_->setGeometry(110, 95, 80, 25);
  ok_->setDefault(true);
  ok_->setEnabled(false);
  // accept does not pass through CloseRequested, so it must wait for the end by itself.
  connect(ok_, &QPushButton::clicked, this, [this] {
    if (seenEnded_) accept();
  });
  // Few files finish before a time estimate means anything.
  if (fileCount_ < 5) {
    time_->hide();
    bar_->move(10, 50);
  }

  // The average over nine sample characters, or 7 pixels when the font reports no width. At 7
  // pixels a line holds 280 / 7 = 40 characters.
  const int measured = QFontMetrics(font()).horizontalAdvance(QStringLiteral("abc123:\\-")) / 9;
  characterWidth_ = measured > 0 ? measured : 7;
  maxCharacters_ = kTextWidth / characterWidth_;

  timer_ = new QTimer(this);
  timer_->setInterval(kPollMilliseconds);
  connect(timer_, &QTimer::timeout, this, &ProgressWindow::Poll);
}

// Run normally leaves no thread behind. If one is still running, it must end before the members
// go: it reads run_ and sets workerDone_, and destroying a joinable std::thread terminates the
// program.
ProgressWindow::~ProgressWindow() {
  if (worker_.joinable()) {
    engine::RequestStop();
    worker_.join();
  }
  if (g_currentProgressWindow == this) g_currentProgressWindow = nullptr;
}

void ProgressWindow::StartWorker() {
  // Done before the thread exists, so neither the worker nor the first poll meets a status that is
  // not yet prepared.
  engine::PrepareRunStatus();
  try {
    worker_ = std::thread([this] {
      // Each file in a child process: a decoder crash fails the file, not the window.
      engine::ConversionWorkerWith(run_, engine::ConvertFileInChild);
      workerDone_ = true;
    });
    workerStarted_ = true;
  } catch (const std::system_error&) {
    // No thread: the window never reaches its end, and closing it ends the run.
    engine::RequestStop();
    workerStarted_ = false;
  }
}

void ProgressWindow::Run() {
  g_currentProgressWindow = this;
  QWidget* main = parentWidget();
  if (main != nullptr) {
    move(main->frameGeometry().center() - QPoint(width() / 2, height() / 2));
  }
  show();
  if (main != nullptr) main->setEnabled(false);
  // Disabling the main window also disabled its children, this dialog among them. Without this
  // line the dialog would take no input.
  setEnabled(true);
  activateWindow();
  runClock_.start();
  StartWorker();
  lastShownIndex_ = 0;
  stopped_ = false;
  timer_->start();
  exec();
  timer_->stop();
  // Both accept and reject wait for seenEnded_, by which time Poll has joined the thread. This
  // join covers any other way out of exec.
  if (worker_.joinable()) worker_.join();
  if (main != nullptr) {
    // Enabled before it is activated, since a disabled window cannot take the focus.
    main->setEnabled(true);
    main->activateWindow();
    main->setFocus();
  }
  g_currentProgressWindow = nullptr;
}

void ProgressWindow::Poll() {
  // Poll is called by the timer and by CloseRequested. The timer keeps running after the end, and
  // this return keeps the closing steps from being repeated.
  if (!workerStarted_ || seenEnded_) return;
  const std::string progressTitle = Text("Dialog", "Convert Progress");
  std::int32_t index = 0;
  std::string message;
  std::int64_t duration = 0;
  std::int32_t converted = 0;
  double done = 0.0;
  // Read before the status. If the worker ends in between, the next poll handles it; the other
  // order could pair a true flag with counts taken before the last file was finished.
  const bool ended = workerDone_;
  {
    // One short hold makes the values belong together and keeps the worker from waiting while
    // widgets are updated.
    std::lock_guard guard(engine::g_runStatus.lock);
    index = engine::g_runStatus.processedIndex;
    message = engine::g_runStatus.currentMessage;
    duration = engine::g_runStatus.lastDurationMs;
    converted = engine::g_runStatus.convertedCount;
    done = engine::g_runStatus.filesProgress;
  }
  const std::string count = std::to_string(fileCount_);
  const std::string progress =
      resources::ExpandPlaceholders(Text("Msg", "Progress"), std::to_string(index), count);

  if (!ended) {
    // The bar moves with every page; the texts change when the worker starts another file.
    bar_->setValue(static_cast<int>(done * kStepsPerFile));
    if (index <= lastShownIndex_) return;
    lastShownIndex_ = index;
    setWindowTitle(QText(progressTitle + " " + progress));
    // The width is an estimate from the average character: 50 characters at 7 pixels make 350,
    // more than 280, so the message is shortened.
    if (static_cast<int>(QString::fromStdString(message).size()) * characterWidth_ > kTextWidth) {
      message = ShortenMiddle(message, maxCharacters_);
    }
    status_->setText(QText(message));
    if (fileCount_ >= 5 && duration != 0) {
      // Files run side by side: the time left follows from the work done so far.
      const std::int64_t elapsed = runClock_.elapsed();
      // With 10 files and 2.5 of them done after 5000 ms, the rest takes 5000 * 7.5 / 2.5 = 15000
      // ms. With no progress to go by, the last duration is multiplied by the files left, the
      // current one included.
      const std::int64_t left =
          done > 0.0
              ? static_cast<std::int64_t>(static_cast<double>(elapsed) * (fileCount_ - done) / done)
              : duration * (fileCount_ - index + 1);
      time_->setText(QText(
          resources::ExpandPlaceholders(Text("Dialog", "Time Remaining"), FormatDuration(left))));
    }
    return;
  }

  // Set first, because a warning that runs an event loop lets the timer call Poll again before
  // this call has returned.
  seenEnded_ = true;
  if (worker_.joinable()) worker_.join();
  // After a stop the bar and the time text stay where the run broke off.
  if (stopped_) {
    const std::string stoppedText = Text("Msg", "Conversion is not complete");
    SetMainStatus("Msg", "Conversion is not complete");
    setWindowTitle(QText(stoppedText + " " + progress));
    status_->setText(QText(stoppedText));
  } else {
    const std::string completeText = Text("Msg", "Conversion complete");
    SetMainStatus("Msg", "Conversion complete");
    setWindowTitle(QText(completeText + " " + progress));
    status_->setText(QText(resources::ExpandPlaceholders(Text("Msg", "Files converted"),
                                                         std::to_string(converted), count)));
    time_->setText(
        QText(resources::ExpandPlaceholders(Text("Dialog", "Time Remaining"), "00:00:00")));
    bar_->setValue(bar_->maximum());
  }
  ok_->setEnabled(true);
  ok_->setFocus();
  // Last, so the window already shows the result when the warning appears.
  ReportStoppedFiles();
}

void ProgressWindow::ReportStoppedFiles() {
  std::vector<engine::RunStatus::StoppedFile> stopped;
  {
    std::lock_guard guard(engine::g_runStatus.lock);
    stopped = engine::g_runStatus.stoppedFiles;
  }
  std::string text;
  for (const auto& file : stopped) {
    if (!text.empty()) text += "\n";
    text += resources::ExpandPlaceholders(Text("Msg", "Converter stopped"), file.inputPath,
                                          std::to_string(file.signal));
  }
  if (!text.empty()) ShowWarning(text);
}

bool ProgressWindow::CloseRequested() {
  // Picks up an end the timer has not reported yet, so a finished run raises no question.
  Poll();
  if (!workerStarted_ || seenEnded_) return true;
  const bool stop = AskWarningQuestion(Text("Msg", "Warning"), Text("Msg", "Ask break conversion"));
  // seenEnded_ is read again because the run can end while the question is open, and a completed
  // run must not be marked as stopped. A yes only requests the stop; the window stays until the
  // worker has ended and it is closed again.
  if (stop && !seenEnded_) {
    stopped_ = true;
    engine::RequestStop();
  }
  return false;
}

// The event itself is refused and a permitted close goes through QDialog::reject, which ends exec.
// Calling this class's own reject here would ask the question twice.
void ProgressWindow::closeEvent(QCloseEvent* event) {
  event->ignore();
  if (CloseRequested()) QDialog::reject();
}

// QDialog calls this for the Escape key, which thus follows the same rules as the close button.
void ProgressWindow::reject() {
  if (CloseRequested()) QDialog::reject();
}

}  // namespace quarlin::desktop
