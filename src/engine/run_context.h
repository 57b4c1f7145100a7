#pragma once
// What a whole run shares: made once by a front end before the run, then only read, by any
// number of threads at once. The steps take their settings from here, never from the record
// the faces edit, so a change in the preferences cannot reach a run half-way.

#include <optional>
#include <string>
#include <string_view>

#include "engine/load_limits.h"
#include "engine/overlay/watermark_font.h"
#include "settings/settings.h"

namespace quarlin::engine {

struct OutputValues {
  std::string formatName;  // "jpg"
  int formatCode = 0;      // FREE_IMAGE_FORMAT
  int bitDepth = 0;        // 0 = automatic
  int saveFlags = 0;
  bool automaticDepth = false;  // set when the bit-depth setting was 0
};

// The lines the worker writes on the console while it runs.
enum class ConsoleLines {
  kNone,      // a desktop run
  kFailures,  // a console run: every failed page on the error output
  kDebug,     // a console run with "-d": also each file and what became of it
};

struct RunContext {
  settings::Settings settings;  // the settings as they were when the run was prepared
  OutputValues output;
  LoadLimits limits;
  std::optional<WatermarkFont> watermarkFont;  // loaded when a text watermark is on
  std::string outputFolder;                    // ends with "/"
  bool consoleRun = false;                     // failed pages are named on the error output
  bool debug = false;                          // console "-d": the worker prints its lines
};

// Format code, bit depth (the format's own `Output` / `<ID> BPP` setting), save flags and the
// automatic-depth mark of output format `formatName` under the settings `from`.
OutputValues OutputValuesFor(std::string_view formatName, const settings::Settings& from);

// The run's context from the current settings, for both faces: the output values of
// `formatName`, `outputFolder` (given a final "/") and, with a text watermark, its font. None
// when the text watermark's font cannot be loaded.
std::optional<RunContext> PrepareRun(std::string_view formatName, std::string outputFolder,
                                     ConsoleLines lines);

}  // namespace quarlin::engine
