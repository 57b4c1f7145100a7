/*
 * Checks file sizes, the test for folders and the program's own folder against a temporary folder
 * and /proc. FileSize answers with a size or with one of two special values, for a folder and for
 * a missing path, so an empty file (0) stays distinct from both.
 */
#include "platform/files.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "support/test_support.h"

namespace quarlin::platform {
namespace {

using test::TempDir;
using test::WriteFile;

TEST(FilesTest, FileSizeTellsFilesFoldersAndNothing) {
  TempDir dir;
  WriteFile(dir / "five", "12345");
  WriteFile(dir / "empty", "");
  EXPECT_EQ(FileSize(dir / "five"), 5);
  EXPECT_EQ(FileSize(dir / "empty"), 0);
  EXPECT_EQ(FileSize(dir.path().string()), kPathIsFolder);
  EXPECT_EQ(FileSize(dir / "missing"), kPathMissing);
  EXPECT_EQ(FileSize(""), kPathMissing);
  EXPECT_TRUE(IsExistingFolder(dir.path().string()));
  EXPECT_TRUE(IsExistingFolder("/"));
  EXPECT_FALSE(IsExistingFolder(dir / "five"));
  EXPECT_FALSE(IsExistingFolder(dir / "missing"));
}

TEST(FilesTest, ProgramFolderIsTheFolderOfThisExecutable) {
  const std::string folder = ProgramFolder();
  ASSERT_FALSE(folder.empty());
  EXPECT_EQ(folder.back(), '/');
  // /proc/self/exe links to the running executable on Linux, which gives the answer by an
  // independent way. The slash at the end is part of the result, so callers can append a name
  // directly.
  EXPECT_EQ(folder, std::filesystem::canonical("/proc/self/exe").parent_path().string() + "/");
}

}  // namespace
}  // namespace quarlin::platform
