#pragma once
// The man page's option sections, made from the option table and its descriptions.

#include <optional>
#include <string>
#include <string_view>

namespace quarlin::console {

// Text with the characters roff treats specially written so that they print as given.
std::string RoffEscape(std::string_view text);

// The page with its marker lines replaced: "@COMMAND_OPTIONS@" by the names the command line
// reads itself, "@SETTING_OPTIONS@" by the options that take effect, grouped by setting group,
// and "@OTHER_FORMAT_OPTIONS@" by the options that only other formats read. nullopt when a
// marker is missing, so that a damaged page source fails the build instead of losing options.
std::optional<std::string> RenderManPage(std::string_view pageSource);

}  // namespace quarlin::console
