/*
 * Saves a small picture through SavePage and checks both its result and the error text it hands
 * back. The fixture supplies the picture, a temporary folder and a JPEG request, so a test names
 * only the target. What the folder holds afterwards shows whether a failed or finished save left
 * something behind.
 */
#include "engine/output/page_save.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "engine/bitmap.h"
#include "engine/tiff_fixtures.h"
#include "support/test_support.h"

namespace quarlin::engine {
namespace {

namespace fs = std::filesystem;

class PageSaveTest : public ::testing::Test {
 protected:
  SaveRequest Request(const std::string& target) const {
    SaveRequest request;
    request.target = target;
    request.inputPath = dir_ / "input.tif";
    request.formatCode = FIF_JPEG;
    request.flags = JPEG_QUALITYGOOD;
    return request;
  }
  Bitmap picture_{FreeImage_Allocate(8, 6, 24)};
  test::TempDir dir_;
};

// The temporary file's name does not grow with the target's, so every name the file system
// takes can be written; a name it refuses fails with its reason and leaves nothing.
TEST_F(PageSaveTest, LongNamesAreSavedUpToTheFileSystemLimit) {
  struct Case {
    std::size_t length;
    bool saved;
  };
  for (const Case c : {Case{200, true}, Case{248, true}, Case{255, true}, Case{256, false}}) {
    // The length counts the whole name, so 255 means 251 letters and ".jpg".
    const std::string target = dir_ / (std::string(c.length - 4, 'l') + ".jpg");
    std::string problem;
    EXPECT_EQ(SavePage(picture_.get(), Request(target), problem), c.saved) << c.length;
    if (c.saved) {
      EXPECT_TRUE(test::LoadPicture(target)) << c.length;
    } else {
      EXPECT_EQ(problem, "cannot replace " + target + ": File name too long");
    }
  }
  int files = 0;
  for (const auto& entry : fs::directory_iterator(dir_.path())) {
    EXPECT_NE(entry.path().filename().string()[0], '.') << entry.path();
    ++files;
  }
  // Three of the four names are saved; the 256-character one must add no file.
  EXPECT_EQ(files, 3);
}

TEST_F(PageSaveTest, ErrorsGiveTheSystemsReason) {
  std::string problem;
  EXPECT_FALSE(SavePage(picture_.get(), Request(dir_ / "gone/page.jpg"), problem));
  EXPECT_EQ(problem, "cannot create a file in the folder " + (dir_ / "gone") +
                         ": No such file or directory");

  // The missing-folder check above has already run when root skips the rest.
  if (::geteuid() == 0) GTEST_SKIP() << "root writes in read-only folders";
  fs::create_directory(dir_.path() / "locked");
  // Reading and entering stay allowed, so only creating a file in the folder is refused.
  fs::permissions(dir_.path() / "locked", fs::perms::owner_read | fs::perms::owner_exec);
  EXPECT_FALSE(SavePage(picture_.get(), Request(dir_ / "locked/page.jpg"), problem));
  EXPECT_EQ(problem,
            "cannot create a file in the folder " + (dir_ / "locked") + ": Permission denied");
}

}  // namespace
}  // namespace quarlin::engine
