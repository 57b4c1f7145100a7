// Batches: inputs from folders, lists and "-i", side by side on several threads, with the
// report, the summary and the exit status a script relies on. Checked by running the program.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <spawn.h>
#include <sys/wait.h>
#include <tiffio.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "support/test_support.h"

// RunOnTerminal hands this to posix_spawn, so the program started there gets the environment of
// the test process.
extern char** environ;

namespace quarlin::console {
namespace {

namespace fs = std::filesystem;
using test::Lines;
using test::ReadFile;
using test::RunQuarlin;

// Runs the program with the file `input` (in `workingDir`) as its standard input.
test::RunResult RunQuarlinFed(const std::vector<std::string>& args, const std::string& input,
                              const std::string& workingDir) {
  // The word after the script becomes $0, here the program, and "$@" passes the arguments on
  // unsplit, blanks included. With exec the program takes the shell's place, so the exit status is
  // its own. `input` becomes part of the script inside double quotes and must hold no character
  // that is special there, such as a quote or a dollar sign.
  std::vector<std::string> command{"sh", "-c", "exec \"$0\" \"$@\" < \"" + input + "\"",
                                   QUARLIN_BINARY};
  command.insert(command.end(), args.begin(), args.end());
  return test::RunProgram(command, workingDir);
}

// An RGB TIFF whose pixels depend on `seed`, so every input makes a JPEG of its own. A page
// numbered `tooWide` (1-based) is wider than a JPEG may be, so it fails.
void WriteTiff(const std::string& path, int seed, int pages = 1, int tooWide = 0) {
  fs::create_directories(fs::path(path).parent_path());
  TIFF* tif = TIFFOpen(path.c_str(), "w");
  // A failed ASSERT leaves this function, not the test that called it; the test runs on and is
  // marked as failed.
  ASSERT_NE(tif, nullptr) << path;
  for (int p = 0; p < pages; ++p) {
    // `p` counts from 0 and `tooWide` from 1, so the default 0 matches no page. JPEG stores its
    // width in 16 bits, at most 65535, which 70000 exceeds; the height of 1 keeps such a page
    // small. Other pages are 24, 25, 26 and so on wide, so pages of one file differ in size too.
    const int width = p + 1 == tooWide ? 70000 : 24 + p;
    const int height = p + 1 == tooWide ? 1 : 16;
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    // The whole page is a single strip.
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, height);
    std::vector<unsigned char> row(static_cast<std::size_t>(width) * 3);
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width * 3; ++x) {
        // The sum wraps at 256. As 37 is odd, seeds from 0 to 255 give different first bytes on
        // the same page: seed 1 starts page 1 with 37, seed 2 with 74.
        row[x] = static_cast<unsigned char>(x * 7 + y * 11 + seed * 37 + p * 50);
      }
      ASSERT_EQ(TIFFWriteScanline(tif, row.data(), y, 0), 1);
    }
    // This closes the page and starts an empty directory, which is why the tags are set again in
    // each round.
    ASSERT_EQ(TIFFWriteDirectory(tif), 1);
  }
  TIFFClose(tif);
}

// Every file below `folder`, by its path relative to it.
std::set<std::string> FilesBelow(const fs::path& folder) {
  std::set<std::string> names;
  // The iterator would throw on a folder that does not exist; such a folder counts as empty.
  if (!fs::exists(folder)) return names;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    if (entry.is_regular_file()) names.insert(entry.path().lexically_relative(folder).string());
  }
  return names;
}

// Whole lines are compared, so "Files converted: 1 of 1" is not satisfied by "Files converted: 1
// of 15".
bool Contains(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

std::vector<nlohmann::json> ReportLines(const std::string& path) {
  std::vector<nlohmann::json> objects;
  // parse throws on a malformed line, which fails the test that reads the report.
  for (const std::string& line : Lines(ReadFile(path)))
    objects.push_back(nlohmann::json::parse(line));
  return objects;
}

// googletest makes a new fixture object for each test, so SetUp builds the tree afresh and tests
// may add to it or delete from it. The totals they expect start from its three TIFF files, of
// which one lies directly in in/.
class BatchRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // in/x.tif, in/a/y.TIF, in/a/b/z.tiff, a file of another kind, a link that loops back
    // and a link to a folder outside: only the three TIFF files are inputs.
    WriteTiff(In() + "/x.tif", 1);
    WriteTiff(In() + "/a/y.TIF", 2);
    WriteTiff(In() + "/a/b/z.tiff", 3);
    test::WriteFile(In() + "/a/notes.txt", "not an image");
    WriteTiff(dir_ / "elsewhere/outside.tif", 4);
    // A relative link target counts from the folder that holds the link, so in/a/loop leads back
    // to in. Following it would find the same files again under ever longer paths.
    fs::create_directory_symlink("..", In() + "/a/loop");
    fs::create_directory_symlink(dir_ / "elsewhere", In() + "/linked");
    fs::create_directories(Out());
  }
  std::string In() const { return dir_ / "in"; }
  std::string Out() const { return dir_ / "out"; }
  test::TempDir dir_;
};

