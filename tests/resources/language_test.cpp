/*
 * Checks the program's text table: how it is built from a flat list of pairs, how a group and key
 * are looked up, and how placeholders in a text are filled. All lookups share the global
 * g_languageTable, which also records the group found last and the number of key comparisons the
 * last lookup made. The tests read those fields directly, so they pin down the layout and the cost
 * of a search as well as its answers. Building replaces the whole table, and the built-in one can
 * also be left pending until a lookup needs it.
 */
#include "resources/language.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "resources/language_table.h"
#include "util/text_util.h"

namespace quarlin::resources {
namespace {

// What a lookup returns when the group or the key is unknown; a miss is an ordinary text, not an
// exception or an empty string.
constexpr std::string_view kMissing = "%NO_STRING_ERROR%";

// The table is global, so each test starts from a reset and a fresh build; otherwise a small table
// put in by one test would answer the lookups of the next.
class LanguageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetLanguageTable();
    BuildLanguageTable();
  }
};

// The key and group are given as a caller would write them, while the table holds both in upper
// case.
struct LookupCase {
  std::string_view group, key, text;
};

TEST_F(LanguageTest, LookupIgnoresLetterCaseOfGroupAndKey) {
  // clang-format off
  const LookupCase cases[] = {
    {"Preferences",      "Check For Updates",      "Check for Updates:"},
    {"PREFERENCES",      "CHECK FOR UPDATES",      "Check for Updates:"},
    {"preferences",      "check for updates",      "Check for Updates:"},
    {"Menu",             "Select Input File",      "Add Input File..."},
    {"menu",             "about",                  "About..."},
    {"General",          "Converting",             "Converting..."},
    {"Msg",              "Conversion is not complete", "Conversion stopped"},
    {"Msg",              "Files converted",        "Files converted: %s1% of %s2%"},
    {"Msg",              "New Update Text",
     "A new version of Quarlin is available! Are you ready to download it right now?"},
    {"Msg",              "Invalid output folder",
     "The following output folder is invalid or doesn't exist:\r\n%s1%\r\n\r\n"
     "Please, correct the output path and try again!"},
    {"Dialog",           "Convert Progress",       "Converting"},
    {"Dialog",           "OK",                     "OK"},
    // The same key keeps its own text in each group.
    {"Preferences",      "Title",                  "Preferences..."},
    {"About",            "Title",                  "About..."},
    {"Custom-Converter", "Title",                  "Find a File Converter"},
    {"Uninstall",        "Title",                  "Uninstall"},
    {"Preferences",      "Frame",                  "Frame"},
    {"Preferences",      "Frame Type",             "Frame:"},
    {"Preferences",      "Image",                  "Image:"},
    {"Preferences",      "Watermark Image",        "Image"},
    {"Preferences",      "Bold",                   "Bold"},
    {"Preferences",      "Bold Italic",            "Bold Italic"},
    {"Preferences",      "X-Offset",               "X-Offset:"},
    {"Preferences",      "Every 3 months",         "Every 3 months"},
    {"Preferences",      "RGB48HS",                "RGB 48-bit (HS)"},
    {"Preferences",      "Out Folders Number",     "Output Folders Number:"},
    {"Preferences",      "Strikeout",              "Strikethrough"},
    {"Uninstall",        "Uninstall Text",         "Full Uninstall - Visit Uninstall Center"},
    {"Custom-Converter", "Search",                 "Search"},
    {"About",            "Email",                  "E-mail:"},
  };
  // clang-format on
  for (const LookupCase& c : cases) {
    // The texts are compared exactly, with their case, colons and CR LF breaks: only the group and
    // key are folded, never the text returned.
    EXPECT_EQ(LanguageText(c.group, c.key), c.text) << c.group << " / " << c.key;
  }
}

TEST_F(LanguageTest, MissingGroupOrKeyGivesTheErrorText) {
  // clang-format off
  const LookupCase cases[] = {
    {"Preferences", "No Such Key",  kMissing},
    {"Menu",        "Title",        kMissing},   // Title lives in other groups
    {"Nowhere",     "Title",        kMissing},
    {"",            "Title",        kMissing},
    {"Msg",         "",             kMissing},
    {"Msg",         "Error ",       kMissing},   // no trimming
    {"Preferences", "Check",        kMissing},   // a prefix of a key is no key
    {"Menu ",       "File",         kMissing},
    {"Msg",         "\xc3\x89rror", kMissing},   // a non-ASCII initial
  };
  // clang-format on
  for (const LookupCase& c : cases) {
    EXPECT_EQ(LanguageText(c.group, c.key), c.text) << "'" << c.group << "' / '" << c.key << "'";
  }
}

