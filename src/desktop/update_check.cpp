/*
 * Compares the number at the start of a fetched text with the built-in version and tells the user
 * the result in a box. A worker thread only fetches and parses; it queues the number back to the
 * application object's thread, where the box is shown and the run is marked as over. Ending a
 * check raises a flag that the fetch watches, then joins the worker. The scheduled path asks
 * first, stores the time, and then starts the same run.
 */
#include "desktop/update_check.h"

#include <QApplication>
#include <QMessageBox>
#include <QMetaObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <atomic>
#include <system_error>
#include <thread>

#include "desktop/shell_open.h"
#include "desktop/version_fetch.h"
#include "desktop/web_targets.h"
#include "resources/language.h"
#include "settings/identity.h"
#include "settings/settings.h"
#include "util/text_util.h"

namespace quarlin::desktop {

namespace {

constexpr int kNeverCheck = settings::kUpdateRangeNever;
constexpr std::int64_t kSecondsPerDay = 86400;

// clang-format off
struct BoxLook {
  UpdateBox kind;
  QMessageBox::Icon icon;
  bool question;
  const char* titleKey;
  const char* textKey;
};
constexpr BoxLook kBoxLooks[] = {
  {UpdateBox::ConnectionProblem, QMessageBox::Critical,    false, "Error",             "Internet connection problems"},
  {UpdateBox::NewVersion,        QMessageBox::Question,    true,  "New Update",        "New Update Text"},
  {UpdateBox::NoUpdate,          QMessageBox::Information, false, "No Update",         "No Update Text"},
  {UpdateBox::AskToCheck,        QMessageBox::Question,    true,  "Check for Updates", "Ask check for updates"},
};

struct RangeInterval {
  int range;
  int days;
};
// Range 2 has no row, so it gets the 30-day default, as does a number outside the table.
constexpr RangeInterval kIntervals[] = {
  {0, 1}, {1, 7}, {3, 90}, {4, 180},
};
// clang-format on
constexpr int kDefaultIntervalDays = 30;

const BoxLook& LookOf(UpdateBox kind) {
  for (const BoxLook& look : kBoxLooks) {
    if (look.kind == kind) return look;
  }
  // Reached only for a kind without a row: a new UpdateBox value needs its own row, or it shows
  // the connection error.
  return kBoxLooks[0];
}

bool ShowBoxWithQt(QWidget* parent, const UpdateBoxText& box) {
  const BoxLook& look = LookOf(box.kind);
  QMessageBox message(look.icon, QString::fromStdString(box.title),
                      QString::fromStdString(box.text),
                      look.question ? QMessageBox::Yes | QMessageBox::No : QMessageBox::Ok,
                      parent != nullptr ? parent : QApplication::activeWindow());
  if (look.question) message.setDefaultButton(QMessageBox::Yes);
  // A box with only an OK button ends with Ok, so it counts as false.
  return message.exec() == QMessageBox::Yes;
}

UpdateBoxPresenter g_presenter = ShowBoxWithQt;

bool Present(QWidget* parent, UpdateBox kind) {
  const BoxLook& look = LookOf(kind);
  return g_presenter(parent, {kind, resources::LanguageText("Msg", look.titleKey),
                              resources::LanguageText("Msg", look.textKey)});
}

// The exchange runs on a thread of its own, so the windows go on while a slow server takes
// its time; the window thread shows the outcome when it ends. One check at a time.
class UpdateCheckRun {
 public:
  ~UpdateCheckRun() { End(); }

  bool Running() const { return running_; }

  void Start(QWidget* parent) {
    // This stays true while the outcome box is open, so a second request made during the box is
    // ignored.
    if (running_) return;
    Join();  // the last one has finished: only its thread is left to collect
    std::string url = VersionFileUrl();
    std::string agent = settings::VersionedTitle();
    const FetchLimits limits = FetchLimitsFromEnvironment();
    running_ = true;
    // Lowered only after Join, so a previous worker cannot see its cancellation withdrawn.
    cancelled_ = false;
    parent_ = parent;
    // A null QPointer alone cannot tell a check started without a window from one whose window was
    // destroyed since.
    hadParent_ = parent != nullptr;
    ShowBusy(true);
    try {
      // Assigning to a thread that is still joinable would terminate the program, which is why
      // Join comes first.
      thread_ = std::thread([this, url = std::move(url), agent = std::move(agent), limits] {
        const int version = ServerVersionNumber(FetchVersionText(url, agent, limits, &cancelled_));
        // Widgets may be used only on the application's thread, so the worker posts the number
        // there instead of calling Finish itself.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [this, version] { Finish(version); },
            Qt::QueuedConnection);
      });
    } catch (const std::system_error&) {
      // No thread to be had: check here, as a blocking check is better than none.
      Finish(ServerVersionNumber(FetchVersionText(url, agent, limits)));
    }
  }

