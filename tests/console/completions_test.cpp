// Runs the generated completion of each shell for typed command lines in a folder of files
// whose names hold blanks, and compares the matches it offers.

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace quarlin::console {
namespace {

namespace fs = std::filesystem;
using Matches = std::set<std::string>;

// Both folders come from the build as macros: one holds the completion files under test, the other
// the scripts that drive bash and zsh through them.
const std::string kDocs = QUARLIN_DOCS_DIR;
const std::string kDrivers = std::string(QUARLIN_TEST_DATA_DIR) + "/completion";

// Each test gets its own folder with a subfolder, two TIFF names and a text file, so a case can
// tell whether folders, pictures or any files were offered.
class CompletionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directory(folder_.path() / "my scans");
    test::WriteFile(folder_ / "my scans/page one.tif", "II*");
    test::WriteFile(folder_ / "a b.tiff", "II*");
    test::WriteFile(folder_ / "notes.txt", "notes");
  }

  // The matches a shell's completion printed one a line; for fish the text before its tab.
  Matches Run(const std::vector<std::string>& command) const {
    // Run inside the test folder, because the typed lines name files relative to it.
    const test::RunResult result = test::RunProgram(command, folder_.path().string());
    EXPECT_EQ(result.exitStatus, 0) << command[0] << ": " << result.errors;
    Matches matches;
    for (const std::string& line : test::Lines(result.output)) {
      // Without a tab, find gives npos and substr keeps the whole line. The set drops order and
      // duplicates, so the cases compare only which matches were offered.
      if (!line.empty()) matches.insert(line.substr(0, line.find('\t')));
    }
    return matches;
  }

  test::TempDir folder_;
};

TEST_F(CompletionTest, BashCompletesWordsFilesWithBlanksFoldersAndNames) {
  struct Case {
    std::vector<std::string> words;  // as bash splits them, the last one being completed
    Matches expected;
  };
  // Bash splits words at an equals sign by default, so most cases pass it as a word of its own and
  // expect the bare value back. When the option arrives unsplit, the match has to repeat it. LA
  // gives last, so case does not matter, and notes.txt is offered for --profile but not for -i.
  const Case cases[] = {
      {{"quarlin", "--tiff-frame-loading", "="}, {"all", "first", "middle", "last", "random"}},
      {{"quarlin", "--tiff-frame-loading", "=", "LA"}, {"last"}},
      {{"quarlin", "--tiff-frame-loading=fi"}, {"--tiff-frame-loading=first"}},
      {{"quarlin", "--wm-text-position", "=", "bottom"},
       {"bottomleft", "bottomcenter", "bottomright"}},
      {{"quarlin", "-i", ""}, {"a b.tiff", "my scans"}},
      {{"quarlin", "--input", "=", "my scans/"}, {"my scans/page one.tif"}},
      {{"quarlin", "--profile", "=", "no"}, {"notes.txt"}},
      {{"quarlin", "-o", ""}, {"my scans"}},
      {{"quarlin", "-c", ""}, {"jpg"}},
      {{"quarlin", "--jpg-q"}, {"--jpg-quality="}},
      {{"quarlin", "--no-sub"}, {"--no-subfolders"}},
      {{"quarlin", "--recur"}, {"--recursive"}},  // a flag of the batch takes no value
      {{"quarlin", "--input-folder", "=", "my"}, {"my scans"}},
      {{"quarlin", "--bmp-"}, {}},  // options of other formats are not offered
  };
  for (const Case& c : cases) {
    std::vector<std::string> command{"bash", kDrivers + "/complete.bash", kDocs + "/quarlin.bash"};
    command.insert(command.end(), c.words.begin(), c.words.end());
    EXPECT_EQ(Run(command), c.expected) << c.words.back();
  }
}

TEST_F(CompletionTest, ZshCompletesWordsFilesWithBlanksFoldersAndNames) {
  struct Case {
    std::string line;
    Matches expected;  // as zsh inserts them, blanks quoted
  };
  const Case cases[] = {
      {"quarlin --tiff-frame-loading=", {"all", "first", "middle", "last", "random"}},
      {"quarlin -i ", {"a\\ b.tiff", "my\\ scans"}},
      {"quarlin --input=my\\ scans/", {"page\\ one.tif"}},
      {"quarlin -o ", {"my\\ scans"}},
      {"quarlin --jpg-q", {"--jpg-quality"}},
  };
  for (const Case& c : cases) {
    // With -f zsh skips the user's startup files, which could change the matches.
    EXPECT_EQ(Run({"zsh", "-f", kDrivers + "/complete.zsh", kDocs, c.line}), c.expected) << c.line;
  }
}

TEST_F(CompletionTest, FishCompletesWordsFilesWithBlanksFoldersAndNames) {
  struct Case {
    std::string line;
    Matches expected;
  };
  // Fish gives back the whole word with its option, and a folder with a slash at its end.
  const Case cases[] = {
      {"quarlin --tiff-frame-loading=",
       {"--tiff-frame-loading=all", "--tiff-frame-loading=first", "--tiff-frame-loading=middle",
        "--tiff-frame-loading=last", "--tiff-frame-loading=random"}},
      {"quarlin --input=my\\ scans/", {"--input=my scans/page one.tif"}},
      {"quarlin -o ", {"my scans/"}},
      {"quarlin --jpg-q", {"--jpg-quality"}},
      {"quarlin -c ", {"jpg"}},
  };
  for (const Case& c : cases) {
    // No user configuration is read, and complete -C runs only when the completion file was
    // sourced without error.
    EXPECT_EQ(Run({"fish", "--no-config", "-c", "source $argv[1]; and complete -C $argv[2]",
                   kDocs + "/quarlin.fish", c.line}),
              c.expected)
        << c.line;
  }
}

}  // namespace
}  // namespace quarlin::console