TEST_F(LanguageTest, CacheFollowsTheGroupOfTheLatestLookup) {
  EXPECT_EQ(LanguageText("Msg", "Error"), "Error");
  // The group's index is saved here because every later lookup may change cachedGroup; the checks
  // below compare against this value to see the cache move away and come back.
  const std::int32_t msg = g_languageTable.cachedGroup;
  EXPECT_EQ(g_languageTable.groups[static_cast<std::size_t>(msg)].name, "MSG");
  EXPECT_EQ(LanguageText("Dialog", "Cancel"), "Cancel");
  EXPECT_NE(g_languageTable.cachedGroup, msg);
  EXPECT_EQ(LanguageText("Msg", "Warning"), "Warning");
  EXPECT_EQ(g_languageTable.cachedGroup, msg);
  EXPECT_EQ(LanguageText("Dialog", "Defaults"), "Defaults");
  // A missing group clears the cache, and the next lookup still finds its group.
  EXPECT_EQ(LanguageText("Nowhere", "Error"), kMissing);
  // Index 0 stands for no group, which works because real groups are numbered from 1.
  EXPECT_EQ(g_languageTable.cachedGroup, 0);
  EXPECT_EQ(LanguageText("Msg", "Error"), "Error");
  // A missing key keeps the group cached.
  EXPECT_EQ(LanguageText("Msg", "Nothing"), kMissing);
  EXPECT_EQ(g_languageTable.cachedGroup, msg);
}

// Entries of all groups lie in one shared array of keys, and each group owns the inclusive range
// firstEntry to lastEntry. The ranges must follow each other without gaps, and keys must be upper
// case and strictly ascending within a group, since the lookup stops at the first key that sorts
// after the wanted one.
TEST_F(LanguageTest, GroupsAreStoredInOrderAndSortedByKey) {
  const std::vector<std::string> expected = {
      "MENU", "GENERAL", "MSG", "DIALOG", "PREFERENCES", "ABOUT", "CUSTOM-CONVERTER", "UNINSTALL"};
  const auto& groups = g_languageTable.groups;
  // One more than the named groups, because slot 0 is a placeholder.
  ASSERT_EQ(groups.size(), expected.size() + 1);
  // The number of entries in each group, in the order of the names above; adding or removing a
  // text in the built-in table means changing its number here.
  const std::vector<std::int32_t> sizes = {18, 7, 31, 20, 218, 3, 4, 3};
  // The entry where the next group must begin. It starts at 1, so MENU with 18 entries covers 1 to
  // 18 and GENERAL begins at 19.
  std::int32_t next = 1;
  for (std::size_t g = 1; g < groups.size(); ++g) {
    const LanguageGroup& group = groups[g];
    EXPECT_EQ(group.name, expected[g - 1]);
    EXPECT_EQ(group.firstEntry, next) << group.name;
    EXPECT_EQ(group.lastEntry - group.firstEntry + 1, sizes[g - 1]) << group.name;
    next = group.lastEntry + 1;
    std::set<std::string> seen;
    for (std::int32_t i = group.firstEntry; i <= group.lastEntry; ++i) {
      const std::string& key = g_languageTable.keys[static_cast<std::size_t>(i)];
      EXPECT_TRUE(seen.insert(key).second) << group.name << " repeats " << key;
      if (i > group.firstEntry) {
        // Strictly less, so equal neighbours fail too; string comparison goes by byte value, the
        // order the early stop of a search relies on.
        EXPECT_LT(g_languageTable.keys[static_cast<std::size_t>(i - 1)], key) << group.name;
      }
      EXPECT_EQ(key, util::ToUpperAscii(key));
    }
  }
  // The sizes add up to 304 entries, so next ends at 305, which is also the array's length with
  // its unused slot 0. No key lies outside a group.
  EXPECT_EQ(static_cast<std::size_t>(next), g_languageTable.keys.size());
}

// Works out the index again by a plain scan of each group and compares all 256 slots. A slot holds
// the entry number of the first key with that initial, or 0 for none; 0 is free for this because
// entries are numbered from 1.
TEST_F(LanguageTest, FirstLetterIndexPointsAtTheFirstKeyOfEachInitial) {
  for (std::size_t g = 1; g < g_languageTable.groups.size(); ++g) {
    const LanguageGroup& group = g_languageTable.groups[g];
    // Code 0 is the slot an empty key falls into, so it has to stay empty for such a lookup to
    // miss.
    EXPECT_EQ(group.firstLetter[0], 0);
    for (std::size_t c = 0; c < 256; ++c) {
      std::int32_t first = 0;
      // The scan ends at the first match, because first is then no longer 0.
      for (std::int32_t i = group.firstEntry; i <= group.lastEntry && first == 0; ++i) {
        const std::string& key = g_languageTable.keys[static_cast<std::size_t>(i)];
        // The cast keeps bytes above 127 from turning negative where char is signed, which would
        // never equal c.
        if (static_cast<unsigned char>(key.front()) == c) first = i;
      }
      EXPECT_EQ(group.firstLetter[c], first) << group.name << " initial " << c;
    }
  }
}

