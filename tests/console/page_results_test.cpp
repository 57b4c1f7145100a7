// What a console run writes for particular settings and file names, checked through the real
// program: which files appear and what their pixels hold.

#include <gtest/gtest.h>
#include <tiffio.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace quarlin::console {
namespace {

namespace fs = std::filesystem;
using test::RunQuarlin;

// A grey TIFF of `pages` pages with a horizontal ramp, written with libtiff.
void WriteGreyTiff(const std::string& path, int pages = 1) {
  TIFF* tif = TIFFOpen(path.c_str(), "w");
  ASSERT_NE(tif, nullptr) << path;
  constexpr int kWidth = 32;
  constexpr int kHeight = 8;
  for (int p = 0; p < pages; ++p) {
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, kWidth);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, kHeight);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, kHeight);
    std::vector<unsigned char> row(kWidth);
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) row[x] = static_cast<unsigned char>(x * 8 + p);
      ASSERT_EQ(TIFFWriteScanline(tif, row.data(), y, 0), 1);
    }
    ASSERT_EQ(TIFFWriteDirectory(tif), 1);
  }
  TIFFClose(tif);
}

std::vector<std::string> FilesIn(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

class PageResultsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteGreyTiff(dir_ / "scan.tif");
    fs::create_directories(Out());
  }
  std::string Out() const { return dir_ / "out"; }
  // Converts `input` into a fresh output folder; the folder's files afterwards.
  std::vector<std::string> Convert(const std::string& input, std::vector<std::string> options,
                                   int expectedStatus = 0) {
    fs::remove_all(Out());
    fs::create_directories(Out());
    std::vector<std::string> args{"-q", "-i", input, "-o", Out()};
    args.insert(args.end(), options.begin(), options.end());
    const auto result = RunQuarlin(args, dir_.path().string());
    EXPECT_EQ(result.exitStatus, expectedStatus) << result.output << result.errors;
    return FilesIn(Out());
  }
  test::TempDir dir_;
};

TEST_F(PageResultsTest, NeutralColourValuesLeaveThePageAsItIs) {
  ASSERT_EQ(Convert(dir_ / "scan.tif", {}), (std::vector<std::string>{"scan.jpg"}));
  const std::string plain = test::ReadFile(Out() + "/scan.jpg");
  test::WriteFile(dir_ / "neutral.ini", "[CLI]\n--GAMMA = 1.0\n");
  const std::vector<std::string> neutral[] = {
      {"--gamma=1"},
      {"--gamma=1.0"},
      {"--brightness=0"},
      {"--contrast=0"},
      {"--profile=" + (dir_ / "neutral.ini")},
      {"--brightness=0", "--contrast=0", "--gamma=1"},
  };
  for (const auto& options : neutral) {
    ASSERT_EQ(Convert(dir_ / "scan.tif", options), (std::vector<std::string>{"scan.jpg"}))
        << options.front();
    EXPECT_EQ(test::ReadFile(Out() + "/scan.jpg"), plain) << options.front();
  }
  // A value that does change something still changes the page.
  for (const char* option : {"--gamma=2", "--brightness=20", "--contrast=-30"}) {
    ASSERT_EQ(Convert(dir_ / "scan.tif", {option}), (std::vector<std::string>{"scan.jpg"}))
        << option;
    EXPECT_NE(test::ReadFile(Out() + "/scan.jpg"), plain) << option;
  }
}

TEST_F(PageResultsTest, OutputNamesFollowTheInputNameAndTheMask) {
  struct Case {
    const char* input;
    int pages;
    const char* mask;  // "" for the default
    std::vector<std::string> files;
  };
  // clang-format off
  const Case cases[] = {
    {"back\\slash.tif",       1, "",                          {"back\\slash.jpg"}},
    {"%width%x%ext%.tif",     1, "",                          {"%width%x%ext%.jpg"}},
    {"ünïcødé_页.tif",         1, "%filename[u]%.%ext%",       {"ÜNÏCØDÉ_页.jpg"}},
    {"ünïcødé_页.tif",         1, "ÄÖ_%filename[t]%.%ext%",    {"äö_Ünïcødé_页.jpg"}},
    {"scan.tif",              2, "",                          {"scan[1].jpg", "scan[2].jpg"}},
    {"multi4.tif",            2, "%filename%",                {"multi4[1]", "multi4[2]"}},
    {"multi4.tif",            2, "%filename%.jpeg",           {"multi4[1].jpeg", "multi4[2].jpeg"}},
    {"multi4.tif",            2, "%filename%.%ext%.bak",      {"multi4.jpg[1].bak", "multi4.jpg[2].bak"}},
  };
  // clang-format on
  for (const Case& c : cases) {
    const std::string input = dir_ / c.input;
    WriteGreyTiff(input, c.pages);
    std::vector<std::string> options;
    if (*c.mask != '\0') options.push_back(std::string("--filename-mask=") + c.mask);
    EXPECT_EQ(Convert(input, options), c.files) << c.input << " " << c.mask;
    fs::remove(input);
  }
}

TEST_F(PageResultsTest, ABackslashAfterTheDotIsPartOfTheExtension) {
  // "tif\y" is this file's extension, not a folder: the file is no TIFF by its name and is
  // not added, rather than taken for a name without extension.
  const std::string input = dir_ / "x.tif\\y";
  WriteGreyTiff(input);
  std::vector<std::string> args{"-i", input, "-o", Out()};
  const auto result = RunQuarlin(args, dir_.path().string());
  EXPECT_EQ(result.exitStatus, 2) << result.output << result.errors;
  EXPECT_EQ((result.output + result.errors).find("Invalid input file"), std::string::npos);
  EXPECT_TRUE(FilesIn(Out()).empty());
}

// The number of colour components a baseline or progressive JPEG declares: 1 grey, 3 colour;
// 0 when no frame header is found.
int JpegComponents(const std::string& jpeg) {
  for (std::size_t i = 2; i + 9 < jpeg.size();) {
    if (static_cast<unsigned char>(jpeg[i]) != 0xFF) return 0;
    const auto marker = static_cast<unsigned char>(jpeg[i + 1]);
    if (marker == 0xC0 || marker == 0xC1 || marker == 0xC2) return jpeg[i + 9];
    const std::size_t length =
        static_cast<unsigned char>(jpeg[i + 2]) * 256U + static_cast<unsigned char>(jpeg[i + 3]);
    i += 2 + length;
  }
  return 0;
}

TEST_F(PageResultsTest, AColourFrameOnAGreyPageIsSavedInColour) {
  ASSERT_EQ(Convert(dir_ / "scan.tif", {}), (std::vector<std::string>{"scan.jpg"}));
  EXPECT_EQ(JpegComponents(test::ReadFile(Out() + "/scan.jpg")), 1);
  const std::vector<std::string> red{"--fr-solid-left=8", "--fr-solid-left-color=FF0000"};
  ASSERT_EQ(Convert(dir_ / "scan.tif", red), (std::vector<std::string>{"scan.jpg"}));
  EXPECT_EQ(JpegComponents(test::ReadFile(Out() + "/scan.jpg")), 3);
  // A grey frame keeps the grey depth.
  const std::vector<std::string> grey{"--fr-solid-left=8", "--fr-solid-left-color=808080"};
  ASSERT_EQ(Convert(dir_ / "scan.tif", grey), (std::vector<std::string>{"scan.jpg"}));
  EXPECT_EQ(JpegComponents(test::ReadFile(Out() + "/scan.jpg")), 1);
}

}  // namespace
}  // namespace quarlin::console
