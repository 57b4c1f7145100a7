#include "desktop/update_check.h"

#include <QApplication>
#include <QMessageBox>
#include <QString>
#include <QWidget>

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
constexpr RangeInterval kIntervals[] = {
  {0, 1}, {1, 7}, {3, 90}, {4, 180},
};
// clang-format on
constexpr int kDefaultIntervalDays = 30;

const BoxLook& LookOf(UpdateBox kind) {
  for (const BoxLook& look : kBoxLooks) {
    if (look.kind == kind) return look;
  }
  return kBoxLooks[0];
}

bool ShowBoxWithQt(QWidget* parent, const UpdateBoxText& box) {
  const BoxLook& look = LookOf(box.kind);
  QMessageBox message(look.icon, QString::fromStdString(box.title),
                      QString::fromStdString(box.text),
                      look.question ? QMessageBox::Yes | QMessageBox::No : QMessageBox::Ok,
                      parent != nullptr ? parent : QApplication::activeWindow());
  if (look.question) message.setDefaultButton(QMessageBox::Yes);
  return message.exec() == QMessageBox::Yes;
}

UpdateBoxPresenter g_presenter = ShowBoxWithQt;

bool Present(QWidget* parent, UpdateBox kind) {
  const BoxLook& look = LookOf(kind);
  return g_presenter(parent, {kind, resources::LanguageText("Msg", look.titleKey),
                              resources::LanguageText("Msg", look.textKey)});
}

// The exchange blocks the windows for up to its time limit: show that the program is busy.
class BusyCursor {
 public:
  BusyCursor() : shown_(qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr) {
    if (shown_) QApplication::setOverrideCursor(Qt::WaitCursor);
  }
  ~BusyCursor() {
    if (shown_) QApplication::restoreOverrideCursor();
  }
  BusyCursor(const BusyCursor&) = delete;
  BusyCursor& operator=(const BusyCursor&) = delete;

 private:
  bool shown_;
};

int FetchServerVersion() {
  const BusyCursor busy;
  return ServerVersionNumber(FetchVersionText(VersionFileUrl(), settings::VersionedTitle()));
}

}  // namespace

int UpdateIntervalDays(int updateRange) {
  for (const RangeInterval& interval : kIntervals) {
    if (interval.range == updateRange) return interval.days;
  }
  return kDefaultIntervalDays;
}

bool ScheduledCheckDue(int updateRange, std::int64_t updateDate, std::int64_t now) {
  if (updateRange == kNeverCheck) return false;
  return updateDate + UpdateIntervalDays(updateRange) * kSecondsPerDay < now;
}

int ServerVersionNumber(const std::string& fetched) {
  int value = 0;
  for (const char c : fetched) {
    if (c < '0' || c > '9') break;
    value = value * 10 + (c - '0');
  }
  return value;
}

void CheckForUpdatesNow(QWidget* parent) {
  const int version = FetchServerVersion();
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

void RunScheduledUpdateCheck(QWidget* parent) {
  auto& general = settings::g_settings;
  const std::int64_t now = settings::LocalClockSeconds();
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
