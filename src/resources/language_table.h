#pragma once
// The language table's stored form and in-memory layout, shared by the lookup code, the
// built-in English data and the tests that check the lookup's shortcuts.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quarlin::resources {

// One stored pair: ("_GROUP_", name) opens a group, ("_END_", "") ends the table, anything
// else is (key, text) of the open group.
struct LanguagePair {
  std::string_view first;
  std::string_view second;
};

// The built-in English texts, in stored order, ending with the "_END_" pair.
std::span<const LanguagePair> EnglishLanguagePairs();

struct LanguageGroup {
  std::string name;             // upper case
  std::int32_t firstEntry = 0;  // a group without entries has firstEntry == lastEntry + 1
  std::int32_t lastEntry = -1;
  // By a key's first byte: the first entry (in sorted order) whose key begins with it, or 0.
  std::array<std::int32_t, 256> firstLetter{};
};

struct LanguageTable {
  std::vector<LanguageGroup> groups;  // [0] stands for "no group"
  std::vector<std::string> keys;      // [0] holds nothing; upper case, sorted within a group
  std::vector<std::string> texts;     // parallel to keys
  std::int32_t cachedGroup = 0;       // the group of the latest lookup, 0 after a miss
  std::int32_t lastComparisons = 0;   // keys compared by the latest lookup (for tests)
};

extern LanguageTable g_languageTable;

// Builds the table from any stored sequence; BuildLanguageTable uses the English pairs.
void BuildLanguageTableFrom(std::span<const LanguagePair> pairs);
// Empties the table: every lookup misses until the next build.
void ResetLanguageTable();

}  // namespace quarlin::resources
