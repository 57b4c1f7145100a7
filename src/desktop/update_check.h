#pragma once
// Asks the maker's web server whether a newer version exists, on demand and on a schedule.
// The URL and time limits can be changed by tests: see web_targets.h and version_fetch.h.

#include <cstdint>
#include <string>

class QWidget;

namespace quarlin::desktop {

// The command `Check For New Version`: fetches the version file and tells the result in one of
// three boxes (connection problems, new version with Yes/No to open the product page, no
// update). Does not change `Update Date`. The exchange runs off the window thread: the call
// returns at once, and the box comes when the exchange ends (nothing while one is running
// already, and nothing when `parent` has gone meanwhile).
void CheckForUpdatesNow(QWidget* parent);
// True from the start of a check until its outcome has been shown.
bool UpdateCheckRunning();
// Gives up a running check and waits for its thread (within about a second); the desktop
// calls it before the program ends.
void EndUpdateCheck();

// Called once by the desktop start after the window is shown: when `General` / `Update Range`
// is not "never" and its interval has passed since `Update Date`, asks whether to check now
// (and checks on Yes). Whenever it asked, `Update Date` becomes now.
void RunScheduledUpdateCheck(QWidget* parent);

// Days between scheduled checks for `Update Range` (0 → 1, 1 → 7, 3 → 90, 4 → 180, others 30).
int UpdateIntervalDays(int updateRange);
// True when the scheduled question is due at `now` (local clock seconds).
bool ScheduledCheckDue(int updateRange, std::int64_t updateDate, std::int64_t now);
// The server's version number from the fetched text: its leading digits, 0 without any.
int ServerVersionNumber(const std::string& fetched);

// The boxes of the check, for tests that must read them without a person closing them.
enum class UpdateBox : std::uint8_t {
  ConnectionProblem,  // error icon, OK
  NewVersion,         // question icon, Yes and No
  NoUpdate,           // information icon, OK
  AskToCheck,         // the scheduled question, Yes and No
};
struct UpdateBoxText {
  UpdateBox kind;
  std::string title;
  std::string text;
};
// Shows the box and returns true for Yes (false for the boxes without a question).
using UpdateBoxPresenter = bool (*)(QWidget* parent, const UpdateBoxText& box);
// Replaces the presenter (nullptr restores the QMessageBox one); returns the previous.
UpdateBoxPresenter SetUpdateBoxPresenter(UpdateBoxPresenter presenter);

}  // namespace quarlin::desktop