TEST_F(BatchRunTest, FoldersAreMirroredOrFlattenedBelowTheOutputFolder) {
  struct Case {
    std::vector<std::string> options;
    std::set<std::string> outputs;
  };
  // clang-format off
  const Case cases[] = {
    {{"--recursive"},                     {"x.jpg", "a/y.jpg", "a/b/z.jpg"}},
    {{"--recursive", "--no-subfolders"},  {"x.jpg", "y.jpg", "z.jpg"}},
    {{},                                  {"x.jpg"}},
  };
  // clang-format on
  for (const Case& c : cases) {
    // What an earlier case wrote would otherwise turn up in FilesBelow: a/y.jpg from the first
    // case would spoil the second.
    fs::remove_all(Out());
    fs::create_directories(Out());
    std::vector<std::string> args{"--input-folder=" + In(), "-o", Out()};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const auto result = RunQuarlin(args);
    // The expected totals come from the size of the expected set, so a new case needs no numbers
    // of its own.
    const std::string total = std::to_string(c.outputs.size());
    EXPECT_EQ(result.exitStatus, 0) << result.output << result.errors;
    EXPECT_EQ(FilesBelow(Out()), c.outputs) << c.options.size();
    const auto lines = Lines(result.output);
    EXPECT_TRUE(Contains(lines, "Import complete, new files added: " + total));
    EXPECT_TRUE(Contains(lines, "Files converted: " + total + " of " + total));
    EXPECT_TRUE(Contains(lines, "Files skipped: 0"));
    EXPECT_TRUE(Contains(lines, "Files failed: 0"));
  }
}

TEST_F(BatchRunTest, WithoutAnOutputFolderPagesGoBesideTheirInputs) {
  // The folder is given relative to the working directory, while the checks below use absolute
  // paths to the same place.
  const auto result = RunQuarlin({"--input-folder=in", "--recursive"}, dir_.path().string());
  EXPECT_EQ(result.exitStatus, 0) << result.output << result.errors;
  EXPECT_TRUE(fs::exists(In() + "/a/b/z.jpg"));
  EXPECT_TRUE(fs::exists(In() + "/a/y.jpg"));
}

TEST_F(BatchRunTest, ListsFromAFileAndFromStandardInputJoinTheNamedFile) {
  // Relative lines mean the current folder; blank and "#" lines are skipped; a file named
  // twice, or both listed and named, is converted once.
  const std::string list =
      "# scans of Monday\n"
      "in/x.tif\n"
      "\n"
      "./in/a/../a/y.TIF\r\n" +
      In() + "/x.tif\n";
  // The list holds three file names for two files: x.tif appears both relative and absolute. The
  // y.TIF line has a detour through ".." and ends in CR LF, so it is found only if the CR is
  // dropped. With z.tiff from "-i" that makes three inputs.
  test::WriteFile(dir_ / "list.txt", list);
  // This feeds standard input while the list comes from a file, so the names cannot have come from
  // there.
  test::WriteFile(dir_ / "empty.txt", "");
  for (const bool fromStandardInput : {false, true}) {
    fs::remove_all(Out());
    fs::create_directories(Out());
    const std::string source = fromStandardInput ? "-" : "list.txt";
    const auto result = RunQuarlinFed(
        {"--input-list=" + source, "-i", "in/a/b/z.tiff", "-o", "out", "--report=r.jsonl"},
        fromStandardInput ? "list.txt" : "empty.txt", dir_.path().string());
    EXPECT_EQ(result.exitStatus, 0) << result.output << result.errors;
    // Files that are listed or named go straight into the output folder: y.jpg, not a/y.jpg as
    // with a recursive folder.
    EXPECT_EQ(FilesBelow(Out()), (std::set<std::string>{"x.jpg", "y.jpg", "z.jpg"}));
    EXPECT_TRUE(Contains(Lines(result.output), "Import complete, new files added: 3"));
    // The report takes the inputs in the order of their paths.
    std::vector<std::string> inputs;
    // Both rounds write r.jsonl and nothing deletes it in between, so the second round also shows
    // that a run replaces an old report instead of adding to it.
    for (const auto& line : ReportLines(dir_ / "r.jsonl")) inputs.push_back(line["input"]);
    // z.tiff comes first because "b/" sorts before "y", and x.tif last because "a/" sorts before
    // "x", although the list names x.tif first.
    EXPECT_EQ(inputs,
              (std::vector<std::string>{In() + "/a/b/z.tiff", In() + "/a/y.TIF", In() + "/x.tif"}));
  }
  const auto missing = RunQuarlin({"--input-list=" + (dir_ / "nolist.txt"), "-o", Out()});
  EXPECT_EQ(missing.exitStatus, 1);
  EXPECT_EQ(Lines(missing.errors).back(), "Error: Invalid input list: " + (dir_ / "nolist.txt"));
}

