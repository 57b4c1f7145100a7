/*
 * Checks how input files enter the job, how the subfolder below a base folder is derived, and how
 * job and run status are reset. Most of the checks work on the process-wide `g_job` and
 * `g_runStatus`, so tests put that state into a known or deliberately dirty condition first. Files
 * are created in a temporary folder, because AddInputFile looks at the size on disk as well as the
 * name.
 */
#include "engine/job.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/files.h"
#include "settings/formats.h"
#include "support/test_support.h"

namespace quarlin::engine {
namespace {

// Resets the shared job on both sides of a test, so that neither an earlier test's inputs nor this
// one's leak across.
class JobTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetJob(); }
  void TearDown() override { ResetJob(); }

  // A small non-empty file in the test's folder.
  std::string Make(const std::string& name, const std::string& bytes = "II*\0") {
    const std::string path = dir_ / name;
    // Names such as "dir.tif/inner" need their folder made first.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    test::WriteFile(path, bytes);
    return path;
  }

  test::TempDir dir_;
};

TEST_F(JobTest, AcceptsOnlyNonEmptyPathsWithAnInputExtension) {
  struct Case {
    std::string name;
    // When false, the path is passed without a file behind it.
    bool create;
    std::string bytes;
    bool accepted;
  };
  // clang-format off
  const Case cases[] = {
    {"a.tif",           true,  "data", true},
    {"b.TIF",           true,  "data", true},   // lower-cased before the check
    {"c.Tiff",          true,  "data", true},
    {"d.tif",           true,  "",     false},  // zero bytes
    {"missing.tif",     false, "",     true},   // fails later, when the worker loads it
    {"photo. final",    true,  "data", false},  // a blank after the last "." leaves no extension
    {"photo.ti f",      true,  "data", false},
    {"e.jpg",           true,  "data", false},
    {"f.rle",           true,  "data", false},  // a catalogue extension of another group
    {"g.jfif",          true,  "data", false},
    {"noextension",     true,  "data", false},
    {"h.tif.bak",       true,  "data", false},
    {"i.",              true,  "data", false},
    {"dir.tif/inner",   true,  "data", false},  // the "." belongs to a folder
    {".tif",            true,  "data", true},
  };
  // clang-format on
  for (const Case& c : cases) {
    // Needed for each row: a rejected path leaves the previous input in the job, so the check for
    // an empty list would fail after any accepted row.
    ResetJob();
    const std::string path = c.create ? Make(c.name, c.bytes) : dir_ / c.name;
    EXPECT_EQ(AddInputFile(path), c.accepted) << c.name;
    if (c.accepted) {
      // Stops the test here if the list is empty, before begin() is dereferenced.
      ASSERT_EQ(g_job.inputs.size(), 1U) << c.name;
      EXPECT_EQ(g_job.inputs.begin()->first, path);
      EXPECT_EQ(g_job.inputs.begin()->second.accepted, 1);
    } else {
      EXPECT_TRUE(g_job.inputs.empty()) << c.name;
    }
  }
}

// FileSize reports a folder by a special value and not as zero bytes, so the check for empty files
// does not catch it.
TEST_F(JobTest, AFolderWithAnInputExtensionPassesAndFailsLater) {
  const std::string folder = dir_ / "pages.tif";
  std::filesystem::create_directory(folder);
  ASSERT_EQ(platform::FileSize(folder), platform::kPathIsFolder);
  EXPECT_TRUE(AddInputFile(folder));
}

// The job holds one input at a time, although the container is keyed by path. Both the count and
// the key are checked, since a count of 1 would also fit a second add that was ignored.
TEST_F(JobTest, EveryAddReplacesThePreviousFile) {
  const std::string first = Make("one.tif");
  const std::string second = Make("two.tiff");
  ASSERT_TRUE(AddInputFile(first));
  ASSERT_TRUE(AddInputFile(second));
  ASSERT_EQ(g_job.inputs.size(), 1U);
  EXPECT_EQ(g_job.inputs.count(second), 1U);
  // A rejected path leaves the accepted one in place.
  EXPECT_FALSE(AddInputFile(Make("three.png")));
  EXPECT_FALSE(AddInputFile(Make("empty.tif", "")));
  ASSERT_EQ(g_job.inputs.size(), 1U);
  EXPECT_EQ(g_job.inputs.count(second), 1U);
}

