/*
 * Ties each command number to its text, icon, shortcut and action in one constant table, and lays
 * out the menu bar and the toolbar as lists of the same ids. A chosen entry comes back as a
 * number, which RunCommand resolves through FindCommand before calling the action. A new command
 * therefore needs an id in the header, a row in the table and, if it is to be seen there, a place
 * in a layout. The rest works out what the help commands open: the installed manual and the
 * feedback mail link.
 */
#include "desktop/commands.h"

#include <QString>
#include <QUrl>

#include <array>

#include "desktop/dialogs.h"
#include "desktop/input_output.h"
#include "desktop/main_window.h"
#include "desktop/preferences/preferences_window.h"
#include "desktop/preview_window.h"
#include "desktop/progress.h"
#include "desktop/shell_open.h"
#include "desktop/update_check.h"
#include "desktop/web_targets.h"
#include "platform/files.h"
#include "quarlin_build_config.h"
#include "settings/identity.h"

namespace quarlin::desktop {

namespace {

using resources::IconSlot;
using enum CommandId;

// Closes the window rather than quitting the application directly, so the window still gets its
// close event. Without a main window nothing happens.
void ExitCommand() {
  if (MainWindow* window = TheMainWindow()) window->close();
}
void ManualCommand() { ShellOpen(QString::fromStdString(ManualPath())); }
void FeedbackCommand() { ShellOpen(QString::fromStdString(FeedbackLink())); }
void HomepageCommand() { ShellOpen(QString::fromStdString(ProductPageUrl())); }
void UpdateCommand() { CheckForUpdatesNow(TheMainWindow()); }
// The preferences window is modal: the main window stays disabled until it is closed.
void OpenPreferencesOn(int page) {
  // Enabling the window again straight after the call is right only because OpenPreferencesWindow
  // comes back once the preferences are closed. If it returned earlier, the main window would be
  // usable behind the open preferences.
  MainWindow* window = TheMainWindow();
  if (window != nullptr) window->setEnabled(false);
  OpenPreferencesWindow(window, page);
  if (window != nullptr) window->setEnabled(true);
}
void PreferencesCommand() { OpenPreferencesOn(0); }
// The same window as Preferences, opened at page index 3 instead of 0. The number has to follow if
// the order of the pages changes.
void OutputOptionsCommand() { OpenPreferencesOn(3); }
void AboutCommand() { OpenAboutWindow(TheMainWindow()); }
void CustomConverterCommand() { OpenCustomConverterWindow(TheMainWindow()); }

// clang-format off
constexpr std::array<Command, 15> kCommands = {{
  {New,                 "New",                   IconSlot::New,             "Ctrl+N", [] { desktop::New(); }},
  {SelectInputFile,     "Select Input File",     IconSlot::Add,             "",       [] { desktop::SelectInputFile(); }},
  {SelectInputFolder,   "Select Input Folder",   IconSlot::InFolder,        "",       [] { desktop::SelectInputFolder(); }},
  {SelectOutputFolder,  "Select Output Folder",  IconSlot::OutFolder,       "",       desktop::SelectOutputFolder},
  {Exit,                "Exit",                  IconSlot::Exit,            "Alt+X",  ExitCommand},
  {Convert,             "Convert",               IconSlot::Convert,         "F5",     StartConversion},
  {Preview,             "Preview",               IconSlot::InFiles,         "F6",     OpenPreviewWindow},
  {CustomConverter,     "Custom Converter",      IconSlot::CustomConverter, "",       CustomConverterCommand},
  {Preferences,         "Preferences",           IconSlot::Preferences,     "",       PreferencesCommand},
  {OutputFormatOptions, "Output Format Options", IconSlot::OutFormat,       "",       OutputOptionsCommand},
  {Manual,              "Manual",                IconSlot::Help,            "F1",     ManualCommand},
  {SendFeedback,        "Send Feedback",         IconSlot::Email,           "",       FeedbackCommand},
  {VisitHomepage,       "Visit Homepage",        IconSlot::Web,             "",       HomepageCommand},
  {CheckForNewVersion,  "Check For New Version", IconSlot::Updates,         "",       UpdateCommand},
  {About,               "About",                 IconSlot::About,           "",       AboutCommand},
}};

// An empty optional marks a gap because no plain number could do so as naturally: 0 is already the
// command New.
constexpr std::optional<CommandId> kSeparator = std::nullopt;

// The lists hold ids only; text, icon and action come from the table row with the same id. A row
// may exist without a place in a layout: OutputFormatOptions is in the table but in none of these
// lists.
constexpr std::array<std::optional<CommandId>, 7> kFileMenu = {
  New, kSeparator, SelectInputFile, SelectInputFolder, SelectOutputFolder, kSeparator, Exit};
constexpr std::array<std::optional<CommandId>, 6> kConverterMenu = {
  Convert, Preview, kSeparator, CustomConverter, kSeparator, Preferences};
constexpr std::array<std::optional<CommandId>, 7> kHelpMenu = {
  Manual, kSeparator, SendFeedback, VisitHomepage, CheckForNewVersion, kSeparator, About};

// Each entry holds a span over one of the arrays above, not a copy. That works because those
// arrays live as long as the program; a span over a local array would dangle.
const std::array<MenuLayout, 3> kMenuBar = {{
  {"File",      kFileMenu},
  {"Converter", kConverterMenu},
  {"Help",      kHelpMenu},
}};

constexpr std::array<std::optional<CommandId>, 14> kMainToolbar = {
  New, SelectInputFile, SelectInputFolder, SelectOutputFolder, kSeparator,
  Preferences, kSeparator,
  Convert, Preview, kSeparator,
  Manual, SendFeedback, VisitHomepage, CheckForNewVersion};
// clang-format on

}  // namespace

std::span<const Command> CommandTable() { return kCommands; }

// The ids have gaps and the rows are in their own order, so a number is not an index and the rows
// are searched. Number 14 finds Convert in the sixth row, while 4 belongs to no row and gives
// nullptr. The pointer leads into the constant table and stays valid for the whole run.
const Command* FindCommand(int number) {
  for (const Command& command : kCommands) {
    if (static_cast<int>(command.id) == number) return &command;
  }
  return nullptr;
}

void RunCommand(int number) {
  const Command* command = FindCommand(number);
  if (command != nullptr && command->action != nullptr) command->action();
}

std::span<const MenuLayout> MenuBarLayout() { return kMenuBar; }
std::span<const std::optional<CommandId>> MainToolbarLayout() { return kMainToolbar; }

// ProgramFolder has to end in "/", because the file names are appended to it directly.
std::string ManualPath() { return ManualPath(platform::ProgramFolder()); }

std::string ManualPath(const std::string& programFolder) {
  return InstalledDataFile(programFolder, "pexmoor.html");
}

// The order of the candidates decides which copy wins when several exist. For a program in
// "/opt/q/bin/" the manual is looked for first as "/opt/q/bin/../share/pexmoor/pexmoor.html", then
// as "/opt/q/bin/pexmoor.html".
std::string InstalledDataFile(const std::string& programFolder, const std::string& name) {
  // Where themes are found too: the installed tree the program belongs to, wherever it was
  // moved; beside the program in a build or portable copy; else the configured prefix.
  const std::string candidates[] = {programFolder + "../share/pexmoor/" + name,
                                    programFolder + name,
                                    std::string(QUARLIN_INSTALL_DATADIR) + "/" + name};
  for (const std::string& path : candidates) {
    // An empty file is passed over just like a missing one, so it cannot hide a usable copy
    // further down the list.
    if (platform::FileSize(path) > 0) return path;
  }
  return candidates[0];
}

std::string FeedbackLink() {
  // The title contains spaces and may contain characters that have a meaning in a link. Encoded, "
  // Feedback" becomes "%20Feedback", and a "&" cannot end the subject early.
  const QByteArray subject =
      QUrl::toPercentEncoding(QString::fromStdString(settings::VersionedTitle() + " Feedback"));
  return SupportMailLink() + "?subject=" + subject.toStdString();
}

}  // namespace quarlin::desktop
