/*
 * Fills the global image slots with decoded PNGs, from pictures embedded in the program or, set by
 * set, from a ZIP theme package. A package is walked twice: the first pass records its entries and
 * reads theme.cfg, whose values name the pictures, and the second reads just the entries those
 * values lead to. A name with no entry leaves its slot alone, so loading the built-in images first
 * gives gaps a fallback. The installed packages must be listed before a theme is loaded if a
 * missing package is to be replaced, since the replacement comes from that list.
 */
#include "resources/themes.h"

#include <dirent.h>

#include <QBuffer>
#include <QByteArray>
#include <QImageReader>
#include <QString>

#include <algorithm>
#include <memory>
#include <set>
#include <vector>

#include "platform/files.h"
#include "resources/builtin_images.h"
#include "resources/theme_archive.h"
#include "settings/settings.h"
#include "util/text_util.h"

namespace quarlin::resources {

ImageSlots g_images;
InstalledThemes g_installedThemes;

namespace {

using util::EqualsIgnoreCase;
using util::FindIgnoreCase;

constexpr std::string_view kThemeConfigEntry = "theme.cfg";
// Listing reads only this much of each theme.cfg, so its [Theme] Name line must lie within it.
constexpr std::size_t kDisplayNameBytes = 255;
constexpr std::string_view kCrLf = "\r\n";
// Slots show icons and buttons; a picture larger than this is refused before it is decoded.
constexpr int kMaxPictureSide = 1024;
constexpr int kDecodeLimitMiB = 16;

// clang-format off
constexpr std::array<int, 5> kToolbarSizes = {16, 24, 32, 48, 64};
// clang-format on

std::string g_themesFolderOverride;

QImage DecodePng(const char* data, std::size_t size) {
  if (size == 0 || size > kMaxPictureBytes) return {};
  // fromRawData does not copy, so the caller's bytes must stay alive until the read below is done;
  // the resulting image owns its pixels.
  QByteArray bytes = QByteArray::fromRawData(data, static_cast<qsizetype>(size));
  QBuffer buffer(&bytes);
  if (!buffer.open(QIODevice::ReadOnly)) return {};
  QImageReader reader(&buffer, "png");
  reader.setAllocationLimit(kDecodeLimitMiB);
  const QSize dimensions = reader.size();
  if (!dimensions.isValid() || dimensions.width() > kMaxPictureSide ||
      dimensions.height() > kMaxPictureSide) {
    return {};
  }
  QImage image;
  if (!reader.read(&image)) return {};
  return image;
}

// Bytes of a package's text as UTF-8, invalid sequences replaced, so every later use of a
// value (display names, entry names) sees valid text.
std::string DecodeUtf8(std::string_view bytes) {
  return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size())).toStdString();
}

// An identifier is a file name inside the themes folder; a value such as "../x" from a
// hand-edited config.ini must not reach another folder.
bool IsPlainIdentifier(std::string_view id) {
  return !id.empty() && id != "." && id != ".." && id.find('/') == std::string_view::npos &&
         id.find('\0') == std::string_view::npos;
}

std::string PackagePath(std::string_view id) { return ThemesFolder() + std::string(id) + ".zip"; }

bool IsNonEmptyFile(const std::string& path) { return platform::FileSize(path) > 0; }

// Value -> entry name for every slot of one set.
template <std::size_t N>
void WantSet(const std::string& cfg, std::string_view section,
             const std::array<std::string_view, N>& names, int size,
             std::array<std::string, N>& entries) {
  // With the value "New", size 24 gives "New_24.png", while "New.png" is used as it stands at
  // either size. A slot with no value gets an empty entry name, which later steps skip.
  for (std::size_t i = 0; i < N; ++i) {
    const std::string value = ThemeConfigValue(cfg, section, names[i]);
    entries[i] = value.empty() ? std::string() : ThemePictureEntry(value, size);
  }
}

