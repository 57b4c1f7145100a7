#pragma once
// The command line: parameter names and values, and what they set for a console run.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quarlin::console {

// The inputs of a batch and its bookkeeping, from the run options of the option table.
struct BatchValues {
  std::vector<std::string> inputFolders;
  bool recursive = false;
  std::vector<std::string> inputLists;  // "-" is standard input
  bool skipExisting = false;
  std::string reportPath;
  std::string shard;  // "K/N"
  bool Given() const { return !inputFolders.empty() || !inputLists.empty(); }
};

struct CommandLineValues {
  std::vector<std::string> parameters;  // argv without the program path
  std::string programName;              // the file name without folder and extension
  std::string inputPath;
  bool inputGiven = false;  // any -i/--input, even one whose value was rejected
  std::string outputFolder;
  std::string outputFormat;  // letter case kept
  std::string debugMode;     // "DEBUG" with -d; "T" in the screenshot mode
  bool quiet = false;
  bool pause = false;
  BatchValues batch;
  std::string error;  // the first error met
};

extern CommandLineValues g_commandLine;
void ResetCommandLine();

bool DebugMode();  // debug mode text equals "DEBUG"

// Parameter i of `g_commandLine.parameters`, trimmed: its upper-cased name ("-I", the text of
// a "--" parameter before its first "="; "" when it does not begin with "-"), and its value
// (the text after the first "=" of a "--" parameter, else the whole parameter; "" past the
// end).
std::string ParameterName(std::size_t i);
std::string ParameterValue(std::size_t i);

// The usage text, one line per entry, with the program name filled in.
std::vector<std::string> UsageLines();

// Every name the command line reads itself, besides the long options of the option table:
// the first-parameter names, the value names and the later names, in upper case. The man page
// and the completions must describe each of them.
std::vector<std::string_view> CommandLineNames();

// Examines `g_commandLine.parameters` (argv is already split by the shell). Returns the exit
// status when the command line was the whole run (help, version, an error, a conversion);
// nullopt when the desktop start continues (no parameters, or no input among them).
std::optional<int> RunCommandLine();

}  // namespace quarlin::console
