#pragma once
// The set-up the engine's pipeline tests share: console defaults, a fresh job writing JPEG
// files with the automatic depth into `outputFolder`.

#include <FreeImage.h>

#include <string>

#include "engine/decode/loading.h"
#include "engine/job.h"
#include "settings/formats.h"
#include "settings/settings.h"

namespace quarlin::test {

inline void PrepareJpegRun(const std::string& outputFolder) {
  settings::ResetSettings(true);
  engine::ResetJob();
  engine::ResetLoadLimits();
  engine::g_job.outputFolder = outputFolder + "/";
  engine::g_job.output.formatName = "jpg";
  engine::g_job.output.formatCode = FIF_JPEG;
  engine::g_job.output.bitDepth = 0;
  engine::g_job.output.automaticDepth = true;
  engine::g_job.output.saveFlags = settings::formats::SaveFlags("jpg");
}

}  // namespace quarlin::test