// Decodes the pictures read for one set into its slots. A slot is left untouched when its entry
// name is empty or no picture was read under it, so earlier images survive a partial theme.
template <std::size_t N>
void FillSet(const std::array<std::string, N>& entries,
             const std::map<std::string, std::string>& pictures, std::array<QImage, N>& images) {
  for (std::size_t i = 0; i < N; ++i) {
    const auto found = pictures.find(entries[i]);
    if (entries[i].empty() || found == pictures.end()) continue;
    // Present but not a picture: the slot stays empty until a later load fills it.
    images[i] = DecodePng(found->second.data(), found->second.size());
  }
}

struct PackageEntry {
  std::size_t index = 0;
  std::int64_t size = 0;
};

// Needs two passes because the archive is read forward only and theme.cfg may stand after the
// pictures it names.
void LoadPackage(const ArchiveSource& source, bool buttons, bool menuIcons, bool toolbarIcons) {
  // First pass: the entry table (first entry of each name with data) and theme.cfg.
  std::map<std::string, PackageEntry, std::less<>> table;
  std::string cfgBytes;
  const bool listed = WalkZipArchive(
      source,
      [&](const EntryHeader& header) -> std::optional<EntryRequest> {
        // The first entry of a name wins: with "a.png" at positions 3 and 7, position 3 is
        // recorded. Entries of size 0 are passed over and do not block a later one of the same
        // name.
        if (header.size <= 0 || table.contains(header.name)) return std::nullopt;
        table.emplace(std::string(header.name), PackageEntry{header.index, header.size});
        if (header.name == kThemeConfigEntry) return EntryRequest{kMaxThemeConfigBytes, true};
        return std::nullopt;
      },
      [&](const EntryHeader&, std::string bytes) { cfgBytes = std::move(bytes); });
  if (!listed) return;
  // Without a theme.cfg this text is empty, so no slot gets an entry name and the function returns
  // before the second pass with the slots unchanged.
  const std::string cfg = DecodeUtf8(cfgBytes);

  const int toolbarSize = ToolbarIconSize(settings::g_settings.uiSize);
  std::array<std::string, kButtonSlotNames.size()> buttonEntries;
  std::array<std::string, kIconSlotNames.size()> menuEntries;
  std::array<std::string, kIconSlotNames.size()> toolbarEntries;
  if (buttons) WantSet(cfg, "Buttons", kButtonSlotNames, 16, buttonEntries);
  if (menuIcons) WantSet(cfg, "Icons", kIconSlotNames, 16, menuEntries);
  if (toolbarIcons) WantSet(cfg, "Icons", kIconSlotNames, toolbarSize, toolbarEntries);

  // A set, because menu and toolbar values that contain ".png" lead to the same entry, which is
  // then read once and used for both.
  std::set<std::size_t> wantedIndexes;
  auto want = [&](const auto& entries) {
    for (const auto& name : entries) {
      const auto found = table.find(name);
      if (!name.empty() && found != table.end()) wantedIndexes.insert(found->second.index);
    }
  };
  want(buttonEntries);
  want(menuEntries);
  want(toolbarEntries);
  if (wantedIndexes.empty()) return;

  // Second pass: each wanted picture read whole, once, with its known size.
  std::map<std::string, std::string> pictures;
  WalkZipArchive(
      source,
      [&](const EntryHeader& header) -> std::optional<EntryRequest> {
        // Both walks count the same headers from 0, so the position singles out the recorded entry
        // and a later duplicate of its name is not read.
        if (!wantedIndexes.contains(header.index)) return std::nullopt;
        return EntryRequest{kMaxPictureBytes, true};
      },
      [&](const EntryHeader& header, std::string bytes) {
        pictures.emplace(std::string(header.name), std::move(bytes));
      });

  if (buttons) FillSet(buttonEntries, pictures, g_images.buttons);
  if (menuIcons) FillSet(menuEntries, pictures, g_images.menuIcons);
  if (toolbarIcons) FillSet(toolbarEntries, pictures, g_images.toolbarIcons);
}

QImage BuiltIn(std::string_view name) {
  const auto png = BuiltInPictureBytes(name);
  return DecodePng(reinterpret_cast<const char*>(png.data()), png.size());
}

}  // namespace

