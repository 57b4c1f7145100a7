#pragma once
// The long options of the command line and of profile files: one table, each row bound to a
// setting, with the rule that turns the option's text into the stored value.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "settings/settings.h"

namespace quarlin::console {

// kRunValue and kRunFlag are options of one command-line run rather than settings: their
// selector is a RunOption, and profiles do not take them.
enum class OptionKind : std::uint8_t {
  kInteger,
  kReal,
  kKeyword,
  kText,
  kFlag,
  kRunValue,
  kRunFlag
};
enum RunOption : int { kInputFolder, kRecursive, kInputList, kSkipExisting, kReport, kShard };
enum class OptionSource : std::uint8_t { kCommandLine, kProfile };
enum class OptionResult : std::uint8_t { kApplied, kNotAnOption, kMissingValue };

// A second setting an option sets with a fixed value (the switch that enables the step).
struct SideEffect {
  bool present = false;
  settings::SettingId setting{};
  std::int8_t value = 0;
};

struct OptionRow {
  std::string_view name;         // upper case, with the leading "--"
  std::string_view profileName;  // the name a profile uses instead, when it differs; else ""
  OptionKind kind;
  int selector;  // keyword vocabulary, the RunOption of a run option, or -1
  settings::SettingId target;
  std::int8_t flagValue;  // what a flag stores
  SideEffect sideEffect;
};

std::span<const OptionRow> OptionTable();
// The row answering to the name (any letter case) in that source, or nullptr.
const OptionRow* FindOption(std::string_view name, OptionSource source);

// Optional sign, then "$" and hexadecimal digits, "%" and binary digits, or decimal digits,
// after leading blanks and tabs; reading stops at the first character that does not fit.
// Computed in 64 bits, wrapping on overflow; no digits give 0.
std::int64_t ParseOptionInteger(std::string_view text);

// Applies one option: a flag sets its value whatever the text says; on the command line a
// value that is empty or begins with "--" is missing and changes nothing.
OptionResult ApplyOption(std::string_view name, std::string_view value, OptionSource source);

// Applies the keys of the file's first [CLI] group in file order; a key that is no option is
// named in a warning with the file and line. False when the path is empty or the file cannot
// be read (missing, a folder, not a regular file, no access).
bool ReadProfile(const std::string& path);

// Where a profile set a setting's current value, so that an error about the value can say.
struct ValueOrigin {
  std::string file;  // the profile's path as given
  int line = 0;
};
// The profile line that set the current value of `id`; nullptr when the value is a default
// or came from the command line.
const ValueOrigin* ProfileOrigin(settings::SettingId id);
void ResetValueOrigins();

}  // namespace quarlin::console
