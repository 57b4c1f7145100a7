/*
 * Pins down how preference text becomes a PrefFile: a list of groups in file order, each with a
 * name and its key and value entries. Most tests hand a string to ParsePrefText and inspect the
 * groups directly or through Value and FindGroup. The last two go through ReadPrefFile, which
 * takes a path and gives an empty optional when it refuses the file. A leading byte order mark
 * selects how bytes are decoded; the values come out as UTF-8 either way.
 */
#include "settings/pref_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "support/test_support.h"

namespace quarlin::settings {
namespace {

using test::TempDir;
using test::WriteFile;

// Puts the UTF-8 byte order mark in front, which switches the parser from ISO 8859-1 to UTF-8
// decoding.
std::string Bom(std::string_view text) { return "\xEF\xBB\xBF" + std::string(text); }

// Blank space around a header, key or value is dropped, but the space inside "JPG Quality" belongs
// to the key.
TEST(PrefFileTest, ReadsHeadersEntriesAndComments) {
  const PrefFile file = ParsePrefText(Bom(
      "\r\n[General]\r\nCFG = 19\r\n; \r\n  \t[Output]\r\n\tJPG Quality\t = 85 \t\r\n; note\r\n"));
  // ASSERT stops the test here, since the lines below would index past the end of a shorter list.
  ASSERT_EQ(file.groups.size(), 2u);
  EXPECT_EQ(file.groups[0].name, "General");
  ASSERT_EQ(file.groups[0].entries.size(), 1u);
  EXPECT_EQ(file.groups[0].entries[0].key, "CFG");
  EXPECT_EQ(file.groups[0].entries[0].value, "19");
  EXPECT_EQ(file.groups[1].name, "Output");
  ASSERT_EQ(file.groups[1].entries.size(), 1u);
  EXPECT_EQ(file.groups[1].entries[0].key, "JPG Quality");
  EXPECT_EQ(file.groups[1].entries[0].value, "85");
}

struct LineCase {
  std::string_view line;
  std::string_view key;
  std::string_view value;
};

TEST(PrefFileTest, EntryLineRules) {
  // clang-format off
  const LineCase cases[] = {
    {"a=b",                   "a",                 "b"},
    {"key = value",           "key",               "value"},
    {"  key\t=\tvalue\t",     "key",               "value"},
    {"k = a = b",             "k",                 "a = b"},      // the first "=" splits
    {"k =",                   "k",                 ""},
    {"=v",                    "",                  "v"},
    {"--PNG-INTERLACED",      "--PNG-INTERLACED",  ""},            // no "=": empty value
    {"--PNG-INTERLACED \t",   "--PNG-INTERLACED",  ""},
    {"k = \"quoted text\" ",  "k",                 "\"quoted text\""},
    {"k = a ; b",             "k",                 "a ; b"},      // ";" only starts a line
    {"Image Width Unit=1",    "Image Width Unit",  "1"},
  };
  // clang-format on
  for (const LineCase& c : cases) {
    // The header is needed because entries ahead of the first group are dropped.
    const PrefFile file = ParsePrefText("[G]\n" + std::string(c.line) + "\n");
    ASSERT_EQ(file.groups.size(), 1u) << c.line;
    ASSERT_EQ(file.groups[0].entries.size(), 1u) << c.line;
    EXPECT_EQ(file.groups[0].entries[0].key, c.key) << c.line;
    EXPECT_EQ(file.groups[0].entries[0].value, c.value) << c.line;
  }
}

// Text after the first "]" is ignored, so "[A]B]" names the group "A". A missing bracket ends the
// name at the line end, and "[]" still opens a group, with an empty name.
TEST(PrefFileTest, HeaderNameRunsToTheBracketOrTheLineEnd) {
  const PrefFile file = ParsePrefText("[One] trailing\n[Two\n []\n[A]B]\n");
  ASSERT_EQ(file.groups.size(), 4u);
  EXPECT_EQ(file.groups[0].name, "One");
  EXPECT_EQ(file.groups[1].name, "Two");
  EXPECT_EQ(file.groups[2].name, "");
  EXPECT_EQ(file.groups[3].name, "A");
}

TEST(PrefFileTest, SkipsBlankAndCommentLinesAndEntriesBeforeTheFirstHeader) {
  const PrefFile file = ParsePrefText("orphan = 1\n\n   \n\t\n;x = 2\n  ; y = 3\n[G]\nz = 4\n");
  ASSERT_EQ(file.groups.size(), 1u);
  ASSERT_EQ(file.groups[0].entries.size(), 1u);
  EXPECT_EQ(file.groups[0].entries[0].key, "z");
  // The orphan entry isn't kept under a nameless group either.
  EXPECT_FALSE(file.Value("", "orphan").has_value());
}

TEST(PrefFileTest, LfAndCrLfBothEndLines) {
  // The last line has no line end and must still count. For "b" the carriage return must not stay
  // in the value.
  const PrefFile file = ParsePrefText("[G]\r\na = 1\nb = 2\r\nc = 3");
  EXPECT_EQ(file.Value("G", "a"), "1");
  EXPECT_EQ(file.Value("G", "b"), "2");
  EXPECT_EQ(file.Value("G", "c"), "3");
}

TEST(PrefFileTest, LookupsIgnoreLetterCaseAndTakeTheFirstMatch) {
  const PrefFile file =
      ParsePrefText("[Interface]\nUI Size = 3\nui size = 4\n[INTERFACE]\nUI Theme = other\n");
  // The key occurs twice in the group, with 3 and then 4; the earlier entry wins.
  EXPECT_EQ(file.Value("interface", "ui size"), "3");
  EXPECT_EQ(file.Value("INTERFACE", "UI SIZE"), "3");
  // Only the first group of a name is looked in.
  EXPECT_FALSE(file.Value("Interface", "UI Theme").has_value());
  ASSERT_NE(file.FindGroup("iNtErFaCe"), nullptr);
  // The pointer leads into the groups vector itself, so it is valid only while the PrefFile lives
  // and its groups aren't changed.
  EXPECT_EQ(file.FindGroup("iNtErFaCe"), &file.groups[0]);
  EXPECT_EQ(file.FindGroup("Missing"), nullptr);
  EXPECT_FALSE(file.Value("Missing", "UI Size").has_value());
}

TEST(PrefFileTest, WithoutByteOrderMarkBytesAreIso8859_1) {
  const PrefFile file = ParsePrefText("[G]\ntext = caf\xE9 \xFF\n");
  // Each ISO 8859-1 byte is the code point of the same number: E9 becomes U+00E9, which is C3 A9
  // in UTF-8, and FF becomes C3 BF.
  EXPECT_EQ(file.Value("G", "text"), "caf\xC3\xA9 \xC3\xBF");
}

TEST(PrefFileTest, AfterByteOrderMarkTextIsUtf8AndMalformedBytesAreReplaced) {
  EXPECT_EQ(ParsePrefText(Bom("[G]\ntext = caf\xC3\xA9\n")).Value("G", "text"), "caf\xC3\xA9");
  // A lone continuation byte, a truncated sequence, an overlong "/" and a surrogate.
  const PrefFile file =
      ParsePrefText(Bom("[G]\na = x\x80y\nb = \xE2\x82\nc = \xC0\xAF\nd = \xED\xA0\x80\n"));
  // EF BF BD is U+FFFD, the replacement character. These malformed sequences give one for each
  // byte: one for the lone 80, two for E2 82, two for C0 AF and three for ED A0 80.
  EXPECT_EQ(file.Value("G", "a"), "x\xEF\xBF\xBDy");
  EXPECT_EQ(file.Value("G", "b"), "\xEF\xBF\xBD\xEF\xBF\xBD");
  EXPECT_EQ(file.Value("G", "c"), "\xEF\xBF\xBD\xEF\xBF\xBD");
  EXPECT_EQ(file.Value("G", "d"), "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");
}

TEST(PrefFileTest, HostileBytesParseWithoutFault) {
  std::string binary;
  // 131 is odd, so any 256 steps in a row produce each byte value once, with NUL, line ends and
  // brackets among them. The sequence starts 7, 138, 13 and is the same in every run.
  for (int i = 0; i < 70000; ++i) binary += static_cast<char>((i * 131 + 7) & 0xFF);
  EXPECT_NO_FATAL_FAILURE(ParsePrefText(binary));
  EXPECT_NO_FATAL_FAILURE(ParsePrefText(Bom(binary)));

  // The explicit length keeps the bytes after the NUL: 4 for the header line, 5 for "k = a", then
  // the NUL, "b" and the line feed make 12.
  const std::string withNul("[G]\nk = a\0b\n", 12);
  EXPECT_EQ(ParsePrefText(withNul).Value("G", "k"), std::string("a\0b", 3));

  const std::string longValue(4 * 1024 * 1024, 'v');
  const PrefFile file = ParsePrefText("[G]\nk = " + longValue + "\nafter = 1\n");
  EXPECT_EQ(file.Value("G", "k")->size(), longValue.size());
  // Shows that parsing goes on after the 4 MiB line.
  EXPECT_EQ(file.Value("G", "after"), "1");

  EXPECT_TRUE(ParsePrefText("").groups.empty());
  EXPECT_TRUE(ParsePrefText("\xEF\xBB\xBF").groups.empty());
  EXPECT_TRUE(ParsePrefText("\xEF\xBB").groups.empty());  // half a mark, read as ISO 8859-1
}

TEST(PrefFileTest, OnlyTheFirstSixteenMebibytesAreRead) {
  std::string bytes = "[G]\nfirst = 1\n";
  // Pads with blank lines to exactly 16 MiB, so that "[H]" starts on the first byte beyond the
  // limit.
  bytes.resize(16u * 1024u * 1024u, '\n');
  bytes += "[H]\nlate = 2\n";
  const PrefFile file = ParsePrefText(bytes);
  EXPECT_EQ(file.Value("G", "first"), "1");
  EXPECT_EQ(file.FindGroup("H"), nullptr);
}

TEST(PrefFileTest, ReadsAFileFromDisk) {
  TempDir dir;
  WriteFile(dir / "config.ini", Bom("\r\n[General]\r\nLanguage = de\r\n; \r\n"));
  const auto file = ReadPrefFile(dir / "config.ini");
  ASSERT_TRUE(file.has_value());
  EXPECT_EQ(file->Value("general", "language"), "de");

  // An empty file is a successful read without groups, unlike a missing one, which gives no
  // PrefFile at all.
  WriteFile(dir / "empty.ini", "");
  const auto empty = ReadPrefFile(dir / "empty.ini");
  ASSERT_TRUE(empty.has_value());
  EXPECT_TRUE(empty->groups.empty());

  // A sparse file of 64 MiB: only its head is read.
  const std::string huge = dir / "huge.ini";
  WriteFile(huge, "[G]\nk = 1\n");
  // The added bytes read as NUL. They come after the line feed that ends "k = 1", so the value
  // stays "1".
  ASSERT_EQ(::truncate(huge.c_str(), 64 * 1024 * 1024), 0);
  const auto head = ReadPrefFile(huge);
  ASSERT_TRUE(head.has_value());
  EXPECT_EQ(head->Value("G", "k"), "1");
}

TEST(PrefFileTest, RefusesWhatIsNotAReadableRegularFile) {
  TempDir dir;
  EXPECT_FALSE(ReadPrefFile(dir / "missing.ini").has_value());
  EXPECT_FALSE(ReadPrefFile(dir.path().string()).has_value());  // a folder
  EXPECT_FALSE(ReadPrefFile("/dev/zero").has_value());          // endless device
  const std::string fifo = dir / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_FALSE(ReadPrefFile(fifo).has_value());  // no writer: must not block
  // Root may read a file whatever its permission bits say, so the check would fail for that user.
  if (::geteuid() != 0) {
    WriteFile(dir / "locked.ini", "[G]\n");
    ASSERT_EQ(::chmod((dir / "locked.ini").c_str(), 0), 0);
    EXPECT_FALSE(ReadPrefFile(dir / "locked.ini").has_value());
  }
}

}  // namespace
}  // namespace quarlin::settings
