/*
 * Answers path questions with stat, folding size, missing and folder into one signed number, and
 * finds the installed data by starting from the running executable's folder.
 */
#include "platform/files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>

#include "quarlin_build_config.h"

namespace quarlin::platform {

std::int64_t FileSize(const std::string& path) {
  struct stat info {};
  // Every stat failure counts as missing, even a folder that may not be searched; links are
  // followed.
  if (path.empty() || ::stat(path.c_str(), &info) != 0) return kPathMissing;
  if (S_ISDIR(info.st_mode)) return kPathIsFolder;
  return static_cast<std::int64_t>(info.st_size);
}

bool IsExistingFolder(const std::string& path) { return FileSize(path) == kPathIsFolder; }

std::string ProgramFolder() {
  char buffer[PATH_MAX];
  // readlink adds no terminating zero, so the returned count sets the string's length.
  const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (n <= 0) return "./";
  std::string exe(buffer, static_cast<std::size_t>(n));
  const auto slash = exe.rfind('/');
  return slash == std::string::npos ? std::string("./") : exe.substr(0, slash + 1);
}

std::string InstalledDataFolder() { return InstalledDataFolder(ProgramFolder()); }

std::string InstalledDataFolder(const std::string& programFolder) {
  std::string besideProgram = programFolder + "../share/pexmoor/";
  if (IsExistingFolder(besideProgram)) return besideProgram;
  return std::string(QUARLIN_INSTALL_DATADIR) + "/";
}

}  // namespace quarlin::platform
