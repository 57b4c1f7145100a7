/*
 * Gathers the inputs of a batch into a map keyed by normalized path, which both sorts them and
 * drops duplicates. Named files and list lines go through AddNamed, which keeps an unsuitable file
 * with its refusal, while a folder walk passes over unsuitable files silently. Folders come last
 * so that their entries replace named ones. The first list or folder that cannot be read ends the
 * gathering with an error. ParseShard and TakeShard then divide the sorted result, so runs that
 * gather the same inputs take shares that do not overlap.
 */
#include "engine/batch_inputs.h"

#include <charconv>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <system_error>

#include "engine/job.h"
#include "platform/files.h"

namespace quarlin::engine {

namespace {

namespace fs = std::filesystem;

// Makes the map key. The clean-up works on the text alone, so symbolic links are not resolved and
// two links to one file stay two inputs.
std::string Normal(const fs::path& path) {
  std::error_code error;
  fs::path absolute = fs::absolute(path, error);
  if (error) absolute = path;
  return absolute.lexically_normal().string();
}

// Why a file named by the user cannot be converted; "" when it can (a missing file is taken:
// the run reports it as it reports any file it cannot read).
std::string Refusal(const std::string& path) {
  // The first check that applies gives the reason. A missing file still has to pass the extension
  // check.
  if (platform::FileSize(path) == platform::kPathIsFolder) return "it is a folder";
  if (platform::FileSize(path) == 0) return "the file is empty";
  if (!HasInputExtension(path)) return "the file name has no TIFF extension";
  return {};
}

using Found = std::map<std::string, BatchInput>;

// try_emplace keeps the entry already there, so naming a file twice changes nothing.
void AddNamed(const std::string& given, Found& found) {
  const std::string path = Normal(given);
  found.try_emplace(path, BatchInput{path, {}, Refusal(path)});
}

// With base /scans, the file /scans/a/b/x.tif gives "a/b/", and /scans/x.tif gives "." and so "".
std::string RelativeFolder(const fs::path& file, const fs::path& base) {
  const fs::path folder = file.parent_path().lexically_relative(base);
  if (folder.empty() || folder == ".") return {};
  return folder.string() + "/";
}

// False when the folder cannot be listed at all.
bool AddFolder(const std::string& given, bool recursive, Found& found) {
  const fs::path base = Normal(given);
  std::error_code error;
  if (!fs::is_directory(base, error)) return false;
  const auto take = [&](const fs::directory_entry& entry) {
    std::error_code ignored;
    if (!entry.is_regular_file(ignored)) return;
    const std::string path = entry.path().lexically_normal().string();
    // The folder's own path is already absolute, so the path built from it matches the key
    // AddNamed would make for the same file.
    if (!HasInputExtension(path) || platform::FileSize(path) == 0) return;
    // A file found in a folder and also named keeps its place below the folder.
    found[path] = BatchInput{path, RelativeFolder(entry.path(), base), {}};
  };
  constexpr auto kOptions = fs::directory_options::skip_permission_denied;
  if (recursive) {
    fs::recursive_directory_iterator walk(base, kOptions, error);
    if (error) return false;
    for (const fs::recursive_directory_iterator end; walk != end; walk.increment(error)) {
      if (error) break;  // an unreadable corner ends the walk of this folder, not the run
      take(*walk);
    }
  } else {
    fs::directory_iterator walk(base, kOptions, error);
    if (error) return false;
    for (const fs::directory_iterator end; walk != end; walk.increment(error)) {
      if (error) break;
      take(*walk);
    }
  }
  return true;
}

void AddListLines(std::istream& in, Found& found) {
  std::string line;
  while (std::getline(in, line)) {
    // The list is read as binary, so lines ending in CR LF still carry the CR here.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // This has to come before the "#" test, or a comment on the first line after the mark would be
    // taken for a path.
    if (line.starts_with("\xEF\xBB\xBF")) line.erase(0, 3);  // a byte-order mark
    // A file whose name begins with "#" can be listed as "./#x.tif"; Normal drops the "./" again.
    if (line.empty() || line.starts_with('#')) continue;
    AddNamed(line, found);
  }
}

bool AddList(const std::string& list, Found& found) {
  if (list == "-") {
    AddListLines(std::cin, found);
    return true;
  }
  // An empty list has size 0, passes this test and adds nothing.
  if (platform::FileSize(list) < 0) return false;
  std::ifstream in(list, std::ios::binary);
  if (!in) return false;
  AddListLines(in, found);
  return true;
}

}  // namespace

GatheredInputs GatherInputs(const BatchSources& sources) {
  GatheredInputs result;
  Found found;
  for (const std::string& file : sources.files) AddNamed(file, found);
  for (const std::string& list : sources.lists) {
    if (!AddList(list, found)) {
      result.error = "Error: Invalid input list: " + list;
      return result;
    }
  }
  for (const std::string& folder : sources.folders) {
    if (!AddFolder(folder, sources.recursive, found)) {
      result.error = "Error: Invalid input folder: " + folder;
      return result;
    }
  }
  for (auto& [path, input] : found) result.inputs.push_back(std::move(input));
  return result;
}

std::optional<Shard> ParseShard(const std::string& text) {
  const auto slash = text.find('/');
  if (slash == std::string::npos) return std::nullopt;
  // Takes plain decimal digits only. Overflow sets ec, and the end check refuses leftovers, so
  // "2/3/4" fails because "/4" remains after the 3.
  const auto number = [](std::string_view digits) -> std::optional<std::size_t> {
    std::size_t value = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (ec != std::errc() || end != digits.data() + digits.size() || digits.empty()) {
      return std::nullopt;
    }
    return value;
  };
  const std::string_view all(text);
  const auto k = number(all.substr(0, slash));
  const auto n = number(all.substr(slash + 1));
  // Together these tests also rule out N = 0, which would leave TakeShard's loop without a step.
  if (!k || !n || *k < 1 || *k > *n) return std::nullopt;
  return Shard{*k - 1, *n};
}

// For shard "2/3" the index is 1 and the count 3, so of seven inputs it takes those at 1 and 4. A
// shard whose index lies past the end gets an empty list.
std::vector<BatchInput> TakeShard(std::vector<BatchInput> inputs, const Shard& shard) {
  std::vector<BatchInput> taken;
  for (std::size_t i = shard.index; i < inputs.size(); i += shard.count) {
    taken.push_back(std::move(inputs[i]));
  }
  return taken;
}

}  // namespace quarlin::engine
