/*
 * Holds three things in step: the option table, the descriptions written for its options, and the
 * man page rendered from them. The description tests go both ways, from the table and the command
 * line's names to the descriptions and back again, so that neither a missing row nor a leftover
 * one passes. TakesEffect draws the line throughout: it decides which options must be described
 * and in which section of the page an option has to stand. The man page tests check the escaping
 * by itself, then render the real page source and search the resulting text.
 */
#include "console/option_docs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "console/command_line.h"
#include "console/man_page.h"
#include "console/options.h"
#include "support/test_support.h"
#include "util/text_util.h"

namespace quarlin::console {
namespace {

// Named in the failure messages, so that whoever adds or removes an option learns which file to
// change.
constexpr std::string_view kWhere = "src/console/option_docs.cpp";

// The lower-case name as the man page source spells it: "\-\-jpg\-quality".
std::string ManSpelling(std::string_view name) { return RoffEscape(util::ToLowerAscii(name)); }

TEST(OptionDocsTest, EveryNameTheCommandLineReadsIsDescribed) {
  for (const std::string_view name : CommandLineNames()) {
    const CommandDoc* doc = FindCommandDoc(name);
    // The pointer is used on the next check, so a missing row has to end the test here.
    ASSERT_NE(doc, nullptr) << "the command line reads " << name << " but kCommandDocs in "
                            << kWhere << " has no row naming it";
    EXPECT_FALSE(doc->text.empty()) << name << " has an empty description in " << kWhere;
  }
}

TEST(OptionDocsTest, EveryOptionThatTakesEffectIsDescribedWithItsValues) {
  for (const OptionRow& row : OptionTable()) {
    // An option without effect needs no description, and the reverse test further down fails if it
    // has one.
    if (!TakesEffect(row)) continue;
    const OptionDoc* doc = FindOptionDoc(row.name);
    ASSERT_NE(doc, nullptr) << "the option " << row.name << " has no row in kOptionDocs in "
                            << kWhere << ": add what it does and the values it allows";
    EXPECT_FALSE(doc->text.empty()) << row.name << " has an empty description in " << kWhere;
    // Numbers need their range in words; keywords list their words themselves.
    if (row.kind == OptionKind::kInteger || row.kind == OptionKind::kReal) {
      EXPECT_FALSE(doc->range.empty()) << row.name << " has no range in " << kWhere;
    }
  }
}

TEST(OptionDocsTest, NoDescriptionIsLeftForANameThatIsGone) {
  for (const OptionDoc& doc : OptionDocs()) {
    const OptionRow* row = FindOption(doc.name, OptionSource::kCommandLine);
    ASSERT_NE(row, nullptr) << doc.name << " is described in " << kWhere
                            << " but is no option of the option table";
    EXPECT_TRUE(TakesEffect(*row)) << doc.name << " only other formats read; it needs no row";
  }
  const std::vector<std::string_view> names = CommandLineNames();
  for (const CommandDoc& doc : CommandDocs()) {
    for (const std::string_view spelling : NamesOf(doc)) {
      // The descriptions and the command line may spell a name in different case, so case is
      // ignored in the comparison.
      const bool read = std::any_of(names.begin(), names.end(), [&](std::string_view name) {
        return util::EqualsIgnoreCase(name, spelling);
      });
      EXPECT_TRUE(read) << spelling << " is described in " << kWhere
                        << " but the command line does not read it";
    }
  }
}

// A sample from each side of the line. The options marked false must still be found in the table:
// they are accepted on the command line, they just change nothing for TIFF input and JPEG output.
TEST(OptionDocsTest, OnlyTheOptionsOfTiffInputAndJpegOutputTakeEffect) {
  struct Case {
    std::string_view name;
    bool effect;
  };
  const Case cases[] = {
      {"--TIFF-FRAME-LOADING", true}, {"--JPG-QUALITY", true},
      {"--JPG-CHROMA", true},         {"--WM-TEXT", true},
      {"--NO-SUBFOLDERS", true},      {"--TIFF-BPP", false},
      {"--TIFF-COMPRESSION", false},  {"--GIF-FRAME-LOADING", false},
      {"--BMP-BPP", false},           {"--WEBP-QUALITY", false},
      {"--RAW-WIDTH", false},
  };
  for (const Case& c : cases) {
    const OptionRow* row = FindOption(c.name, OptionSource::kCommandLine);
    ASSERT_NE(row, nullptr) << c.name;
    EXPECT_EQ(TakesEffect(*row), c.effect) << c.name;
  }
}

// The default has to read as something a user could type, so a keyword shows its word and not its
// stored code, and a flag shows off. The custom timestamp has no fixed value and is described in
// words.
TEST(OptionDocsTest, DefaultsAreTheConsoleDefaultsAsAUserWritesThem) {
  struct Case {
    std::string_view name;
    std::string_view expected;
  };
  const Case cases[] = {
      {"--JPG-QUALITY", "95"},
      {"--RESIZE-ALGORITHM", "bicubic"},
      {"--WM-TEXT-POSITION", "bottomright"},
      {"--GAMMA", "1.0"},
      {"--FILENAME-MASK", "%filename%.%ext%"},
      {"--WM-IMAGE", "none"},
      {"--KEEP-ASPECT-RATIO", "off"},
      {"--FILE-TIMESTAMP-CUSTOM", "the time the run starts"},
  };
  for (const Case& c : cases) {
    const OptionRow* row = FindOption(c.name, OptionSource::kCommandLine);
    ASSERT_NE(row, nullptr) << c.name;
    EXPECT_EQ(DefaultOf(*row), c.expected) << c.name;
  }
}

// In roff a plain hyphen may print as a typographic one, a backslash starts an escape, and a dot
// or quote at the start of a line starts a request. The zero-width \& in front stops the last of
// these; a dot elsewhere needs nothing, as "plain text." shows.
TEST(ManPageTest, RoffSpecialCharactersPrintAsWritten) {
  struct Case {
    std::string_view text;
    std::string_view expected;
  };
  const Case cases[] = {
      {"--jpg-quality", "\\-\\-jpg\\-quality"},
      {"c:\\tmp", "c:\\etmp"},
      {".starts with a dot", "\\&.starts with a dot"},
      {"'quoted", "\\&'quoted"},
      {"plain text.", "plain text."},
  };
  for (const Case& c : cases) EXPECT_EQ(RoffEscape(c.text), c.expected) << c.text;
}

// Renders the project's own page source afresh for each test. The offset of the heading for other
// formats splits the page in two: entries before it take effect, entries after it do not.
class RenderedManPageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::optional<std::string> page = RenderManPage(test::ReadFile(QUARLIN_MAN_SOURCE));
    ASSERT_TRUE(page.has_value()) << "the page source lacks a marker line";
    page_ = *page;
    otherSection_ = page_.find(".SH OPTIONS FOR OTHER FORMATS");
    ASSERT_NE(otherSection_, std::string::npos);
  }
  // Where the option's own entry begins: a line of its own after ".TP".
  std::size_t EntryOf(std::string_view name) const {
    return page_.find(".TP\n\\fB" + ManSpelling(name));
  }
  std::string page_;
  std::size_t otherSection_ = 0;
};