TEST_F(BatchRunTest, ABrokenFileIsNamedAndReportedWhileTheRestConverts) {
  test::WriteFile(In() + "/a/broken.tif", "II*\0garbage, not a TIFF at all");
  // The folder search passes over notes.txt because of its extension; the list brings it in
  // regardless. Together with broken.tif and the three good files that makes five inputs.
  test::WriteFile(dir_ / "list.txt", In() + "/a/notes.txt\n");
  const std::string report = dir_ / "report.jsonl";
  const auto result =
      RunQuarlin({"--input-folder=" + In(), "--recursive", "--input-list=" + (dir_ / "list.txt"),
                  "-o", Out(), "--report=" + report, "--jobs=4"});
  // Status 3 means that some inputs were converted and others failed. The last run of this test,
  // with notes.txt alone, gives 2.
  EXPECT_EQ(result.exitStatus, 3) << result.output << result.errors;
  EXPECT_EQ(FilesBelow(Out()), (std::set<std::string>{"x.jpg", "a/y.jpg", "a/b/z.jpg"}));
  const auto lines = Lines(result.output);
  EXPECT_TRUE(Contains(lines, "Files converted: 3 of 5"));
  EXPECT_TRUE(Contains(lines, "Files failed: 2"));
  const auto errors = Lines(result.errors);
  ASSERT_EQ(errors.size(), 2u) << result.errors;
  // The order of the two messages is fixed even with four jobs: notes.txt from the list first,
  // then broken.tif from the folder.
  EXPECT_TRUE(errors[0].starts_with("Error: Unable to convert " + In() + "/a/notes.txt: "));
  EXPECT_TRUE(errors[1].starts_with("Error: Unable to convert " + In() + "/a/broken.tif: "));

  // Keyed by input path, so the lookups below do not depend on the order of the report. References
  // into a std::map stay valid when further keys are added, so `broken` may be kept while `good`
  // is looked up.
  std::map<std::string, nlohmann::json> byInput;
  for (const auto& line : ReportLines(report)) byInput[line["input"]] = line;
  ASSERT_EQ(byInput.size(), 5u);
  const nlohmann::json& broken = byInput[In() + "/a/broken.tif"];
  EXPECT_EQ(broken["status"], "failed");
  // The file failed as a whole, so no page number applies; a converted page has its number,
  // counted from 1.
  EXPECT_TRUE(broken["page"].is_null());
  EXPECT_FALSE(broken["reason"].get<std::string>().empty());
  const nlohmann::json& good = byInput[In() + "/a/b/z.tiff"];
  EXPECT_EQ(good["status"], "converted");
  EXPECT_EQ(good["page"], 1);
  EXPECT_EQ(good["output"], Out() + "/a/b/z.jpg");
  EXPECT_EQ(good["width"], 24);
  EXPECT_EQ(good["height"], 16);
  EXPECT_EQ(good["bytes"], fs::file_size(Out() + "/a/b/z.jpg"));
  EXPECT_FALSE(good.contains("reason"));
  // The time differs from run to run, so only its type can be checked.
  EXPECT_TRUE(good["ms"].is_number_integer());

  // Nothing convertible at all: status 2.
  const auto none = RunQuarlin({"--input-list=" + (dir_ / "list.txt"), "-o", Out()});
  EXPECT_EQ(none.exitStatus, 2) << none.output;
}