// lastComparisons is set anew by each lookup, so it must be read before the next one. It tells a
// miss answered by the index from one that had to scan.
TEST_F(LanguageTest, MissesStopEarly) {
  // No key of Preferences begins with Q: the index alone answers.
  EXPECT_EQ(LanguageText("Preferences", "Quality"), kMissing);
  EXPECT_EQ(g_languageTable.lastComparisons, 0);
  // An empty key uses the slot of code 0, which is always empty.
  EXPECT_EQ(LanguageText("Preferences", ""), kMissing);
  EXPECT_EQ(g_languageTable.lastComparisons, 0);
  // "ALIGN D" sorts between "ALIGN CENTER" and "ALIGN LEFT": the scan stops at "ALIGN LEFT",
  // the seventh key with initial A (after "ADAPTIVE LOGARITHMIC", "ADJUSTMENT", "ADOBEDEFLATE",
  // "ADVANCED", "ADVANCED ROTATION" and "ALIGN CENTER"), not at the group's end.
  EXPECT_EQ(LanguageText("Preferences", "Align D"), kMissing);
  const std::int32_t stop = g_languageTable.lastComparisons;
  // Six keys that sort before "ALIGN D" and then "ALIGN LEFT", which ends the scan: 6 + 1 = 7.
  EXPECT_EQ(stop, 7);
  // A found key costs its place among the keys with its initial.
  EXPECT_EQ(LanguageText("Preferences", "Adaptive Logarithmic"), "Adaptive Logarithmic");
  EXPECT_EQ(g_languageTable.lastComparisons, 1);
  // A key after the group's last key with that initial walks into the next initial and stops.
  EXPECT_EQ(LanguageText("Preferences", "Azure"), kMissing);
  const LanguageGroup& prefs =
      g_languageTable.groups[static_cast<std::size_t>(g_languageTable.cachedGroup)];
  ASSERT_EQ(prefs.name, "PREFERENCES");
  // Keys are sorted, so those with initial A fill the entries from the first A up to the first B;
  // the difference of the two slots is their count. This needs at least one key with B, or that
  // slot would be 0.
  const std::int32_t aKeys = prefs.firstLetter['B'] - prefs.firstLetter['A'];
  // AZURE sorts after each key with A, so the scan compares them all and then the first key with
  // B, which is greater and ends it.
  EXPECT_EQ(g_languageTable.lastComparisons, aKeys + 1);
}

TEST_F(LanguageTest, BuildReplacesThePreviousTable) {
  // The keys are out of order and the markers in mixed case on purpose. Solo gets A and B after
  // sorting, Empty gets nothing, and reading stops at _END_, so C belongs to no group.
  const LanguagePair small[] = {
      {"_group_", "Solo"},  {"b", "two"},  {"A", "one"},
      {"_GROUP_", "Empty"}, {"_END_", ""}, {"C", "never read"},
  };
  BuildLanguageTableFrom(small);
  EXPECT_EQ(LanguageText("solo", "a"), "one");
  EXPECT_EQ(LanguageText("SOLO", "B"), "two");
  EXPECT_EQ(LanguageText("Solo", "C"), kMissing);
  EXPECT_EQ(LanguageText("Empty", "A"), kMissing);
  EXPECT_EQ(LanguageText("Menu", "File"), kMissing);
  const LanguageGroup& empty = g_languageTable.groups[2];
  // An empty group has its first entry one past its last, so a loop from first to last runs zero
  // times.
  EXPECT_EQ(empty.firstEntry, empty.lastEntry + 1);

  BuildLanguageTable();
  EXPECT_EQ(LanguageText("Menu", "File"), "File");
  EXPECT_EQ(LanguageText("Solo", "A"), kMissing);
  BuildLanguageTable();  // a second build gives the same table
  // The eight built-in groups and the placeholder at index 0; a build that appended to the old
  // table would give more.
  EXPECT_EQ(g_languageTable.groups.size(), 9U);
  EXPECT_EQ(LanguageText("Menu", "File"), "File");
}