void ResetThemes() {
  g_images = ImageSlots{};
  g_installedThemes = InstalledThemes{};
  g_themesFolderOverride.clear();
}

std::string ThemesFolder() {
  if (!g_themesFolderOverride.empty()) return g_themesFolderOverride;
  const std::string besideProgram = platform::ProgramFolder() + "gfx";
  if (platform::IsExistingFolder(besideProgram)) return besideProgram + "/";
  return platform::InstalledDataFolder() + "gfx/";
}

void SetThemesFolder(const std::string& folder) {
  g_themesFolderOverride = folder;
  // Package paths are built by plain concatenation, so "/t" must become "/t/" to give
  // "/t/Blue.zip". An empty path stays empty, which ThemesFolder takes as no override.
  if (!folder.empty() && folder.back() != '/') g_themesFolderOverride += '/';
}

int ToolbarIconSize(int uiSize) {
  if (uiSize < 0 || uiSize >= static_cast<int>(kToolbarSizes.size())) return 16;
  return kToolbarSizes[static_cast<std::size_t>(uiSize)];
}

const QImage& ButtonImage(ButtonSlot slot) {
  return g_images.buttons[static_cast<std::size_t>(slot)];
}
const QImage& MenuIcon(IconSlot slot) { return g_images.menuIcons[static_cast<std::size_t>(slot)]; }
const QImage& ToolbarIcon(IconSlot slot) {
  return g_images.toolbarIcons[static_cast<std::size_t>(slot)];
}
const QImage& AboutBanner() { return g_images.aboutBanner; }

void LoadBuiltInImages() {
  for (std::size_t i = 0; i < kButtonSlotNames.size(); ++i) {
    g_images.buttons[i] = BuiltIn("buttons/" + std::string(kButtonSlotNames[i]));
  }
  for (std::size_t i = 0; i < kIconSlotNames.size(); ++i) {
    g_images.menuIcons[i] = BuiltIn("icons/" + std::string(kIconSlotNames[i]));
    // Copying a QImage shares its pixels, so the picture is decoded once for both slots; a theme
    // can still replace either one alone.
    g_images.toolbarIcons[i] = g_images.menuIcons[i];
  }
  g_images.aboutBanner = BuiltIn("about");
}

void ListInstalledThemes() {
  g_installedThemes = InstalledThemes{};
  const std::string folder = ThemesFolder();
  std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.c_str()), ::closedir);
  if (!dir) return;
  std::vector<std::string> identifiers;
  constexpr std::string_view kExtension = ".zip";
  while (const dirent* item = ::readdir(dir.get())) {
    const std::string_view name = item->d_name;
    // The length check drops a file named just ".zip", whose identifier would be empty. The suffix
    // match is case-sensitive, so "x.ZIP" is not listed.
    if (name.size() <= kExtension.size() || !name.ends_with(kExtension)) continue;
    // Only files: a folder (or a link to one) named "x.zip" is no package.
    const auto size = platform::FileSize(folder + std::string(name));
    if (size == platform::kPathMissing || size == platform::kPathIsFolder) continue;
    identifiers.emplace_back(name.substr(0, name.size() - kExtension.size()));
  }
  // Directory order is arbitrary on Linux; name order makes "the theme listed last" stable.
  std::sort(identifiers.begin(), identifiers.end());
  // For packages "a" and "b", lastAdded ends as "b". A package whose name cannot be read is still
  // listed, with an empty display name.
  for (const auto& id : identifiers) {
    g_installedThemes.names[id] = ThemeDisplayName(id);
    g_installedThemes.lastAdded = id;
  }
}