TEST_F(BatchRunTest, SkipExistingConvertsOnlyWhatIsMissing) {
  WriteTiff(In() + "/pages.tif", 5, 3);  // three pages: pages[1].jpg .. pages[3].jpg
  const std::vector<std::string> args{
      "--input-folder=" + In(),        "--recursive", "-o", Out(), "--skip-existing",
      "--report=" + (dir_ / "r.jsonl")};
  const auto first = RunQuarlin(args);
  EXPECT_EQ(first.exitStatus, 0) << first.output << first.errors;
  EXPECT_TRUE(Contains(Lines(first.output), "Files converted: 4 of 4"));

  // An unchanged write time shows that the file was left alone, which its content could not:
  // converting it again would give the same picture.
  const auto before = fs::last_write_time(Out() + "/x.jpg");
  const auto second = RunQuarlin(args);
  EXPECT_EQ(second.exitStatus, 0) << second.output;
  EXPECT_TRUE(Contains(Lines(second.output), "Files converted: 0 of 4"));
  EXPECT_TRUE(Contains(Lines(second.output), "Files skipped: 4"));
  EXPECT_EQ(fs::last_write_time(Out() + "/x.jpg"), before);
  // The summary counts files but the report lists pages: pages.tif is one of the four skipped
  // files, yet it has three lines here.
  std::vector<int> skippedPages;
  for (const auto& line : ReportLines(dir_ / "r.jsonl")) {
    EXPECT_EQ(line["status"], "skipped");
    if (line["input"] == In() + "/pages.tif") skippedPages.push_back(line["page"]);
  }
  EXPECT_EQ(skippedPages, (std::vector<int>{1, 2, 3}));

  // One page of the multi-page file gone: that file alone is converted again.
  fs::remove(Out() + "/pages[2].jpg");
  // Two of its three pages are still there, but a file is skipped only when none is missing. The
  // other three files are complete and stay skipped.
  const auto third = RunQuarlin(args);
  EXPECT_TRUE(Contains(Lines(third.output), "Files converted: 1 of 4"));
  EXPECT_TRUE(Contains(Lines(third.output), "Files skipped: 3"));
  EXPECT_TRUE(fs::exists(Out() + "/pages[2].jpg"));
}

TEST_F(BatchRunTest, ShardsAreDisjointAndTogetherComplete) {
  // Seven files and the three of the fixture make the ten expected below. Seeds 10 to 16 keep
  // their pictures apart from the fixture's.
  for (int i = 0; i < 7; ++i) WriteTiff(In() + "/many/m" + std::to_string(i) + ".tif", 10 + i);
  // A multiset keeps repeated names. If one file fell into two shards and another into none, it
  // would still hold ten names, but the set made from it only nine.
  std::multiset<std::string> all;
  for (int k = 1; k <= 3; ++k) {
    const std::string report = dir_ / ("shard" + std::to_string(k) + ".jsonl");
    const auto result = RunQuarlin({"--input-folder=" + In(), "--recursive", "-o", Out(),
                                    "--shard=" + std::to_string(k) + "/3", "--report=" + report});
    EXPECT_EQ(result.exitStatus, 0) << result.output;
    for (const auto& line : ReportLines(report)) all.insert(line["input"].get<std::string>());
  }
  EXPECT_EQ(all.size(), 10u);
  EXPECT_EQ(std::set<std::string>(all.begin(), all.end()).size(), 10u);
  // The shards share one output folder, so after the third run it must hold the output of them
  // all.
  EXPECT_EQ(FilesBelow(Out()).size(), 10u);

  // In turn: index below 1, index above the count, count of zero, letters, no slash, trailing
  // text, negative index.
  for (const char* bad : {"0/3", "4/3", "1/0", "a/b", "3", "1/3x", "-1/3"}) {
    const auto result =
        RunQuarlin({"--input-folder=" + In(), "-o", Out(), std::string("--shard=") + bad});
    EXPECT_EQ(result.exitStatus, 1) << bad;
    EXPECT_EQ(Lines(result.errors).back(), "Error: Invalid shard value") << bad;
  }
}