// UseBuiltInLanguageTable drops the current table at once but puts off building; the first lookup
// then builds it.
TEST_F(LanguageTest, TheBuiltInTableAskedForLazilyAnswersLikeOneBuiltAtOnce) {
  const LanguagePair small[] = {{"_GROUP_", "Solo"}, {"A", "one"}, {"_END_", ""}};
  BuildLanguageTableFrom(small);
  UseBuiltInLanguageTable();
  // Up to one key is allowed, which leaves room for the unused slot 0. The check must come before
  // any LanguageText call, since that call triggers the build.
  EXPECT_TRUE(g_languageTable.keys.size() <= 1) << "nothing is built before a lookup";
  EXPECT_EQ(LanguageText("Solo", "A"), kMissing) << "the earlier table is gone";
  EXPECT_EQ(LanguageText("Menu", "File"), "File");
  const std::size_t keys = g_languageTable.keys.size();
  BuildLanguageTable();
  // Compares the lazily built table with one built directly, by their number of keys.
  EXPECT_EQ(g_languageTable.keys.size(), keys);
  // A table given afterwards is not replaced by the pending built-in one.
  UseBuiltInLanguageTable();
  // An explicit build also cancels the pending request; otherwise the next lookup would overwrite
  // this table and lose Solo.
  BuildLanguageTableFrom(small);
  EXPECT_EQ(LanguageText("Solo", "A"), "one");
}

TEST_F(LanguageTest, EntriesBeforeTheFirstGroupAndAMissingEndAreHarmless) {
  // The first pair has no group to belong to and is dropped, and the list ends without _END_, so
  // the builder must also stop at the end of the array.
  const LanguagePair odd[] = {
      {"Stray", "before any group"}, {"_GROUP_", "Last"}, {"Key", "value"}, {"Z", "zed"}};
  BuildLanguageTableFrom(odd);
  EXPECT_EQ(LanguageText("Last", "Key"), "value");
  EXPECT_EQ(LanguageText("Last", "z"), "zed");
  EXPECT_EQ(LanguageText("Last", "Stray"), kMissing);
  // The dropped entry is not filed under an empty group name either.
  EXPECT_EQ(LanguageText("", "Stray"), kMissing);
}

TEST_F(LanguageTest, ResetEmptiesTheTable) {
  ResetLanguageTable();
  // The lookup must not bring the built-in table back: a reset leaves nothing pending.
  EXPECT_EQ(LanguageText("Menu", "File"), kMissing);
  EXPECT_EQ(g_languageTable.cachedGroup, 0);
}

// s1 to s4 are the values for %s1% to %s4%; an empty value leaves its placeholder in the text.
struct ExpandCase {
  std::string_view text, s1, s2, s3, s4, result;
};

// Placeholders are filled in the order 1 to 4, each everywhere it occurs and in either letter
// case. A value can therefore bring in a later placeholder: "%s1%" with s1 = "%s2%" and s2 = "x"
// becomes "%s2%" and then "x". The reverse stays as it is, since %s1% has had its turn by then.
TEST(ExpandPlaceholdersTest, FillsEachPlaceholderInTurn) {
  // clang-format off
  const ExpandCase cases[] = {
    {"Files converted: %s1% of %s2%", "3", "10", "", "", "Files converted: 3 of 10"},
    {"Files converted: %s1% of %s2%", "3", "",   "", "", "Files converted: 3 of %s2%"},
    {"Files converted: %s1% of %s2%", "",  "",   "", "", "Files converted: %s1% of %s2%"},
    {"",                              "a", "b",  "c", "d", ""},
    {"%s1%",                          "%s2%", "x", "", "", "x"},
    {"%s2%",                          "x", "%s1%", "", "", "%s1%"},  // no going back
    {"%S1% and %s1%",                 "v", "",   "", "", "v and v"},
    {"(%s1%/%s2%)",                   "1", "4",  "", "", "(1/4)"},
    {"%s3%%s4%%s3%",                  "",  "",   "a", "b", "aba"},
    {"%s4%",                          "%s3%", "", "", "z", "z"},  // s3 is empty: placeholder stays
    {"%s1",                           "x", "",   "", "", "%s1"},
    {"100%s1%%",                      "5", "",   "", "", "1005%"},
    {"a:\r\n%s1%\r\n\r\nb",           "/x/y/", "", "", "", "a:\r\n/x/y/\r\n\r\nb"},
  };
  // clang-format on
  for (const ExpandCase& c : cases) {
    EXPECT_EQ(ExpandPlaceholders(c.text, c.s1, c.s2, c.s3, c.s4), c.result) << c.text;
  }
}

TEST_F(LanguageTest, ExpandedMessageKeepsItsLineBreaks) {
  // Runs a real table text through the expansion, with the values that are not needed left out.
  const std::string text =
      ExpandPlaceholders(LanguageText("Msg", "Invalid output folder"), "/missing/out/");
  EXPECT_EQ(text,
            "The following output folder is invalid or doesn't exist:\r\n/missing/out/\r\n\r\n"
            "Please, correct the output path and try again!");
  EXPECT_EQ(ExpandPlaceholders(LanguageText("Msg", "Files converted"), "3", "10"),
            "Files converted: 3 of 10");
}

}  // namespace
}  // namespace quarlin::resources
