#pragma once
// The main window's commands as data: menu entries, toolbar buttons and shortcuts send a
// command number, and the table maps it to its text, icon, shortcut and action.

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "resources/themes.h"

namespace quarlin::desktop {

// clang-format off
enum class CommandId : int {
  New                 = 0,
  Exit                = 3,
  SelectInputFile     = 5,
  SelectInputFolder   = 6,
  SelectOutputFolder  = 7,
  OutputFormatOptions = 8,
  Convert             = 14,
  Preview             = 15,
  CustomConverter     = 16,
  Preferences         = 17,
  Manual              = 18,
  SendFeedback        = 21,
  VisitHomepage       = 22,
  CheckForNewVersion  = 23,
  About               = 24,
};
// clang-format on

struct Command {
  CommandId id;
  std::string_view menuKey;   // `Menu` key of the menu text and the tooltip
  resources::IconSlot icon;   // menu and toolbar icon
  std::string_view shortcut;  // QKeySequence text, "" for none
  void (*action)();           // nullptr: not available in this build (shown disabled)
};

std::span<const Command> CommandTable();
const Command* FindCommand(int number);
// Performs the action of the command; numbers without an entry or an action are ignored.
void RunCommand(int number);

// A menu of the menu bar: its `Menu` title key and its entries, std::nullopt for a separator.
struct MenuLayout {
  std::string_view titleKey;
  std::span<const std::optional<CommandId>> entries;
};
std::span<const MenuLayout> MenuBarLayout();
// The main toolbar, left to right, std::nullopt for a separator.
std::span<const std::optional<CommandId>> MainToolbarLayout();

// The targets the help commands open through the shell: the HTML user manual shipped with
// the program, and the feedback mail link with its subject.
std::string ManualPath();
// The manual a program in `programFolder` (with a trailing "/") opens.
std::string ManualPath(const std::string& programFolder);
std::string FeedbackLink();
// A data file the program ships, `name` in the data folder of the tree in `programFolder`
// (with a trailing "/"), beside the program, or in the configured prefix; the first of them
// when none exists.
std::string InstalledDataFile(const std::string& programFolder, const std::string& name);

}  // namespace quarlin::desktop