TEST_F(RenderedManPageTest, ListsEveryOptionInItsSection) {
  for (const OptionRow& row : OptionTable()) {
    const std::size_t at = EntryOf(row.name);
    // A missing entry must stop the test here: npos is the largest size there is, so it would pass
    // the check for standing after the heading.
    ASSERT_NE(at, std::string::npos) << row.name << " is missing from the man page";
    if (TakesEffect(row)) {
      EXPECT_LT(at, otherSection_) << row.name << " takes effect but is listed as having none";
    } else {
      EXPECT_GT(at, otherSection_) << row.name << " has no effect but is not in its section";
    }
    if (!row.profileName.empty()) {
      EXPECT_NE(EntryOf(row.profileName), std::string::npos) << row.profileName;
    }
  }
  for (const CommandDoc& doc : CommandDocs()) {
    for (const std::string_view spelling : NamesOf(doc)) {
      // Command names are looked for as their row spells them and anywhere in the page, not only
      // at the start of an entry.
      EXPECT_NE(page_.find("\\fB" + RoffEscape(spelling)), std::string::npos)
          << spelling << " is missing from the man page";
    }
  }
  for (const std::string_view marker :
       {"@COMMAND_OPTIONS@", "@SETTING_OPTIONS@", "@OTHER_FORMAT_OPTIONS@"}) {
    EXPECT_EQ(page_.find(marker), std::string::npos) << marker << " was left in the page";
  }
}

TEST_F(RenderedManPageTest, AnOptionShowsItsWordsRangeAndDefault) {
  const std::size_t quality = EntryOf("--JPG-QUALITY");
  // The entry runs up to the next ".TP"; starting the search one character on keeps it from
  // finding the entry's own. For the last entry the search gives npos, and substr then takes the
  // rest of the page.
  const std::string entry = page_.substr(quality, page_.find(".TP", quality + 1) - quality);
  EXPECT_NE(entry.find("Range: 1 to 100."), std::string::npos) << entry;
  EXPECT_NE(entry.find("Default: 95."), std::string::npos) << entry;

  const std::size_t loading = EntryOf("--TIFF-FRAME-LOADING");
  const std::string words = page_.substr(loading, page_.find(".TP", loading + 1) - loading);
  EXPECT_NE(words.find("WORD is one of: all, first, middle, last, random. Default: all."),
            std::string::npos)
      << words;
}

// The first source lacks only the third marker, which is enough for a refusal. The second has
// nothing but the markers, so no other content is required.
TEST(ManPageTest, APageSourceWithoutItsMarkersIsRefused) {
  EXPECT_FALSE(RenderManPage(".TH QUARLIN 1\n@COMMAND_OPTIONS@\n@SETTING_OPTIONS@\n"));
  EXPECT_TRUE(RenderManPage("@COMMAND_OPTIONS@\n@SETTING_OPTIONS@\n@OTHER_FORMAT_OPTIONS@\n"));
}

}  // namespace
}  // namespace quarlin::console
