#pragma once
// File system queries the program asks in many places.

#include <cstdint>
#include <string>

namespace quarlin::platform {

inline constexpr std::int64_t kPathMissing = -1;
inline constexpr std::int64_t kPathIsFolder = -2;

// A file's size in bytes, kPathMissing when nothing exists at the path, kPathIsFolder for a
// folder.
std::int64_t FileSize(const std::string& path);
bool IsExistingFolder(const std::string& path);
// The folder of /proc/self/exe with a trailing "/".
std::string ProgramFolder();
// Where the installed data lives (themes, manual), with a trailing "/": <prefix>/share/pexmoor
// found relative to the program, so an installed tree can be moved; else the configured prefix.
std::string InstalledDataFolder();
// The same for a program in `programFolder` (with a trailing "/").
std::string InstalledDataFolder(const std::string& programFolder);

}  // namespace quarlin::platform
