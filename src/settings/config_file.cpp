#include "settings/config_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <pwd.h>
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <optional>

#include "platform/atomic_file.h"
#include "settings/formats.h"
#include "settings/identity.h"
#include "settings/pref_file.h"
#include "util/text_util.h"

namespace quarlin::settings {

namespace {

constexpr std::string_view kFileName = "config.ini";
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr std::string_view kLineEnd = "\r\n";

std::string g_pathOverride;

// Keys whose default, when the key alone is missing from an existing file, differs from the
// whole-record default: a file without `CFG` is the oldest kind, and a window position that
// was never stored opens at a fixed place rather than centred.
struct MissingKeyDefault {
  SettingId id;
  std::string_view value;
};
// clang-format off
constexpr MissingKeyDefault kMissingKeyDefaults[] = {
  {SettingId::cfg,     "0"},
  {SettingId::windowX, "100"},
  {SettingId::windowY, "100"},
};
// clang-format on

std::string MissingKeyText(const SettingDescriptor& d) {
  for (const auto& row : kMissingKeyDefaults) {
    if (row.id == d.id) return std::string(row.value);
  }
  return DefaultText(d, /*console=*/false);
}

bool IsListed(std::span<const std::string_view> list, std::string_view format) {
  return std::find(list.begin(), list.end(), format) != list.end();
}

// Which rows a save writes: per-format keys only for the formats this build lists, the window
// placement only when the user keeps it.
bool IsWritten(const Settings& record, const SettingDescriptor& d) {
  if (d.group == Group::Window && record.saveWindowPosition == 0) return false;
  if (d.format.empty()) return true;
  if (d.group == Group::Input) return IsListed(formats::InputFormatList(), d.format);
  if (d.group == Group::Output) return IsListed(formats::OutputFormatList(), d.format);
  return true;
}

// A line break inside a value would end the entry early and let the rest of the text read as
// a line of its own (a folder name may hold one), so it is written as a blank.
std::string SingleLine(std::string_view text) {
  std::string out(text);
  std::replace_if(
      out.begin(), out.end(), [](char c) { return c == '\r' || c == '\n'; }, ' ');
  return out;
}

std::string ValueText(Settings& record, const SettingDescriptor& d) {
  if (d.id == SettingId::cfg) return std::to_string(kConfigVersion);
  switch (StorageOf(d.type)) {
    case Storage::Int8: return std::to_string(static_cast<int>(Int8Field(record, d)));
    case Storage::Int32: return std::to_string(Int32Field(record, d));
    case Storage::Float: return util::FormatReal(FloatField(record, d), 6);
    case Storage::String: return SingleLine(StringField(record, d));
  }
  return {};
}

std::optional<std::int64_t> IntegerValue(const PrefFile& file, std::string_view group,
                                         std::string_view key) {
  const auto value = file.Value(group, key);
  if (!value) return std::nullopt;
  return util::ParseLeadingInteger(*value);
}

// Files written by older versions kept some values in other forms or under other keys.
void UpgradeOlderVersion(int version, const PrefFile* file) {
  if (version < 11 && util::FindIgnoreCase(g_settings.filenameMask, "%ext%") == std::string::npos) {
    g_settings.filenameMask += ".%ext%";
  }
  if (version < 14 && g_settings.rawLoadAs != 0) g_settings.rawLoadAs += 2;
  if (version < 19 && file != nullptr) {
    const auto psd = IntegerValue(*file, "Input", "PSD Color Model").value_or(0);
    if (psd != 0) g_settings.psdColorMode = static_cast<std::int32_t>(psd);
    const auto tiff = IntegerValue(*file, "Output", "TIFF Color Model").value_or(0);
    if (tiff != 0) g_settings.tiffColorMode = static_cast<std::int32_t>(tiff);
  }
}

void ApplyFile(const PrefFile& file) {
  for (const auto& d : SettingTable()) {
    const auto value = file.Value(GroupName(d.group), d.key);
    SetFromText(g_settings, d, value ? *value : MissingKeyText(d));
  }
  UpgradeOlderVersion(g_settings.cfg, &file);
}

std::string HomeFolder() {
  if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/') return home;
  if (const passwd* entry = ::getpwuid(::getuid());
      entry != nullptr && entry->pw_dir != nullptr && entry->pw_dir[0] == '/') {
    return entry->pw_dir;
  }
  return {};
}

// The folder the standard path lives in; XDG asks to ignore a relative $XDG_CONFIG_HOME.
std::string ConfigBaseFolder() {
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg != nullptr && xdg[0] == '/') {
    return xdg;
  }
  const std::string home = HomeFolder();
  return home.empty() ? std::string() : home + "/.config";
}

std::string FolderOf(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? std::string("/") : path.substr(0, slash);
}

// Creates every missing folder of `folder`, private to the user.
bool MakeFolders(const std::string& folder) {
  for (std::size_t pos = 1; pos <= folder.size(); ++pos) {
    if (pos != folder.size() && folder[pos] != '/') continue;
    const std::string part = folder.substr(0, pos);
    if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
  }
  struct stat info {};
  return ::stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace

std::string ConfigurationPath() {
  if (!g_pathOverride.empty()) return g_pathOverride;
  const std::string base = ConfigBaseFolder();
  if (base.empty()) return {};
  return base + "/" + std::string(kMakerFolder) + "/" + std::string(kShortName) + "/" +
         std::string(kFileName);
}

void SetConfigurationPath(const std::string& path) { g_pathOverride = path; }

std::string ConfigurationText(const Settings& source) {
  Settings record = source;  // the typed accessors take a mutable record
  std::string out(kByteOrderMark);
  out += kLineEnd;
  const auto table = SettingTable();
  for (std::size_t g = 0; g < kGroupCount; ++g) {
    const auto group = static_cast<Group>(g);
    out += "[";
    out += GroupName(group);
    out += "]";
    out += kLineEnd;
    for (const auto& d : table) {
      if (d.group != group || !IsWritten(record, d)) continue;
      out += d.key;
      out += " = ";
      out += ValueText(record, d);
      out += kLineEnd;
    }
    out += "; ";
    out += kLineEnd;
  }
  return out;
}

void LoadConfigurationText(std::string_view bytes) { ApplyFile(ParsePrefText(bytes)); }

void LoadConfiguration(ScreenSize screen) {
  const std::string path = ConfigurationPath();
  std::optional<PrefFile> file;
  if (!path.empty()) file = ReadPrefFile(path);
  if (!file) {
    ResetSettings(/*console=*/false, screen);
    g_settings.cfg = kConfigVersion;  // a fresh record needs no upgrade
    return;
  }
  ApplyFile(*file);
}

void SaveConfiguration() {
  const std::string path = ConfigurationPath();
  if (path.empty()) return;
  const std::string folder = FolderOf(path);
  if (!MakeFolders(folder)) return;
  // Private to the user, and on the disk before it replaces the old file: losing the
  // settings to a power cut costs more than the wait.
  platform::AtomicFile file(path, {0600, /*sync=*/true, true});
  if (file.Write(ConfigurationText(g_settings))) file.Commit();
}

}  // namespace quarlin::settings