TEST_F(JobTest, AddRecordsTheSubfolderBelowTheInputBaseFolder) {
  // The closing slash belongs to the base; without it the recorded subfolder would begin with one.
  const std::string base = dir_.path().string() + "/";
  const std::string path = Make("scans/2024/page.tif");
  g_job.inputBaseFolder = base;
  ASSERT_TRUE(AddInputFile(path));
  EXPECT_EQ(g_job.inputs.at(path).relativeSubfolder, "scans/2024/");
  g_job.inputBaseFolder.clear();
  // Adding the same path again rebuilds its entry with the present base folder, so the old
  // "scans/2024/" does not survive.
  ASSERT_TRUE(AddInputFile(path));
  EXPECT_EQ(g_job.inputs.at(path).relativeSubfolder, "");
}

// The folder part runs up to and including the last slash, and the base is cut out of it as plain
// text. For "/in/sub/a.tif" and "/in/", the folder part "/in/sub/" leaves "sub/". An empty base,
// or one that does not occur in the folder part, gives an empty result and not the whole folder.
TEST(RelativeSubfolderTest, RemovesTheBaseFromTheFolderPart) {
  struct Case {
    std::string path, base, result;
  };
  // clang-format off
  const Case cases[] = {
    {"/in/sub/a.tif",        "/in/",     "sub/"},
    {"/in/sub/deep/a.tif",   "/in/",     "sub/deep/"},
    {"/in/a.tif",            "/in/",     ""},
    {"/in/sub/a.tif",        "",         ""},
    {"",                     "/in/",     ""},
    {"/other/sub/a.tif",     "/in/",     ""},
    {"/IN/sub/a.tif",        "/in/",     ""},           // case-sensitive
    {"/x/in/x/in/a.tif",     "in/",      "/x/x/"},      // every occurrence goes
    {"/data/in/sub/a.tif",   "in/",      "/data/sub/"}, // anywhere in the folder part
    {"a.tif",                "a",        ""},           // no folder part
    {"/in/sub/in.tif",       "in.tif",   ""},           // the file name is not searched
    {"/in/we\\ird/a\\b.tif", "/in/",     "we\\ird/"},   // a backslash is part of a name
  };
  // clang-format on
  for (const Case& c : cases) {
    EXPECT_EQ(RelativeSubfolder(c.path, c.base), c.result) << c.path << " | " << c.base;
  }
}

TEST_F(JobTest, ResetClearsTheJobAndRebuildsTheExtensionList) {
  ASSERT_TRUE(AddInputFile(Make("one.tif")));
  g_job.inputBaseFolder = "/in/";
  g_job.outputFolder = "/out/";
  g_job.fileCounter = 17;
  // Zero lies outside the range 1 to 99999, so the checks below fail if the reset does not draw a
  // new number.
  g_job.randomNumber = 0;

  ResetJob();
  EXPECT_TRUE(g_job.inputs.empty());
  EXPECT_TRUE(g_job.inputBaseFolder.empty());
  EXPECT_TRUE(g_job.outputFolder.empty());
  EXPECT_EQ(g_job.fileCounter, 1);  // the first file's "%n%" is 00001
  EXPECT_GE(g_job.randomNumber, 1);
  EXPECT_LE(g_job.randomNumber, 99999);
  EXPECT_EQ(g_job.programFolder, platform::ProgramFolder());
  // Paths can be formed by appending a name directly to this folder.
  EXPECT_EQ(g_job.programFolder.back(), '/');
  EXPECT_TRUE(settings::formats::IsInputExtension("tif"));
}

// A thousand draws are a sample: they would show a range that is clearly wrong, but could miss a
// rare value just outside it.
TEST(RandomNumberTest, StaysInItsRange) {
  for (int i = 0; i < 1000; ++i) {
    const std::int32_t n = DrawRandomNumber();
    ASSERT_GE(n, 1);
    ASSERT_LE(n, 99999);
  }
}

TEST(RunStatusTest, PrepareAndStop) {
  {
    // The inner block releases the lock before PrepareRunStatus is called, so that function is
    // free to take it. The values set here differ from the cleared ones, which makes a field that
    // was not reset visible.
    std::lock_guard guard(g_runStatus.lock);
    g_runStatus.processedIndex = 4;
    g_runStatus.currentMessage = "/in/a.tif";
    g_runStatus.lastDurationMs = 1200;
    g_runStatus.convertedCount = 3;
  }
  PrepareRunStatus();
  EXPECT_EQ(g_runStatus.processedIndex, 0);
  EXPECT_TRUE(g_runStatus.currentMessage.empty());
  EXPECT_EQ(g_runStatus.lastDurationMs, 0);
  EXPECT_EQ(g_runStatus.convertedCount, 0);
  EXPECT_TRUE(g_runStatus.running);
  // Preparing has just switched `running` on, so the change to false can come only from this call.
  RequestStop();
  EXPECT_FALSE(g_runStatus.running);
}

}  // namespace
}  // namespace quarlin::engine
