/*
 * Freezes the current settings into one value for a run to read. PrepareRun copies the global
 * record first and derives the output values, the page memory limit and the watermark font from
 * that copy. When an enabled watermark's font does not load, there is no context at all.
 */
#include "engine/run_context.h"

#include <algorithm>
#include <cstdint>

#include "settings/formats.h"

namespace quarlin::engine {

OutputValues OutputValuesFor(std::string_view formatName, const settings::Settings& from) {
  OutputValues output;
  output.formatName = std::string(formatName);
  output.formatCode = settings::formats::LookupOutputFormat(formatName).freeImageFormat;
  const settings::SettingDescriptor* depth = settings::BitDepthSetting(formatName);
  // A format without a depth setting gets 0 and so counts as automatic.
  output.bitDepth = depth != nullptr ? settings::Int32Value(from, *depth) : 0;
  output.saveFlags = settings::formats::SaveFlags(formatName, from);
  output.automaticDepth = output.bitDepth == 0;
  return output;
}

std::optional<RunContext> PrepareRun(std::string_view formatName, std::string outputFolder,
                                     ConsoleLines lines) {
  RunContext run;
  run.settings = settings::g_settings;
  run.output = OutputValuesFor(formatName, run.settings);
  if (!outputFolder.empty() && outputFolder.back() != '/') outputFolder += '/';
  run.outputFolder = std::move(outputFolder);
  run.consoleRun = lines != ConsoleLines::kNone;
  run.debug = lines == ConsoleLines::kDebug;
  // The setting counts MiB: 256 becomes 268435456 bytes, and zero or less is taken as 1. Widening
  // before the shift keeps large values from overflowing.
  run.limits.maxDecodedPageBytes =
      static_cast<std::uint64_t>(std::max(1, run.settings.maxPageMemory)) << 20;
  if (run.settings.doWatermark == 1) {
    run.watermarkFont = LoadWatermarkFont(run.settings);
    if (!run.watermarkFont) return std::nullopt;
  }
  return run;
}

}  // namespace quarlin::engine
