#pragma once
// The command line: parameter names and values, and what they set for a console run.

#include <string>
#include <vector>

namespace quarlin::console {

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
  std::string error;  // the first error met
};

extern CommandLineValues g_commandLine;
void ResetCommandLine();

bool DebugMode();  // debug mode text equals "DEBUG"

}  // namespace quarlin::console
