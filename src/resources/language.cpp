#include "resources/language.h"

#include <algorithm>

#include "resources/language_table.h"
#include "util/text_util.h"

namespace quarlin::resources {

LanguageTable g_languageTable;

namespace {

// Set by UseBuiltInLanguageTable until the first lookup builds the table.
bool g_builtInPending = false;

constexpr std::string_view kGroupMarker = "_GROUP_";
constexpr std::string_view kEndMarker = "_END_";
constexpr std::string_view kMissingText = "%NO_STRING_ERROR%";
// Joins a key to its text while a group is sorted; it sorts below every key character, so
// sorting the joined strings orders the entries by key.
constexpr char kSeparator = '\x01';

std::size_t FirstByte(std::string_view key) {
  return key.empty() ? 0 : static_cast<unsigned char>(key.front());
}

// Sorts one group's entries by key and fills its first-letter index.
void SortGroup(LanguageTable& table, LanguageGroup& group) {
  if (group.firstEntry > group.lastEntry) return;
  const auto first = table.keys.begin() + group.firstEntry;
  const auto last = table.keys.begin() + group.lastEntry + 1;
  std::sort(first, last);  // ordinal: std::string compares bytes as unsigned char
  std::size_t previous = 0;
  for (std::int32_t i = group.firstEntry; i <= group.lastEntry; ++i) {
    std::string& joined = table.keys[static_cast<std::size_t>(i)];
    const std::size_t cut = joined.find(kSeparator);
    table.texts[static_cast<std::size_t>(i)] = joined.substr(cut + 1);
    joined.resize(cut);
    const std::size_t initial = FirstByte(joined);
    if (initial != previous) {
      group.firstLetter[initial] = i;
      previous = initial;
    }
  }
}

}  // namespace

void ResetLanguageTable() {
  g_builtInPending = false;
  g_languageTable = LanguageTable{};
  g_languageTable.groups.resize(1);
  g_languageTable.keys.resize(1);
  g_languageTable.texts.resize(1);
}

void BuildLanguageTableFrom(std::span<const LanguagePair> pairs) {
  g_builtInPending = false;
  const auto isMarker = [](std::string_view text, std::string_view marker) {
    return util::ToUpperAscii(text) == marker;
  };

  std::size_t groupCount = 0;
  std::size_t entryCount = 0;
  for (const LanguagePair& pair : pairs) {
    if (isMarker(pair.first, kEndMarker)) break;
    if (isMarker(pair.first, kGroupMarker)) {
      ++groupCount;
    } else {
      ++entryCount;
    }
  }

  LanguageTable table;
  table.groups.resize(groupCount + 1);
  table.keys.resize(entryCount + 1);
  table.texts.resize(entryCount + 1);

  std::int32_t n = 0;
  std::size_t g = 0;
  for (const LanguagePair& pair : pairs) {
    if (isMarker(pair.first, kEndMarker)) break;
    if (isMarker(pair.first, kGroupMarker)) {
      table.groups[g].lastEntry = n;
      ++g;
      table.groups[g].name = util::ToUpperAscii(pair.second);
      table.groups[g].firstEntry = n + 1;
      continue;
    }
    ++n;
    std::string joined = util::ToUpperAscii(pair.first);
    joined += kSeparator;
    joined += pair.second;
    table.keys[static_cast<std::size_t>(n)] = std::move(joined);
  }
  // The open group ends with the last entry, whether or not the data had its end marker.
  table.groups[g].lastEntry = n;

  // Group 0 holds whatever came before the first group marker; lookups never reach it, but its
  // entries are split like the others so every key and text is in its own array.
  table.groups[0].firstEntry = 1;
  for (LanguageGroup& group : table.groups) SortGroup(table, group);
  table.groups[0] = LanguageGroup{};

  g_languageTable = std::move(table);
}

void BuildLanguageTable() { BuildLanguageTableFrom(EnglishLanguagePairs()); }

void UseBuiltInLanguageTable() {
  ResetLanguageTable();
  g_builtInPending = true;
}

std::string LanguageText(std::string_view group, std::string_view key) {
  if (g_builtInPending) BuildLanguageTable();
  LanguageTable& table = g_languageTable;
  table.lastComparisons = 0;
  const std::string wantedGroup = util::ToUpperAscii(group);
  const std::string wantedKey = util::ToUpperAscii(key);

  const auto cached = static_cast<std::size_t>(table.cachedGroup);
  if (cached == 0 || cached >= table.groups.size() || table.groups[cached].name != wantedGroup) {
    table.cachedGroup = 0;
    for (std::size_t i = 1; i < table.groups.size(); ++i) {
      if (table.groups[i].name == wantedGroup) {
        table.cachedGroup = static_cast<std::int32_t>(i);
        break;
      }
    }
    if (table.cachedGroup == 0) return std::string(kMissingText);
  }
  const LanguageGroup& found = table.groups[static_cast<std::size_t>(table.cachedGroup)];

  // The slot of code 0 is never filled, so an empty key misses here too.
  for (std::int32_t i = found.firstLetter[FirstByte(wantedKey)]; i != 0 && i <= found.lastEntry;
       ++i) {
    ++table.lastComparisons;
    const int order = wantedKey.compare(table.keys[static_cast<std::size_t>(i)]);
    if (order == 0) return table.texts[static_cast<std::size_t>(i)];
    if (order < 0) break;  // sorted: every later key sorts after this one too
  }
  return std::string(kMissingText);
}

std::string ExpandPlaceholders(std::string_view text, std::string_view s1, std::string_view s2,
                               std::string_view s3, std::string_view s4) {
  std::string result(text);
  if (result.empty()) return result;
  constexpr std::array<std::string_view, 4> kPlaceholders = {"%s1%", "%s2%", "%s3%", "%s4%"};
  const std::array<std::string_view, 4> arguments = {s1, s2, s3, s4};
  // Each argument works on the running result, so a placeholder that one argument brings in is
  // filled by a later one.
  for (std::size_t k = 0; k < arguments.size(); ++k) {
    if (arguments[k].empty()) continue;
    result = util::ReplaceAllIgnoreCase(result, kPlaceholders[k], arguments[k]);
  }
  return result;
}

}  // namespace quarlin::resources
