#pragma once
// The set-up the engine's pipeline tests share: console defaults, a fresh job, and a run
// writing JPEG files with the automatic depth into `outputFolder`.

#include <FreeImage.h>

#include <optional>
#include <string>

#include "engine/job.h"
#include "engine/run_context.h"
#include "settings/formats.h"
#include "settings/settings.h"

namespace quarlin::test {

inline engine::RunContext PrepareJpegRun(const std::string& outputFolder) {
  settings::ResetSettings(true);
  engine::ResetJob();
  // The console defaults have no text watermark, so there is no font to be missing.
  std::optional<engine::RunContext> run =
      engine::PrepareRun("jpg", outputFolder, engine::ConsoleLines::kNone);
  return std::move(*run);
}

}  // namespace quarlin::test