std::string ThemeDisplayName(std::string_view identifier) {
  if (!IsPlainIdentifier(identifier)) return {};
  const std::string path = PackagePath(identifier);
  if (!IsNonEmptyFile(path)) return {};
  std::string head;
  bool found = false;
  WalkZipArchive(
      ArchiveSource{path, {}},
      [&](const EntryHeader& header) -> std::optional<EntryRequest> {
        if (found || header.name != kThemeConfigEntry) return std::nullopt;
        found = true;
        // With whole set to false, a longer theme.cfg is cut at the limit instead of being
        // skipped; a character split by the cut is replaced in DecodeUtf8.
        return EntryRequest{kDisplayNameBytes, false};
      },
      [&](const EntryHeader&, std::string bytes) { head = std::move(bytes); });
  return ThemeConfigValue(DecodeUtf8(head), "Theme", "Name");
}

// Works on offsets into cfg: for "[Theme]\r\nName=Blue\r\n" the section is found at 0 and the
// key's CR LF at 7, the line runs from 9 up to 18, and the value is "Blue".
std::string ThemeConfigValue(std::string_view cfg, std::string_view section, std::string_view key) {
  const std::string header = "[" + std::string(section) + "]";
  const std::size_t a = FindIgnoreCase(cfg, header);
  if (a == std::string_view::npos) return {};
  // The section runs to the next '[' wherever that stands; a key first found beyond it belongs to
  // other text and counts as absent.
  std::size_t end = cfg.find('[', a + 1);
  if (end == std::string_view::npos) end = cfg.size();
  // The key must begin a line: it is found as CR LF followed by the key.
  const std::size_t b = FindIgnoreCase(cfg, std::string(kCrLf) + std::string(key), a);
  if (b == std::string_view::npos || b <= a || b >= end) return {};
  const std::size_t lineStart = b + kCrLf.size();
  const std::size_t lineEnd = cfg.find(kCrLf, lineStart);
  // A last line without CR LF is not accepted, so a line cut off by the short read in
  // ThemeDisplayName does not yield half a name.
  if (lineEnd == std::string_view::npos) return {};
  const std::string_view line = cfg.substr(lineStart, lineEnd - lineStart);
  const std::size_t equals = line.find('=');
  if (equals == std::string_view::npos) return {};
  std::string_view value = line.substr(equals + 1);
  // Text after a second '=' is dropped: "Name=A=B" gives "A".
  value = value.substr(0, value.find('='));
  // Blanks first, then tabs and line breaks: "\tx \t" keeps the blank after x.
  auto trim = [&value](std::string_view strip) {
    const std::size_t first = value.find_first_not_of(strip);
    // A value made up of stripped characters becomes empty here; passing npos to substr as the
    // start would throw.
    if (first == std::string_view::npos) {
      value = {};
      return;
    }
    value = value.substr(first, value.find_last_not_of(strip) - first + 1);
  };
  trim(" ");
  trim("\t\r\n");
  return std::string(value);
}

std::string ThemePictureEntry(std::string_view value, int size) {
  if (FindIgnoreCase(value, ".png") != std::string_view::npos) return std::string(value);
  return std::string(value) + "_" + std::to_string(size) + ".png";
}

void LoadThemeImages(bool buttons, bool menuIcons, bool toolbarIcons) {
  // A reference into the settings, so the fallback below changes the configured theme itself and
  // later loads start from the replacement.
  std::string& theme = settings::g_settings.uiTheme;
  std::string path = IsPlainIdentifier(theme) ? PackagePath(theme) : std::string();
  // A missing file leads to the replacement; a package that exists but is empty keeps the setting
  // and returns below with the slots unchanged.
  if (platform::FileSize(path) == platform::kPathMissing && !g_installedThemes.names.empty()) {
    theme = g_installedThemes.lastAdded;
    path = PackagePath(theme);
  }
  if (!IsNonEmptyFile(path)) return;
  LoadPackage(ArchiveSource{path, {}}, buttons, menuIcons, toolbarIcons);
}

void LoadThemeImagesFromMemory(std::string_view archive, bool buttons, bool menuIcons,
                               bool toolbarIcons) {
  // OpenZip takes empty memory as a request to open the path, which is empty here too, so empty
  // input must stop first.
  if (archive.empty()) return;
  LoadPackage(ArchiveSource{{}, archive}, buttons, menuIcons, toolbarIcons);
}

}  // namespace quarlin::resources
