#pragma once
// The preference-file format shared by config.ini and profile files: "[Group]" headers,
// "key = value" entries and "; " comments; UTF-8 after a byte-order mark, ISO 8859-1
// without one. Group names and keys match without regard to letter case.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quarlin::settings {

struct PrefEntry {
  std::string key;    // as written, trailing blanks and tabs removed
  std::string value;  // UTF-8, blanks and tabs removed at both ends
  int line = 0;       // its line in the file, from 1, for messages that say where
};

struct PrefGroup {
  std::string name;
  std::vector<PrefEntry> entries;  // in file order
};

struct PrefFile {
  std::vector<PrefGroup> groups;  // in file order; entries before the first header are dropped

  // The first group of that name, or nullptr.
  const PrefGroup* FindGroup(std::string_view name) const;
  // The value of the first such key in the first such group.
  std::optional<std::string> Value(std::string_view group, std::string_view key) const;
};

// Decodes and parses the bytes of a file.
PrefFile ParsePrefText(std::string_view bytes);
// Reads a file; nullopt when it cannot be opened for reading (missing, a folder, no access).
std::optional<PrefFile> ReadPrefFile(const std::string& path);

}  // namespace quarlin::settings
