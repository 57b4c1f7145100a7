// Runs that end in the middle of a save, checked by signalling the real program.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <tiffio.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "support/test_support.h"

namespace quarlin::console {
namespace {

namespace fs = std::filesystem;

// Pages large enough that encoding each one takes a while: the signal can be sent while the
// program is writing.
constexpr int kSide = 2400;
constexpr int kPages = 3;

void WriteLargeTiff(const std::string& path) {
  TIFF* tif = TIFFOpen(path.c_str(), "w");
  ASSERT_NE(tif, nullptr) << path;
  std::vector<unsigned char> row(kSide * 3);
  for (int p = 0; p < kPages; ++p) {
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, kSide);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, kSide);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 64);
    for (int y = 0; y < kSide; ++y) {
      // Detail everywhere, so the encoder has work to do on every row.
      for (int x = 0; x < kSide * 3; ++x) {
        row[static_cast<std::size_t>(x)] = static_cast<unsigned char>((x * 7) ^ (y * 13) ^ p);
      }
      ASSERT_EQ(TIFFWriteScanline(tif, row.data(), static_cast<std::uint32_t>(y), 0), 1);
    }
    ASSERT_EQ(TIFFWriteDirectory(tif), 1);
  }
  TIFFClose(tif);
}

// True when process `pid` holds a file open inside `folder` (a file being written; the
// folder itself does not count).
bool WritesInto(pid_t pid, const fs::path& folder) {
  const std::string prefix = folder.string() + "/";
  std::error_code error;
  for (const auto& entry : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error)) {
    const fs::path target = fs::read_symlink(entry.path(), error);
    if (!error && target.string().starts_with(prefix)) return true;
  }
  return false;
}

// True when process `pid` has ended (a zombie not yet waited for counts as ended).
bool HasEnded(pid_t pid) {
  const std::string status = test::ReadFile("/proc/" + std::to_string(pid) + "/stat");
  const auto close = status.rfind(')');
  return close == std::string::npos || close + 2 >= status.size() || status[close + 2] == 'Z';
}

std::vector<std::string> Names(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

class InterruptedRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteLargeTiff(dir_ / "scan.tif");
    fs::create_directory(out_);
  }

  // Waits until the first page of `run` is finished and the next one is being written. False
  // when the run ended first (a busy machine may miss the moment).
  bool WaitForTheSecondSave(const test::QuarlinProcess& run) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (std::chrono::steady_clock::now() < deadline) {
      if (fs::exists(out_ / "scan[1].jpg") && WritesInto(run.pid(), out_)) return true;
      if (HasEnded(run.pid())) return false;
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return false;
  }

  // Sends `signalNumber` while the second page is being saved; the run's result. Tries again
  // with a fresh folder when the run ended before the moment came.
  test::RunResult InterruptTheSecondSave(int signalNumber) {
    for (int attempt = 0; attempt < 5; ++attempt) {
      fs::remove_all(out_);
      fs::create_directory(out_);
      test::QuarlinProcess run(Args());
      if (!WaitForTheSecondSave(run)) {
        run.Wait();
        continue;
      }
      EXPECT_EQ(::kill(run.pid(), signalNumber), 0);
      return run.Wait();
    }
    ADD_FAILURE() << "the second save was never caught";
    return {};
  }

  // Every file left is a finished page: a complete JPEG under its own name.
  void ExpectOnlyFinishedPages() {
    const std::vector<std::string> names = Names(out_);
    EXPECT_FALSE(names.empty());
    for (const std::string& name : names) {
      EXPECT_NE(name[0], '.') << "hidden file left: " << name;
      const std::string bytes = test::ReadFile((out_ / name).string());
      ASSERT_GE(bytes.size(), 4U) << name;
      EXPECT_EQ(bytes.substr(0, 2), "\xFF\xD8") << name;
      EXPECT_EQ(bytes.substr(bytes.size() - 2), "\xFF\xD9") << name << " is cut short";
    }
  }

  // One page after another, so there is a moment when the first page is finished and the
  // second is being written.
  std::vector<std::string> Args() const {
    return {"-i", dir_ / "scan.tif", "-o", out_.string(), "-q", "--jobs=1"};
  }

  test::TempDir dir_;
  fs::path out_ = dir_.path() / "out";
};

TEST_F(InterruptedRunTest, ATerminatingSignalRemovesThePageBeingSavedAndKeepsFinishedOnes) {
  for (const int signalNumber : {SIGINT, SIGTERM, SIGHUP}) {
    const test::RunResult result = InterruptTheSecondSave(signalNumber);
    EXPECT_EQ(result.signal, 0) << "ended by signal " << result.signal;
    EXPECT_EQ(result.exitStatus, 128 + signalNumber);
    ExpectOnlyFinishedPages();
    EXPECT_TRUE(fs::exists(out_ / "scan[1].jpg"));
  }
}

bool SupportsUnnamedFiles(const fs::path& folder) {
  const int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

TEST_F(InterruptedRunTest, PagesSavedSideBySideAreAllRemovedWhenInterrupted) {
  // The three pages written at once: those unfinished are taken away, finished ones stay.
  bool caught = false;
  for (int attempt = 0; attempt < 5 && !caught; ++attempt) {
    fs::remove_all(out_);
    fs::create_directory(out_);
    test::QuarlinProcess run({"-i", dir_ / "scan.tif", "-o", out_.string(), "-q", "--jobs=4"});
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (!caught && !HasEnded(run.pid()) && std::chrono::steady_clock::now() < deadline) {
      caught = WritesInto(run.pid(), out_);
      if (!caught) std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    if (!caught) {
      run.Wait();
      continue;
    }
    EXPECT_EQ(::kill(run.pid(), SIGTERM), 0);
    EXPECT_EQ(run.Wait().exitStatus, 128 + SIGTERM);
    for (const std::string& name : Names(out_)) {
      EXPECT_NE(name[0], '.') << "hidden file left: " << name;
      const std::string bytes = test::ReadFile((out_ / name).string());
      ASSERT_GE(bytes.size(), 4U) << name;
      EXPECT_EQ(bytes.substr(bytes.size() - 2), "\xFF\xD9") << name << " is cut short";
    }
  }
  EXPECT_TRUE(caught) << "no save was ever caught";
}

TEST_F(InterruptedRunTest, AKilledRunLeavesNoHiddenFile) {
  if (!SupportsUnnamedFiles(out_)) GTEST_SKIP() << "the file system has no unnamed files";
  EXPECT_EQ(InterruptTheSecondSave(SIGKILL).signal, SIGKILL);
  ExpectOnlyFinishedPages();
}

}  // namespace
}  // namespace quarlin::console
