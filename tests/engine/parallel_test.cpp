// Converting side by side gives the bytes converting one after the other gives: a conversion
// reads nothing but its run, file and page contexts, so threads cannot disturb each other.

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "engine/decode/loading.h"
#include "engine/engine_test_setup.h"
#include "engine/overlay/watermark_font.h"
#include "engine/worker.h"
#include "support/test_support.h"

namespace quarlin::engine {
namespace {

namespace fs = std::filesystem;

constexpr unsigned kThreads = 8;

// Every file of `folder` by name, with its bytes.
std::map<std::string, std::string> Contents(const fs::path& folder) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::directory_iterator(folder)) {
    files[entry.path().filename().string()] = test::ReadFile(entry.path().string());
  }
  return files;
}

// Runs `task(i)` for every i below `count` on `kThreads` threads at once.
template <typename Task>
void OnEightThreads(std::size_t count, Task task) {
  std::atomic<std::size_t> next{0};
  std::vector<std::thread> pool;
  for (unsigned t = 0; t < kThreads; ++t) {
    pool.emplace_back([&] {
      for (std::size_t i = next++; i < count; i = next++) task(i);
    });
  }
  for (std::thread& thread : pool) thread.join();
}

class ParallelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const fs::path corpus = fs::path(QUARLIN_CORPUS_DIR) / "valid";
    ASSERT_TRUE(fs::is_directory(corpus)) << "no corpus at " << corpus;
    for (const auto& entry : fs::directory_iterator(corpus)) inputs_.push_back(entry.path());
    std::sort(inputs_.begin(), inputs_.end());

    fs::create_directory(dir_.path() / "serial");
    fs::create_directory(dir_.path() / "parallel");
    serial_ = test::PrepareJpegRun((dir_.path() / "serial").string());
    // Every page named by its number; a frame and a text watermark, so the drawing libraries
    // run side by side too.
    serial_.settings.filenameMask = "%filename%-p%frame%.%ext%";
    serial_.settings.doFrame = 1;
    serial_.settings.solidLeft = 3;
    serial_.settings.solidTop = 5;
    serial_.settings.solidTopColor = "FF0000";
    serial_.settings.doWatermark = 1;
    serial_.settings.text = "%filename% %frame% %width%x%height%";
    serial_.watermarkFont = LoadWatermarkFont(serial_.settings);
    ASSERT_TRUE(serial_.watermarkFont);
    parallel_ = serial_;
    parallel_.outputFolder = (dir_.path() / "parallel").string() + "/";
  }

  static FileContext File(const fs::path& path) {
    FileContext file;
    file.inputPath = path.string();
    return file;
  }

  // The same pages, written one after the other and side by side.
  void ExpectSameOutputs() {
    const auto serial = Contents(dir_.path() / "serial");
    const auto parallel = Contents(dir_.path() / "parallel");
    ASSERT_FALSE(serial.empty());
    ASSERT_EQ(serial.size(), parallel.size());
    for (const auto& [name, bytes] : serial) {
      const auto other = parallel.find(name);
      ASSERT_NE(other, parallel.end()) << name;
      EXPECT_TRUE(other->second == bytes) << name << " differs";
    }
  }

  test::TempDir dir_;
  std::vector<fs::path> inputs_;
  RunContext serial_;
  RunContext parallel_;
};

TEST_F(ParallelTest, FilesFromEightThreadsGiveTheBytesOfOneThread) {
  std::vector<char> serialConverted(inputs_.size()), parallelConverted(inputs_.size());
  for (std::size_t i = 0; i < inputs_.size(); ++i) {
    serialConverted[i] =
        ConvertFile(serial_, File(inputs_[i])).outcome == Outcome::kConverted ? 1 : 0;
  }
  OnEightThreads(inputs_.size(), [&](std::size_t i) {
    parallelConverted[i] =
        ConvertFile(parallel_, File(inputs_[i])).outcome == Outcome::kConverted ? 1 : 0;
  });
  EXPECT_EQ(serialConverted, parallelConverted);
  ExpectSameOutputs();
}

TEST_F(ParallelTest, PagesOfOneFileFromEightThreadsGiveTheBytesOfOneThread) {
  struct PageItem {
    std::size_t file;
    int index;
  };
  std::vector<PageItem> pages;
  std::vector<FileContext> files;
  for (const fs::path& path : inputs_) {
    files.push_back(File(path));
    InputHandle input = OpenInput(path.string());
    if (input.pageCount >= 2) {
      for (int q = 0; q < input.pageCount; ++q) pages.push_back({files.size() - 1, q});
    }
    CloseInput(input);
  }
  ASSERT_GE(pages.size(), 2 * kThreads);

  // One after the other through one handle per file, as ConvertFile does.
  for (std::size_t i = 0; i < pages.size();) {
    const FileContext& file = files[pages[i].file];
    InputHandle input = OpenInput(file.inputPath);
    for (; i < pages.size() && &files[pages[i].file] == &file; ++i) {
      (void)ConvertPageOf(serial_, file, input, pages[i].index, 0);
    }
    CloseInput(input);
  }
  // Side by side, every page in a thread of its own with a handle of its own.
  OnEightThreads(pages.size(), [&](std::size_t i) {
    InputHandle input = OpenInput(files[pages[i].file].inputPath);
    (void)ConvertPageOf(parallel_, files[pages[i].file], input, pages[i].index, 0);
    CloseInput(input);
  });
  ExpectSameOutputs();
}

}  // namespace
}  // namespace quarlin::engine
