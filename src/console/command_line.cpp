#include "console/command_line.h"

#include <algorithm>
#include <random>
#include <span>
#include <string_view>

#include "console/console_run.h"
#include "console/console_texts.h"
#include "console/desktop_hook.h"
#include "console/option_docs.h"
#include "console/options.h"
#include "engine/job.h"
#include "platform/console.h"
#include "resources/language.h"
#include "settings/formats.h"
#include "settings/identity.h"
#include "settings/settings.h"
#include "util/text_util.h"

namespace quarlin::console {

CommandLineValues g_commandLine;

void ResetCommandLine() {
  g_commandLine = CommandLineValues{};
  ResetValueOrigins();
}

bool DebugMode() { return g_commandLine.debugMode == "DEBUG"; }

namespace {

constexpr int kExitDone = 0;
constexpr int kExitError = 1;

constexpr std::string_view kErrorPrefix = "Error: ";
constexpr std::string_view kIncorrectParameters = "Incorrect number of parameters";
constexpr std::string_view kInvalidProfile = "Invalid profile file";
constexpr std::string_view kPressAnyKey = "Press any key to exit.";

// %s1% is the program name, %s2% an input format drawn anew for each example line. The example
// paths are the program's documented examples and stay as they are.
// clang-format off
constexpr std::string_view kUsage[] = {
  " ",
  "Usage: %s1% -i <filename> [options]",
  " ",
  "  %s1% -i example.%s2%",
  "  %s1% -i c:\\tmp\\example.%s2%",
  "  %s1% -i c:\\tmp\\example.%s2% -o d:\\converted",
  "  %s1% -i c:\\tmp\\example.%s2% -o d:\\converted --jpg-quality=95",
  " ",
  "Options:",
  " ",
  "  -h, -?, --help            Display this help and exit",
  "  -i FILE, --input=FILE     Set input file",
  "  -o PATH, --output=PATH    Set output folder",
  "  -c STR, --conversion=STR  Set output extension, STR = (jpg | bmp | ...)",
  " ",
  "Advanced options:",
  " ",
  "  --width=NUM               Set output image width",
  "  --height=NUM              Set output image height",
  "  --filename-mask=STR       Define output filename format",
  "  --flip-horizontal         Flip output image horizontally",
  "  --flip-vertical           Flip output image vertically",
  "  --brightness=NUM          Set output image brightness, NUM = -100..100",
  "  --contrast=NUM            Set output image contrast, NUM = -100..100",
  "  --gamma=NUM               Set output image gamma, NUM = 0.01..9.99",
  "  --invert                  Invert output image",
  "  --greyscale               Greyscale output image",
  "  --profile=FILE            Set configuration file with required settings",
  "    ...                     See man quarlin for all available options",
  " ",
  "Other options:",
  " ",
  "  -q, --quiet               Don't print status messages to stdout",
  "  -d, --debug               Print debug information to stdout",
  "  -p, --pause               Pause at exit",
  "  -v, --version             Display version information and exit",
};
// clang-format on

// The usage's batch section: a line for each batch option of the option table, in the
// table's order, with the value name its documentation gives. A test checks that every batch
// option of the table has its line here.
struct UsageSummary {
  std::string_view option;  // as the option table spells it
  std::string_view text;
};
// clang-format off
constexpr UsageSummary kBatchUsage[] = {
  {"--JOBS",          "Pages converted at once, NUM = 0 (every core)..4096"},
  {"--INPUT-FOLDER",  "Convert the .tif and .tiff files in FOLDER"},
  {"--RECURSIVE",     "With --input-folder, also those of its subfolders"},
  {"--INPUT-LIST",    "Convert the files named in FILE, one a line (- = stdin)"},
  {"--SKIP-EXISTING", "Skip inputs whose output files all exist"},
  {"--REPORT",        "Write a JSON line for each page to FILE"},
  {"--SHARD",         "Convert only the K-th of every N inputs"},
};
// clang-format on
constexpr std::string_view kBatchHeading = "Batch options:";
// The usage line before which the batch section stands.
constexpr std::string_view kAfterBatch = "Other options:";
// Option names are padded to this column, as in the lines above.
constexpr std::size_t kSummaryColumn = 28;

std::vector<std::string> BatchUsageLines() {
  std::vector<std::string> lines{std::string(kBatchHeading), " "};
  for (const OptionRow& row : OptionTable()) {
    for (const UsageSummary& summary : kBatchUsage) {
      if (summary.option != row.name) continue;
      std::string line = "  " + util::ToLowerAscii(row.name);
      if (const std::string_view value = ValueNameOf(row); !value.empty()) {
        line += "=" + std::string(value);
      }
      line.resize(std::max(line.size() + 1, kSummaryColumn), ' ');
      lines.push_back(line + std::string(summary.text));
    }
  }
  lines.push_back(" ");
  return lines;
}

// Names that mean something only as the first parameter.
enum class FirstAction { kNone, kUninstall, kScreenshot, kVersion, kHelp };
struct FirstRule {
  std::string_view name;
  FirstAction action;
};
// clang-format off
constexpr FirstRule kFirstRules[] = {
  {"-U",        FirstAction::kUninstall},
  {"-T",        FirstAction::kScreenshot},
  {"-V",        FirstAction::kVersion},
  {"--VERSION", FirstAction::kVersion},
  {"-H",        FirstAction::kHelp},
  {"-?",        FirstAction::kHelp},
  {"--HELP",    FirstAction::kHelp},
};
// clang-format on

// Names read anywhere on the command line, in the order they are tried; the long options of
// the option table are tried between the value names and "--PROFILE".
enum class Action { kInput, kOutput, kConversion, kProfile, kDebug, kQuiet, kPause };
struct ParameterRule {
  std::string_view shortName;  // "" when there is none
  std::string_view longName;
  Action action;
};
// clang-format off
constexpr ParameterRule kValueRules[] = {
  {"-I", "--INPUT",      Action::kInput},
  {"-O", "--OUTPUT",     Action::kOutput},
  {"-C", "--CONVERSION", Action::kConversion},
};
constexpr ParameterRule kLaterRules[] = {
  {"",   "--PROFILE",    Action::kProfile},
  {"-D", "--DEBUG",      Action::kDebug},
  {"-Q", "--QUIET",      Action::kQuiet},
  {"-P", "--PAUSE",      Action::kPause},
};
// clang-format on

template <std::size_t N>
const ParameterRule* FindRule(const ParameterRule (&rules)[N], std::string_view name) {
  for (const ParameterRule& rule : rules) {
    if (name == rule.longName || (!rule.shortName.empty() && name == rule.shortName)) {
      return &rule;
    }
  }
  return nullptr;
}

FirstAction FindFirstAction(std::string_view name) {
  for (const FirstRule& rule : kFirstRules) {
    if (name == rule.name) return rule.action;
  }
  return FirstAction::kNone;
}

std::string WithoutEnclosingQuotes(std::string_view text) {
  while (text.starts_with('"')) text.remove_prefix(1);
  while (text.ends_with('"')) text.remove_suffix(1);
  return std::string(text);
}

std::string_view RandomInputFormat() {
  const auto list = settings::formats::InputFormatList();
  static std::minstd_rand generator(std::random_device{}());
  std::uniform_int_distribution<std::size_t> pick(0, list.size() - 1);
  return list[pick(generator)];
}

void PrintLines(const std::vector<std::string>& lines) {
  for (const std::string& line : lines) platform::WriteLine(line);
}

// "-I" takes the next parameter as its value, "--INPUT=" its own text after the "="; a value
// that is empty or begins with "-" is missing.
void ApplyValueRule(const ParameterRule& rule, std::string_view name, std::size_t& i) {
  std::string value;
  if (name == rule.shortName) {
    ++i;  // the next parameter is the value, even when there is none
    value = ParameterValue(i);
  } else {
    value = ParameterValue(i);
  }
  if (value.empty() || value.front() == '-') {
    g_commandLine.error = kIncorrectParameters;
    return;
  }
  value = WithoutEnclosingQuotes(value);
  switch (rule.action) {
    case Action::kInput: g_commandLine.inputPath = value; break;
    case Action::kOutput: g_commandLine.outputFolder = value; break;
    case Action::kConversion: g_commandLine.outputFormat = value; break;
    default: break;
  }
}

void ApplyLaterRule(const ParameterRule& rule, std::size_t i) {
  switch (rule.action) {
    case Action::kProfile: {
      const std::string value = ParameterValue(i);
      if (value.empty() || value.starts_with("--")) {
        g_commandLine.error = kIncorrectParameters;
      } else if (!ReadProfile(WithoutEnclosingQuotes(value))) {
        g_commandLine.error = kInvalidProfile;
      }
      break;
    }
    case Action::kDebug: g_commandLine.debugMode = "DEBUG"; break;
    case Action::kQuiet: g_commandLine.quiet = true; break;
    case Action::kPause: g_commandLine.pause = true; break;
    default: break;
  }
}

// Callers may pass options of other versions, so what is not known is ignored, but said: a
// misspelt option or a second file the shell expanded would otherwise vanish without a word.
void WarnIgnored(std::size_t i) {
  const std::string_view parameter = util::Trim(g_commandLine.parameters[i]);
  if (parameter.empty()) return;
  if (!parameter.starts_with('-')) {
    platform::WriteErrorLine(resources::ExpandPlaceholders(texts::kIgnoredParameter, parameter));
    return;
  }
  // Names that mean something as the first parameter are known, wherever they stand.
  if (FindFirstAction(ParameterName(i)) != FirstAction::kNone) return;
  const std::string_view name =
      parameter.starts_with("--") ? parameter.substr(0, parameter.find('=')) : parameter;
  platform::WriteErrorLine(resources::ExpandPlaceholders(texts::kUnknownOption, name));
}

// Reads every parameter in order until the first error.
void ExamineParameters() {
  const std::size_t count = g_commandLine.parameters.size();
  for (std::size_t i = 0; i < count && g_commandLine.error.empty(); ++i) {
    const std::string name = ParameterName(i);
    if (name.empty()) {
      WarnIgnored(i);
      continue;
    }
    if (const ParameterRule* rule = FindRule(kValueRules, name)) {
      if (rule->action == Action::kInput) g_commandLine.inputGiven = true;
      ApplyValueRule(*rule, name, i);
      continue;
    }
    if (name.starts_with("--")) {
      const OptionResult result = ApplyOption(name, ParameterValue(i), OptionSource::kCommandLine);
      if (result == OptionResult::kMissingValue) g_commandLine.error = kIncorrectParameters;
      if (result != OptionResult::kNotAnOption) continue;
    }
    if (const ParameterRule* rule = FindRule(kLaterRules, name)) {
      ApplyLaterRule(*rule, i);
    } else {
      WarnIgnored(i);
    }
  }
}

}  // namespace

std::string ParameterName(std::size_t i) {
  if (i >= g_commandLine.parameters.size()) return {};
  const std::string_view parameter = util::Trim(g_commandLine.parameters[i]);
  if (!parameter.starts_with('-')) return {};
  if (parameter.starts_with("--")) {
    return util::ToUpperAscii(parameter.substr(0, parameter.find('=')));
  }
  return util::ToUpperAscii(parameter);
}

std::string ParameterValue(std::size_t i) {
  if (i >= g_commandLine.parameters.size()) return {};
  const std::string_view parameter = util::Trim(g_commandLine.parameters[i]);
  if (parameter.starts_with("--")) {
    const auto equals = parameter.find('=', 2);
    if (equals != std::string_view::npos) return std::string(parameter.substr(equals + 1));
  }
  return std::string(parameter);
}

std::vector<std::string> UsageLines() {
  std::vector<std::string> lines;
  for (const std::string_view line : kUsage) {
    if (line == kAfterBatch) {
      for (std::string& batchLine : BatchUsageLines()) lines.push_back(std::move(batchLine));
    }
    lines.push_back(
        resources::ExpandPlaceholders(line, g_commandLine.programName, RandomInputFormat()));
  }
  return lines;
}

std::vector<std::string_view> CommandLineNames() {
  std::vector<std::string_view> names;
  for (const FirstRule& rule : kFirstRules) names.push_back(rule.name);
  using Rules = std::span<const ParameterRule>;
  for (const Rules rules : {Rules(kValueRules), Rules(kLaterRules)}) {
    for (const ParameterRule& rule : rules) {
      if (!rule.shortName.empty()) names.push_back(rule.shortName);
      names.push_back(rule.longName);
    }
  }
  return names;
}

std::optional<int> RunCommandLine() {
  if (g_commandLine.parameters.empty()) return std::nullopt;

  // A console run starts from the built-in defaults; config.ini is never read.
  settings::formats::BuildFormatCatalogues();
  engine::ResetJob();
  settings::ResetSettings(true);
  resources::UseBuiltInLanguageTable();

  const DesktopHooks& hooks = RegisteredDesktopHooks();
  switch (FindFirstAction(ParameterName(0))) {
    case FirstAction::kUninstall:
      if (hooks.uninstallPage != nullptr) return hooks.uninstallPage();
      break;  // not built in: the name is ignored like any unknown one
    case FirstAction::kScreenshot:
      if (hooks.screenshotMode != nullptr) {
        g_commandLine.debugMode = "T";
        return hooks.screenshotMode(ParameterValue(1));
      }
      break;
    case FirstAction::kVersion:
      platform::SetConsoleTitle(settings::VersionedTitle());
      platform::WriteLine(settings::VersionText());
      return kExitDone;
    case FirstAction::kHelp:
      platform::SetConsoleTitle(settings::VersionedTitle());
      PrintLines(UsageLines());
      return kExitDone;
    case FirstAction::kNone: break;
  }

  ExamineParameters();

  if (!g_commandLine.error.empty()) {
    platform::SetConsoleTitle(settings::VersionedTitle());
    platform::WriteErrorLine(std::string(kErrorPrefix) + g_commandLine.error);
    if (g_commandLine.pause) platform::WaitForKey();
    return kExitError;
  }
  if (!g_commandLine.inputGiven && !g_commandLine.batch.Given()) return std::nullopt;

  platform::SetConsoleTitle(settings::VersionedTitle());
  if (!g_commandLine.quiet) {
    platform::WriteLine(settings::VersionedTitle() + " - " + std::string(settings::SiteAddress()));
  }
  const int status = ValidateAndRun(g_commandLine.quiet);
  if (g_commandLine.pause) {
    platform::WriteLine(kPressAnyKey);
    platform::WaitForKey();
  }
  return status;
}

}  // namespace quarlin::console