  // Gives up a running exchange and waits for its thread; no outcome is shown.
  void End() {
    // The flag goes up before the join; otherwise the join would last until the fetch ended by
    // itself or by its time limits.
    cancelled_ = true;
    Join();
    if (running_) ShowBusy(false);
    running_ = false;
  }

 private:
  void Join() {
    if (thread_.joinable()) thread_.join();
  }

  static void ShowBusy(bool busy) {
    // Override cursors form a stack, so a busy cursor set here needs exactly one restore. Without
    // a QApplication there is no cursor to change.
    if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr) return;
    if (busy) {
      QApplication::setOverrideCursor(Qt::BusyCursor);
    } else {
      QApplication::restoreOverrideCursor();
    }
  }

  void Finish(int version) {
    // End may have run while this call was still queued. It has restored the cursor already, and a
    // second restore could remove someone else's.
    if (!running_) return;  // ended meanwhile
    ShowBusy(false);
    // A window closed meanwhile takes the outcome with it.
    if (!cancelled_ && !(hadParent_ && parent_.isNull())) ShowOutcome(parent_.data(), version);
    running_ = false;
  }

  static void ShowOutcome(QWidget* parent, int version) {
    // 0 stands for a failed fetch as well as for a text that does not begin with a digit.
    if (version == 0) {
      Present(parent, UpdateBox::ConnectionProblem);
    } else if (version > settings::kVersionNumber) {
      if (Present(parent, UpdateBox::NewVersion)) {
        ShellOpen(QString::fromStdString(ProductPageUrl()));
      }
    } else {
      Present(parent, UpdateBox::NoUpdate);
    }
  }

  std::thread thread_;
  std::atomic<bool> cancelled_{false};
  bool running_ = false;  // the rest is the window thread's only
  QPointer<QWidget> parent_;
  bool hadParent_ = false;
};

UpdateCheckRun g_updateCheck;

}  // namespace

int UpdateIntervalDays(int updateRange) {
  for (const RangeInterval& interval : kIntervals) {
    if (interval.range == updateRange) return interval.days;
  }
  return kDefaultIntervalDays;
}

bool ScheduledCheckDue(int updateRange, std::int64_t updateDate, std::int64_t now) {
  // Tested first, because UpdateIntervalDays gives every range some interval, this one too.
  if (updateRange == kNeverCheck) return false;
  // With range 1 and a date of 1000000, the interval is 7 * 86400 = 604800 seconds, so the
  // question is due from 1604801 on, not yet at 1604800.
  return updateDate + UpdateIntervalDays(updateRange) * kSecondsPerDay < now;
}

int ServerVersionNumber(const std::string& fetched) {
  int value = 0;
  for (const char c : fetched) {
    if (c < '0' || c > '9') break;
    // "12b" gives 1, then 12, and stops at the letter. FetchVersionText returns at most three
    // characters, so its texts give 999 at most.
    value = value * 10 + (c - '0');
  }
  return value;
}

void CheckForUpdatesNow(QWidget* parent) { g_updateCheck.Start(parent); }

bool UpdateCheckRunning() { return g_updateCheck.Running(); }

void EndUpdateCheck() { g_updateCheck.End(); }

void RunScheduledUpdateCheck(QWidget* parent) {
  auto& general = settings::g_settings;
  const std::int64_t now = util::LocalClockSeconds();
  if (!ScheduledCheckDue(general.updateRange, general.updateDate, now)) return;
  const bool check = Present(parent, UpdateBox::AskToCheck);
  // Set before the check so the question does not return however the check ends.
  general.updateDate = static_cast<std::int32_t>(now);
  if (check) CheckForUpdatesNow(parent);
}

UpdateBoxPresenter SetUpdateBoxPresenter(UpdateBoxPresenter presenter) {
  const UpdateBoxPresenter previous = g_presenter;
  g_presenter = presenter != nullptr ? presenter : ShowBoxWithQt;
  return previous;
}

}  // namespace quarlin::desktop