TEST_F(BatchRunTest, FilesWritingTheSameNameKeepTheLastInInputOrder) {
  // Flattened, in/a/y.TIF and in/b/y.TIF both write out/y.jpg: as one after the other, the
  // later path wins, however many run at once.
  WriteTiff(In() + "/b/y.TIF", 9);
  fs::create_directories(dir_ / "alone");
  // Converting the later file by itself gives the bytes that must win; the other y.TIF has seed 2
  // instead of 9, so a wrong winner shows.
  RunQuarlin({"-i", In() + "/b/y.TIF", "-o", dir_ / "alone"});
  // With eight jobs a wrong order may appear in one run and not in the next, hence several rounds.
  for (int round = 0; round < 3; ++round) {
    const auto result = RunQuarlin(
        {"--input-folder=" + In(), "--recursive", "--no-subfolders", "-o", Out(), "--jobs=8"});
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(ReadFile(Out() + "/y.jpg"), ReadFile(dir_ / "alone/y.jpg"));
  }
}

TEST_F(BatchRunTest, OneJobAndEightJobsWriteTheSameBytesAndLinesOverTheCorpus) {
  const std::string corpus = std::string(QUARLIN_CORPUS_DIR) + "/valid";
  if (!fs::exists(corpus)) GTEST_SKIP() << "no corpus at " << corpus;
  std::map<int, test::RunResult> runs;
  for (const int jobs : {1, 8}) {
    const std::string out = dir_ / ("jobs" + std::to_string(jobs));
    fs::create_directories(out);
    runs[jobs] = RunQuarlin({"-d", "--input-folder=" + corpus, "--recursive", "-o", out,
                             "--jobs=" + std::to_string(jobs)});
  }
  const std::set<std::string> names = FilesBelow(dir_ / "jobs1");
  // With few or no files the comparisons below would pass without showing anything.
  ASSERT_GT(names.size(), 100u);
  EXPECT_EQ(FilesBelow(dir_ / "jobs8"), names);
  for (const std::string& name : names) {
    EXPECT_EQ(ReadFile(dir_ / ("jobs1/" + name)), ReadFile(dir_ / ("jobs8/" + name))) << name;
  }
  // The debug lines and the errors come in the one-at-a-time order; only the folder differs.
  std::string parallel = runs[8].output;
  // Both names have the same length and "jobs1" contains no "jobs8", so each round removes one
  // match and the loop ends.
  for (auto at = parallel.find("jobs8"); at != std::string::npos; at = parallel.find("jobs8")) {
    parallel.replace(at, 5, "jobs1");
  }
  EXPECT_EQ(parallel, runs[1].output);
  EXPECT_EQ(runs[8].errors, runs[1].errors);
  // The two runs need only agree; the status itself is not prescribed, so the corpus may hold
  // files that fail.
  EXPECT_EQ(runs[8].exitStatus, runs[1].exitStatus);
}

