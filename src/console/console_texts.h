#pragma once
// The console's own warning texts: fixed English like its usage text and "Error: " lines,
// with placeholders filled by ExpandPlaceholders. They go to standard error.

#include <string_view>

namespace quarlin::console::texts {

// %s1% the option as written (its text before any "=").
inline constexpr std::string_view kUnknownOption = "Warning: unknown option %s1% (ignored)";
// %s1% the key as written, %s2% the profile file as given, %s3% the line number.
inline constexpr std::string_view kUnknownProfileKey =
    "Warning: unknown option %s1% in %s2% line %s3% (ignored)";
// %s1% the parameter.
inline constexpr std::string_view kIgnoredParameter =
    "Warning: ignored parameter %s1% (one file per -i)";
// Added to an "Error: Invalid ... value" line when the value came from a profile: %s1% the
// profile file as given, %s2% the line number.
inline constexpr std::string_view kValueWhere = " in %s1% line %s2%";

}  // namespace quarlin::console::texts
