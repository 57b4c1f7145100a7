#pragma once
// The console run's settings echo and range checks, walked from one table: each row prints
// a labelled value in debug mode and may check the setting it shows.

#include <string>
#include <string_view>

namespace quarlin::console {

// Echoes (when `debug`) and checks the load options of `inputFormat`, the settings of
// `outputFormat`, the transforms, frame, watermark and naming settings, in the console's
// fixed order. Returns the first failed check's "Error: " line, or "" when every check
// passed. A text watermark's font is loaded here; the caller releases it.
std::string EchoAndCheckSettings(std::string_view inputFormat, std::string_view outputFormat,
                                 bool debug);

}  // namespace quarlin::console