TEST_F(BatchRunTest, PagesOfOneFileSideBySideKeepTheirBytesAndTheirOrder) {
  // Twelve pages, the seventh of which fails: every written page, every line and the failure
  // come out as they do one page at a time. The watermark names each page by its own values.
  WriteTiff(dir_ / "pages.tif", 3, 12, 7);
  std::map<int, test::RunResult> runs;
  for (const int jobs : {1, 8}) {
    const std::string out = dir_ / ("jobs" + std::to_string(jobs));
    fs::create_directories(out);
    // The report goes beside the output folder, not into it, so FilesBelow counts nothing but
    // pages.
    runs[jobs] =
        RunQuarlin({"-d", "-i", dir_ / "pages.tif", "-o", out, "--jobs=" + std::to_string(jobs),
                    "--wm-text=%frame% %width%", "--report=" + out + ".jsonl"});
  }
  // The only input has a failed page and so does not count as converted, although its other eleven
  // pages are written.
  EXPECT_EQ(runs[1].exitStatus, 2);
  const std::set<std::string> names = FilesBelow(dir_ / "jobs1");
  EXPECT_EQ(names.size(), 11u);
  EXPECT_EQ(FilesBelow(dir_ / "jobs8"), names);
  for (const std::string& name : names) {
    EXPECT_EQ(ReadFile(dir_ / ("jobs1/" + name)), ReadFile(dir_ / ("jobs8/" + name))) << name;
  }
  std::string parallel = runs[8].output;
  for (auto at = parallel.find("jobs8"); at != std::string::npos; at = parallel.find("jobs8")) {
    parallel.replace(at, 5, "jobs1");
  }
  EXPECT_EQ(parallel, runs[1].output);
  EXPECT_EQ(runs[8].errors, runs[1].errors);
  EXPECT_NE(runs[1].errors.find("[ERROR] Page 7: "), std::string::npos) << runs[1].errors;
  std::vector<int> pages;
  // The failed page 7 has its line in the report too, in its place between 6 and 8.
  for (const auto& line : ReportLines(dir_ / "jobs8.jsonl")) pages.push_back(line["page"]);
  EXPECT_EQ(pages, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
}

TEST_F(BatchRunTest, BadJobCountsAreRefused) {
  // One value below the permitted range and one above it.
  for (const char* bad : {"-1", "5000"}) {
    const auto result =
        RunQuarlin({"--input-folder=" + In(), "-o", Out(), std::string("--jobs=") + bad});
    EXPECT_EQ(result.exitStatus, 1) << bad;
    EXPECT_EQ(Lines(result.errors).back(), "Error: Invalid jobs value") << bad;
  }
}

// Runs the program with standard error on a pseudo-terminal; returns what the terminal got.
std::string RunOnTerminal(const std::vector<std::string>& args) {
  int master = -1;
  int slave = -1;
  // The texts for a failed start are returned like terminal output. They match nothing the callers
  // expect, so the test fails and its message shows the reason.
  if (::openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) return "no terminal";
  std::vector<std::string> argvStrings{QUARLIN_BINARY};
  argvStrings.insert(argvStrings.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // These pointers lead into `argvStrings`, which must be complete before this loop and unchanged
  // until the program has been started.
  for (auto& a : argvStrings) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Ordinary output is thrown away, so what the terminal receives comes from standard error alone.
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, slave, 2);
  posix_spawn_file_actions_addclose(&actions, master);
  pid_t pid = 0;
  // posix_spawn does not search PATH, so the first argument has to be a path to the program.
  const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  // The parent's own copy of the terminal side must be closed next. While it is open the terminal
  // is still in use, and the loop below would wait for ever after the program has ended.
  posix_spawn_file_actions_destroy(&actions);
  ::close(slave);
  std::string seen;
  if (rc != 0) return "not started";
  char buffer[4096];
  for (;;) {
    const ssize_t got = ::read(master, buffer, sizeof buffer);
    if (got <= 0) break;  // EIO once the program and its terminal side are gone
    seen.append(buffer, static_cast<std::size_t>(got));
  }
  // Waiting comes after reading because a terminal buffers little: a program blocked on a full one
  // would not exit, and the wait would not return.
  int status = 0;
  ::waitpid(pid, &status, 0);
  ::close(master);
  return seen;
}

TEST_F(BatchRunTest, ProgressShowsOnATerminalOnlyAndIsClearedAtTheEnd) {
  // Twelve files of four pages and the fixture's three make the 15 files named in the progress
  // line.
  for (int i = 0; i < 12; ++i) WriteTiff(In() + "/many/m" + std::to_string(i) + ".tif", i, 4);
  const std::vector<std::string> args{"--input-folder=" + In(), "--recursive", "-o", Out(),
                                      "--jobs=2"};
  const std::string terminal = RunOnTerminal(args);
  EXPECT_NE(terminal.find(" of 15 files, "), std::string::npos) << terminal;
  EXPECT_NE(terminal.find(" elapsed, "), std::string::npos) << terminal;
  // Carriage return and "erase to end of line" must be the last thing sent, so no remains of the
  // progress line are left before the next prompt.
  EXPECT_TRUE(terminal.ends_with("\r\x1B[K")) << terminal;

  std::vector<std::string> quiet = args;
  quiet.push_back("-q");
  // With "-q" a terminal gets nothing at all, not even the clearing sequence.
  EXPECT_EQ(RunOnTerminal(quiet), "");
  // The same arguments without a terminal: standard error is captured here and must stay empty, so
  // scripts find no progress text among the errors.
  const auto piped = RunQuarlin(args);
  EXPECT_EQ(piped.errors, "");
}

}  // namespace
}  // namespace quarlin::console
