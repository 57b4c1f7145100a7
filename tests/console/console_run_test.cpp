// The console run, checked by running the real program.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <tiffio.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/tiff_fixtures.h"
#include "support/test_support.h"

namespace quarlin::console {
namespace {

namespace fs = std::filesystem;
using test::Lines;
using test::RunQuarlin;

// These two lines close a run that found nothing to convert. They are shared constants because
// several tests look for them as whole lines.
constexpr const char* kStopped = "Conversion stopped";
constexpr const char* kNoInput = "No input file(s) found. Please, add valid file(s) and try again!";

// A small RGB TIFF written with libtiff.
void WriteTiff(const std::string& path, int pages = 1) {
  // In mode w libtiff writes in the byte order of the machine, which is what the debug test's File
  // Format line for this file reflects.
  TIFF* tif = TIFFOpen(path.c_str(), "w");
  ASSERT_NE(tif, nullptr) << path;
  constexpr int kWidth = 16;
  constexpr int kHeight = 12;
  for (int p = 0; p < pages; ++p) {
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, kWidth);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, kHeight);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    // One strip holds the whole picture, since a strip has as many rows as the page.
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, kHeight);
    std::vector<unsigned char> row(kWidth * 3);
    for (int y = 0; y < kHeight; ++y) {
      // The values make a gradient and wrap at 256: the last sample of the last row is 47 * 5 + 11
      // * 9 = 334, stored as 78.
      for (int x = 0; x < kWidth * 3; ++x) row[x] = static_cast<unsigned char>(x * 5 + y * 9);
      ASSERT_EQ(TIFFWriteScanline(tif, row.data(), y, 0), 1);
    }
    // Finishes the current page and starts an empty one, which is why the fields are set again on
    // each pass.
    ASSERT_EQ(TIFFWriteDirectory(tif), 1);
  }
  TIFFClose(tif);
}

// Compares whole lines, so a text that merely appears inside a longer line does not count.
bool Contains(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// The lines from `first` up to and including `last`; empty when either is missing.
std::vector<std::string> Between(const std::vector<std::string>& lines, const std::string& first,
                                 const std::string& last) {
  const auto from = std::find(lines.begin(), lines.end(), first);
  if (from == lines.end()) return {};
  // The search for the last line starts at the first one, so an earlier occurrence of it is not
  // taken.
  const auto to = std::find(from, lines.end(), last);
  if (to == lines.end()) return {};
  return {from, to + 1};
}

std::vector<std::string> FilesIn(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename());
  // A directory iterator gives entries in no particular order; sorting lets the tests compare
  // against a fixed list. Folders are listed too, not just files.
  std::sort(names.begin(), names.end());
  return names;
}

class ConsoleRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteTiff(dir_ / "scan.tif");
    fs::create_directories(dir_.path() / "out");
  }
  // "@" at the start of an argument, or after "=", stands for the test folder.
  std::vector<std::string> Args(std::vector<std::string> args) const {
    // Only the first @ of an argument is looked at. In @/scan.tif it stands at 0 and in
    // --wm-image=@/empty.png after the equals sign, so both are replaced; an @ elsewhere stays as
    // it is.
    for (std::string& a : args) {
      const auto at = a.find('@');
      if (at == 0 || (at != std::string::npos && a[at - 1] == '=')) {
        a.replace(at, 1, dir_.path().string());
      }
    }
    return args;
  }
  std::string Out() const { return dir_ / "out"; }
  test::TempDir dir_;
};

// Runs each bad setting once aloud and once quietly. The checks come after the Preparing line and
// before the import, so a failing one leaves the output folder empty and ends with status 1.
TEST_F(ConsoleRunTest, EachFailedCheckPrintsItsErrorAndConvertsNothing) {
  test::WriteFile(dir_ / "noext", "data");
  test::WriteFile(dir_ / "empty.tif", "");
  fs::create_directories(dir_.path() / "folder.tif");
  test::WriteFile(dir_ / "my.file name", "data");
  test::WriteFile(dir_ / "empty.png", "");
  test::WriteFile(dir_ / "mark.png", "x");
  // The error may hold @ for the test folder too. The table also fixes the order of the checks: a
  // wrong depth is reported before a wrong quality, and a wrong brightness comes before the gamma
  // even when the gamma is given first. A width without a height is reported as a wrong height,
  // and the other way round.
  struct Case {
    std::vector<std::string> args;
    const char* error;
  };
  // clang-format off
  const Case cases[] = {
    {{"-i", "@/noext"},       "Error: Invalid input file: @/noext has no extension; TIFF files end in .tif or .tiff"},
    {{"-i", "@/empty.tif"},   "Error: Invalid input file: @/empty.tif is empty"},
    {{"-i", "@/folder.tif"},  "Error: Invalid input file: @/folder.tif is a folder; convert its files with --input-folder=@/folder.tif"},
    {{"-i", "@/my.file name"}, "Error: Invalid input file: @/my.file name has no extension; TIFF files end in .tif or .tiff"},
    {{"-i", "@/missing.tif"}, "Error: Invalid input file: @/missing.tif: No such file or directory; check the name and the folder"},
    {{"-o", "../up"},                            "Error: Incorrect output folder"},
    {{"-o", "..", },                             "Error: Incorrect output folder"},
    {{"-o", "@/nowhere"},                        "Error: Invalid output folder"},
    {{"-o", "@/scan.tif"},                       "Error: Invalid output folder"},
    {{"-o", "nowhere/below"},                    "Error: Invalid output folder"},
    {{"-c", "JPG"},                              "Error: Invalid conversion type"},
    {{"-c", "png"},                              "Error: Invalid conversion type"},
    {{"--jpg-bpp=16"},                           "Error: Invalid jpg-bpp value"},
    {{"--jpg-bpp=32"},                           "Error: Invalid jpg-bpp value"},
    {{"--jpg-quality=0"},                        "Error: Invalid jpg-quality value"},
    {{"--jpg-quality=101"},                      "Error: Invalid jpg-quality value"},
    {{"--jpg-bpp=16", "--jpg-quality=0"},        "Error: Invalid jpg-bpp value"},
    {{"--width=800"},                            "Error: Invalid height value"},
    {{"--height=600"},                           "Error: Invalid width value"},
    {{"--brightness=-101"},                      "Error: Invalid brightness value"},
    {{"--brightness=101"},                       "Error: Invalid brightness value"},
    {{"--contrast=101"},                         "Error: Invalid contrast value"},
    {{"--contrast=-101"},                        "Error: Invalid contrast value"},
    {{"--gamma=0"},                              "Error: Invalid gamma value"},
    {{"--gamma=10"},                             "Error: Invalid gamma value"},
    {{"--gamma=NaN"},                            "Error: Invalid gamma value"},
    {{"--gamma=2", "--brightness=500"},          "Error: Invalid brightness value"},
    {{"--wm-image=@/missing.png"},               "Error: Invalid watermark image"},
    {{"--wm-image=@/empty.png"},                 "Error: Invalid watermark image"},
    {{"--wm-image=@"},                           "Error: Invalid watermark image"},
    {{"--wm-text=Hi", "--wm-font=Qzxv Nonexistent Face"}, "Error: Invalid watermark font"},
    {{"--max-page-memory=0"},                    "Error: Invalid max-page-memory value"},
  };
  // clang-format on
  for (const Case& c : cases) {
    // The case's parameters follow a valid input and output, so a second -i or -o in a case
    // replaces the valid one.
    std::vector<std::string> args{"-i", "@/scan.tif", "-o", Out()};
    args.insert(args.end(), c.args.begin(), c.args.end());
    for (const bool quiet : {false, true}) {
      // The list is kept between the two passes, so the quiet run is the same command with -q
      // added at its end.
      if (quiet) args.push_back("-q");
      const auto result = RunQuarlin(Args(args), dir_.path().string());
      const auto lines = Lines(result.output);
      // The error line alone on standard error, also in quiet mode.
      std::string expected = c.error;
      // One message can hold the folder more than once, as the one for folder.tif does, so the
      // search goes on after each replacement. Only the @ is replaced; the slash behind it stays.
      for (std::size_t at = expected.find("@/"); at != std::string::npos;
           at = expected.find("@/", at)) {
        expected.replace(at, 1, dir_.path().string());
      }
      EXPECT_EQ(result.errors, expected + "\n") << c.args.front() << (quiet ? " quiet" : "");
      EXPECT_EQ(result.exitStatus, 1) << c.error;
      EXPECT_FALSE(Contains(lines, "Importing...")) << c.error;
      // The progress line is the one thing expected to differ between the two passes: printed
      // normally, left out with -q.
      EXPECT_EQ(Contains(lines, "Preparing..."), !quiet) << c.error;
      EXPECT_TRUE(FilesIn(Out()).empty()) << c.error;
    }
  }
}

// These files pass the checks of name and size and fail only when they are read, so the status is
// 2 here and not the 1 of a failed check.
TEST_F(ConsoleRunTest, AFileThatCannotBeReadIsNamedWithTheReasonWithoutDebug) {
  struct Case {
    const char* name;
    std::string content;
    const char* reason;  // what the line says after the file's name
  };
  // The length is given for the second content because it holds zero bytes, at which a plain
  // literal would end. Its eight bytes are a whole little-endian TIFF header that puts the first
  // directory at offset 8, exactly where the file ends.
  const Case cases[] = {
      {"garbage.tif", "not a TIFF at all",
       "the file is not a TIFF file libtiff can read (libtiff: Not a TIFF"},
      {"cut.tif", std::string("II*\0\x08\0\0\0", 8),
       "the file is not a TIFF file libtiff can read (libtiff: "},
  };
  for (const Case& c : cases) {
    test::WriteFile(dir_ / c.name, c.content);
    for (const bool quiet : {false, true}) {
      std::vector<std::string> args{"-i", "@/" + std::string(c.name), "-o", Out()};
      if (quiet) args.push_back("-q");
      const auto result = RunQuarlin(Args(args));
      EXPECT_EQ(result.exitStatus, 2) << c.name;
      const auto errors = Lines(result.errors);
      // There must be one line and no more, so the reason is not repeated by a second message.
      ASSERT_EQ(errors.size(), 1U) << result.errors;
      const std::string named = "Error: Unable to convert " + (dir_ / c.name) + ": ";
      // The start and the end of the line are fixed, while libtiff's own words between them are
      // left open.
      EXPECT_TRUE(errors[0].starts_with(named + c.reason)) << errors[0];
      EXPECT_TRUE(errors[0].ends_with("; check that it is a whole TIFF file")) << errors[0];
      EXPECT_TRUE(FilesIn(Out()).empty());
    }
  }
}

TEST_F(ConsoleRunTest, ValuesAtTheEdgesOfTheirRangesPass) {
  // clang-format off
  const std::vector<std::vector<std::string>> cases = {
    {"--jpg-bpp=0"}, {"--jpg-bpp=8"}, {"--jpg-bpp=24"},
    {"--jpg-quality=1"}, {"--jpg-quality=100"},
    {"--brightness=-100"}, {"--brightness=100"}, {"--contrast=-100"}, {"--contrast=100"},
    {"--gamma=0.01"}, {"--gamma=9.99"},
    {"--width=-5", "--height=8"},
    {"--png-bpp=16"},  // another format's depth is not looked at
    // The default font list: fontconfig's rules map each one to an installed font.
    {"--wm-text=Hi", "--wm-font=Arial"}, {"--wm-text=Hi", "--wm-font=Tahoma"},
    {"--wm-text=Hi", "--wm-font=Verdana"},
  };
  // clang-format on
  for (const auto& extra : cases) {
    // Each run has a valid input and output, so the options of the case are what decides whether
    // it passes.
    std::vector<std::string> args{"-i", "@/scan.tif", "-o", Out()};
    args.insert(args.end(), extra.begin(), extra.end());
    const auto result = RunQuarlin(Args(args));
    const auto lines = Lines(result.output);
    EXPECT_EQ(result.exitStatus, 0) << extra.front() << "\n" << result.output;
    EXPECT_TRUE(Contains(lines, "Files converted: 1 of 1")) << extra.front();
    EXPECT_TRUE(fs::exists(Out() + "/scan.jpg")) << extra.front();
    // Removed so that the next case cannot pass on the file this one wrote.
    fs::remove(Out() + "/scan.jpg");
  }
}

// Runs without any setting of its own, so the echoed values are the defaults. Steps that are off,
// such as rotation, resizing or brightness, have no line, while the flips and the greyscale are
// echoed as 0.
TEST_F(ConsoleRunTest, DebugRunEchoesTheDefaultsInOrder) {
  const std::string input = dir_ / "scan.tif";
  const auto result = RunQuarlin({"-d", "-i", input, "-o", Out()});
  const auto lines = Lines(result.output);
  const std::vector<std::string> expected{
      "Preparing...",
      "Input: " + input,
      "Output: " + Out(),
      "Conversion: jpg",
      "TIFF Frame Loading: all",
      "JPG BPP: 0",
      "JPG Quality: 95",
      "JPG Chroma Subsampling: none",
      "JPG Save As: standard",
      "ICC Handling: keep",
      "Metadata: all",
      "Flip Horizontal: 0",
      "Flip Vertical: 0",
      "Greyscale: 0",
      "Frame: none",
      "Watermark: none",
      "Filename Mask: %filename%.%ext%",
      "File Timestamp: current",
      "Keep Subfolders: 1",
      "Importing...",
      "Import complete, new files added: 1",
      "Converting...",
  };
  // The block is compared as a whole, so a line that is added, missing or out of place fails the
  // test.
  EXPECT_EQ(Between(lines, "Preparing...", "Converting..."), expected) << result.output;
  // The worker's lines follow, then the outcome.
  EXPECT_TRUE(Contains(lines, "Processing: " + input)) << result.output;
  EXPECT_TRUE(Contains(lines, "File Format: TIFF (LE)")) << result.output;
  EXPECT_TRUE(Contains(lines, "[OK] Saving As: " + Out() + "/scan.jpg")) << result.output;
  // Makes sure the last two lines exist before they are indexed.
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[lines.size() - 2], "Conversion complete");
  EXPECT_EQ(lines.back(), "Files converted: 1 of 1");
  EXPECT_EQ(result.exitStatus, 0);
}

// Switches each step on with a value that can be told from its neighbours, such as 1, 2, 3 and 4
// for the frame's sides, so that two swapped settings would show in the echo.
TEST_F(ConsoleRunTest, DebugRunEchoesEveryEnabledStep) {
  const std::string input = dir_ / "scan.tif";
  const auto result = RunQuarlin({"-d",
                                  "-i",
                                  input,
                                  "-o",
                                  Out(),
                                  "--tiff-frame-loading=first",
                                  "--jpg-bpp=24",
                                  "--jpg-quality=90",
                                  "--jpg-chroma=high",
                                  "--jpg-save-as=progressive",
                                  "--rotation-type=advanced",
                                  "--rotation=90",
                                  "--rotation-back-color=FF0000",
                                  "--width=50",
                                  "--width-unit=percent",
                                  "--height=40",
                                  "--height-unit=percent",
                                  "--keep-aspect-ratio",
                                  "--resize-type=largeimages",
                                  "--resize-algorithm=lanczos",
                                  "--flip-horizontal",
                                  "--brightness=10",
                                  "--contrast=-20",
                                  "--gamma=1.5",
                                  "--invert",
                                  "--greyscale",
                                  "--threshold=128",
                                  "--dither=bayer8",
                                  "--fr-solid-left=1",
                                  "--fr-solid-right=2",
                                  "--fr-solid-top=3",
                                  "--fr-solid-bottom=4",
                                  "--fr-solid-left-color=112233",
                                  "--fr-solid-right-color=445566",
                                  "--fr-solid-top-color=778899",
                                  "--fr-solid-bottom-color=AABBCC",
                                  "--fr-solid-opacity=200",
                                  "--wm-text=Hello",
                                  "--wm-font=DejaVu Sans",
                                  "--wm-font-size=12",
                                  "--wm-font-leading=2",
                                  "--wm-font-color=00FF00",
                                  "--wm-font-style=bolditalic",
                                  "--wm-font-effect=underline",
                                  "--wm-text-antialiasing",
                                  "--wm-text-alignment=center",
                                  "--wm-text-padding=5",
                                  "--wm-text-opacity=128",
                                  "--wm-back-color=0000FF",
                                  "--wm-back-opacity=64",
                                  "--wm-text-boundary=frame",
                                  "--wm-text-position=topright",
                                  "--wm-text-x-offset=7",
                                  "--wm-text-y-offset=-8",
                                  "--wm-text-rotation=45",
                                  "--wm-text-size=fixed",
                                  "--filename-mask=%filename%_x.%ext%",
                                  "--file-timestamp=custom",
                                  "--file-timestamp-custom=1600000000",
                                  "--no-subfolders"});
  // The list starts at the Conversion line, leaving out the input and output paths. Some lines
  // join or reshape options: a width of 50 and its unit become 50 percent, the gamma 1.5 is shown
  // with two decimals, and both watermark offsets share one line as 7/-8.
  const std::vector<std::string> expected{
      "Conversion: jpg",
      "TIFF Frame Loading: first",
      "JPG BPP: 24",
      "JPG Quality: 90",
      "JPG Chroma Subsampling: high",
      "JPG Save As: progressive",
      "ICC Handling: keep",
      "Metadata: all",
      "Image Rotation Type: advanced",
      "Image Rotation: 90",
      "Image Rotation Back Color: FF0000",
      "Width: 50 percent",
      "Height: 40 percent",
      "Keep Aspect Ratio: 1",
      "Image Resize Type: largeimages",
      "Image Resize Algorithm: lanczos",
      "Flip Horizontal: 1",
      "Flip Vertical: 0",
      "Brightness: 10",
      "Contrast: -20",
      "Gamma: 1.50",
      "Invert: 1",
      "Greyscale: 1",
      "Image Threshold: 128",
      "Image Dithering Algorithm: bayer8",
      "Frame: solid",
      "Frame left: 1",
      "Frame right: 2",
      "Frame top: 3",
      "Frame bottom: 4",
      "Frame left color: 112233",
      "Frame right color: 445566",
      "Frame top color: 778899",
      "Frame bottom color: AABBCC",
      "Frame opacity: 200",
      "Watermark: text",
      "Watermark text: Hello",
      "Watermark font: DejaVu Sans",
      "Watermark font size: 12",
      "Watermark font leading: 2",
      "Watermark font color: 00FF00",
      "Watermark font style: bolditalic",
      "Watermark font effect: underline",
      "Watermark text antialiasing: 1",
      "Watermark text alignment: center",
      "Watermark text padding: 5",
      "Watermark text opacity: 128",
      "Watermark background color: 0000FF",
      "Watermark background opacity: 64",
      "Watermark boundary: frame",
      "Watermark position: topright",
      "Watermark offset (x/y): 7/-8",
      "Watermark rotation: 45",
      "Watermark size/mode: fixed",
      "Filename Mask: %filename%_x.%ext%",
      "File Timestamp: custom",
      "Custom Timestamp: 1600000000",
      "Keep Subfolders: 0",
      "Importing...",
  };
  EXPECT_EQ(Between(Lines(result.output), "Conversion: jpg", "Importing..."), expected)
      << result.output;
}

TEST_F(ConsoleRunTest, DebugRunEchoesAnImageWatermark) {
  const std::string mark = dir_ / "mark.png";
  // The file only has to exist and hold something, because the check before the run refuses a
  // missing or empty image. The echo is printed before the picture is needed, so the run's exit
  // status is not looked at.
  test::WriteFile(mark, "not really a picture");
  const auto result =
      RunQuarlin({"-d", "-i", dir_ / "scan.tif", "-o", Out(), "--wm-image=" + mark,
                  "--wm-image-greyscale", "--wm-image-opacity=100", "--wm-image-boundary=frame",
                  "--wm-image-position=topleft", "--wm-image-x-offset=3", "--wm-image-y-offset=4",
                  "--wm-image-rotation=30", "--wm-text-rotation=99"});
  // The text watermark's rotation of 99 is given as well but must not show up: with an image
  // watermark, the line has the image's own 30.
  const std::vector<std::string> expected{
      "Watermark: image",
      "Watermark image: " + mark,
      "Watermark greyscale: 1",
      "Watermark opacity: 100",
      "Watermark boundary: frame",
      "Watermark position: topleft",
      "Watermark offset (x/y): 3/4",
      "Watermark rotation: 30",
      "Watermark size/mode: fixed",
      "Filename Mask: %filename%.%ext%",
  };
  EXPECT_EQ(Between(Lines(result.output), "Watermark: image", "Filename Mask: %filename%.%ext%"),
            expected)
      << result.output;
}

// A quiet run that succeeds is silent, so the written file and the status are the evidence that it
// did its work.
TEST_F(ConsoleRunTest, QuietSuccessfulRunPrintsNothing) {
  const auto result = RunQuarlin({"-q", "-i", dir_ / "scan.tif", "-o", Out()});
  EXPECT_EQ(result.output, "");
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(FilesIn(Out()), (std::vector<std::string>{"scan.jpg"}));
}

TEST_F(ConsoleRunTest, RelativeFoldersMeanTheCurrentDirectory) {
  // clang-format off
  const std::vector<std::vector<std::string>> cases = {
    {"-i", "scan.tif", "-o", "out"},
    {"-i", "scan.tif", "-o", "./out"},
    {"-i", "scan.tif", "-o", "out/"},
    {"-i", "./scan.tif", "-o", "out"},
  };
  // clang-format on
  for (const auto& args : cases) {
    // The program starts in the test folder, which is what the relative names refer to. The four
    // spellings all have to reach the same out folder.
    const auto result = RunQuarlin(args, dir_.path().string());
    EXPECT_EQ(result.exitStatus, 0) << args[3] << "\n" << result.output;
    EXPECT_EQ(FilesIn(Out()), (std::vector<std::string>{"scan.jpg"})) << args[3];
    // Each spelling has to write the file itself, so the one from this run must not be left for
    // the next.
    fs::remove(Out() + "/scan.jpg");
  }
}

TEST_F(ConsoleRunTest, WithoutOutputFolderTheOutputGoesNextToTheInput) {
  fs::create_directories(dir_.path() / "in");
  WriteTiff(dir_ / "in/page.tif");
  // A bare name is found in the current directory and written there.
  auto result = RunQuarlin({"-i", "page.tif"}, dir_ / "in");
  EXPECT_EQ(result.exitStatus, 0) << result.output;
  EXPECT_TRUE(fs::exists(dir_ / "in/page.jpg"));
  fs::remove(dir_ / "in/page.jpg");

  // A path with a folder writes into that folder, wherever the current directory is.
  result = RunQuarlin({"-d", "-i", dir_ / "in/page.tif"}, Out());
  EXPECT_EQ(result.exitStatus, 0) << result.output;
  EXPECT_TRUE(Contains(Lines(result.output), "Output: " + dir_ / "in/"));
  EXPECT_TRUE(fs::exists(dir_ / "in/page.jpg"));
  EXPECT_TRUE(FilesIn(Out()).empty());
}

TEST_F(ConsoleRunTest, UpperCaseExtensionIsAccepted) {
  WriteTiff(dir_ / "UPPER.TIF");
  const auto result = RunQuarlin({"-i", dir_ / "UPPER.TIF", "-o", Out()});
  EXPECT_EQ(result.exitStatus, 0) << result.output;
  // The name keeps its upper case, while the new extension is the lower-case jpg of the
  // conversion.
  EXPECT_EQ(FilesIn(Out()), (std::vector<std::string>{"UPPER.jpg"}));
}

// These inputs pass the checks before the run but are not taken at the import, which adds 0 files.
// The text lists name a real TIFF, yet -i does not read them as lists, in either case of the
// extension.
TEST_F(ConsoleRunTest, InputsThatAreNotAddedStopTheRun) {
  test::WriteFile(dir_ / "picture.png", "\x89PNG\r\n\x1A\n");
  test::WriteFile(dir_ / "list.txt", "scan.tif\n");
  test::WriteFile(dir_ / "list.LST", "scan.tif\n");
  for (const char* name : {"picture.png", "list.txt", "list.LST"}) {
    const std::string input = dir_ / name;
    auto result = RunQuarlin({"-i", input, "-o", Out()});
    const std::vector<std::string> expected{
        "Preparing...", "Importing...", "Import complete, new files added: 0", kStopped, kNoInput};
    // The stop line has to stand directly between the import's count and the no-input line.
    EXPECT_EQ(Between(Lines(result.output), "Preparing...", kNoInput), expected) << name;
    EXPECT_EQ(result.exitStatus, 2) << name;

    // The stop and no-input lines are printed in quiet mode too.
    result = RunQuarlin({"-q", "-i", input, "-o", Out()});
    EXPECT_EQ(Lines(result.output), (std::vector<std::string>{kStopped, kNoInput})) << name;
    EXPECT_EQ(result.exitStatus, 2) << name;
    EXPECT_TRUE(FilesIn(Out()).empty()) << name;
  }
}

TEST_F(ConsoleRunTest, RootFolderCountsAsAnExistingFolder) {
  // The png input stops the run after the folder checks, so nothing is written to "/".
  test::WriteFile(dir_ / "picture.png", "png");
  // The missing error about the output folder is what shows that / was accepted; the status of 2
  // comes from the import finding nothing.
  const auto result = RunQuarlin({"-q", "-i", dir_ / "picture.png", "-o", "/"});
  EXPECT_EQ(Lines(result.output), (std::vector<std::string>{kStopped, kNoInput}));
  EXPECT_EQ(result.exitStatus, 2);
}

TEST_F(ConsoleRunTest, FileThatFailsToConvertStopsWithStatusTwo) {
  // The extension gets the file past the import, while its first bytes are the PNG signature. The
  // format is told from the content, so the debug output names PNG and the conversion then fails.
  test::WriteFile(dir_ / "fake.tif", "\x89PNG\r\n\x1A\nnot a tiff at all");
  const auto result = RunQuarlin({"-d", "-i", dir_ / "fake.tif", "-o", Out()});
  const auto lines = Lines(result.output);
  EXPECT_TRUE(Contains(lines, "File Format: PNG")) << result.output;
  EXPECT_TRUE(Contains(Lines(result.errors), "[ERROR] Unable to convert the file!"))
      << result.errors;
  // The error belongs on standard error alone, so it must not be repeated among the progress
  // lines.
  EXPECT_FALSE(Contains(lines, "[ERROR] Unable to convert the file!"));
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), kStopped);
  EXPECT_FALSE(Contains(lines, "Conversion complete"));
  EXPECT_EQ(result.exitStatus, 2);
}

// Without -d, and even with -q, each failed page is named on standard error with the system's
// reason; the pages that could be written are, and the file counts as not converted.
TEST_F(ConsoleRunTest, FailedPagesAreNamedWithTheirReason) {
  WriteTiff(dir_ / "three.tif", 3);
  // A file cannot take the place of a folder, so saving page 2 fails with the system's own reason
  // while pages 1 and 3 have free names.
  fs::create_directory(Out() + "/three[2].jpg");  // a folder where page 2 should go
  for (const bool quiet : {false, true}) {
    std::vector<std::string> args{"-i", dir_ / "three.tif", "-o", Out()};
    if (quiet) args.push_back("-q");
    const auto result = RunQuarlin(args);
    EXPECT_EQ(Lines(result.errors),
              std::vector<std::string>{"[ERROR] Page 2: cannot replace " + Out() +
                                       "/three[2].jpg: Is a directory"});
    // The stop line is printed in quiet mode as well, so it is the last line in both passes.
    EXPECT_EQ(Lines(result.output).back(), kStopped);
    EXPECT_EQ(result.exitStatus, 2);
    // The folder made above is the second entry. The quiet pass finds pages 1 and 3 already there
    // from the first and writes them again without an error.
    EXPECT_EQ(FilesIn(Out()),
              (std::vector<std::string>{"three[1].jpg", "three[2].jpg", "three[3].jpg"}));
    EXPECT_TRUE(fs::is_directory(Out() + "/three[2].jpg"));
  }
}

// Control characters of a file name are shown written out in console lines; the file written
// keeps the real name.
TEST_F(ConsoleRunTest, ControlCharactersInNamesAreWrittenOut) {
  // The literal is in two parts because a hex escape takes every hex digit that follows it:
  // written together, \\x07b would be read as one escape.
  const std::string name =
      "a\x1B]0;owned\x07"
      "b\nc\x7F";
  WriteTiff(dir_ / (name + ".tif"));
  const auto result = RunQuarlin({"-d", "-i", dir_ / (name + ".tif"), "-o", Out()});
  EXPECT_EQ(result.exitStatus, 0) << result.output;
  // The shown form uses the short escapes \\e and \\n where there is one and two hex digits
  // otherwise, as for the bell and the delete character.
  const std::string shown = "a\\e]0;owned\\x07b\\nc\\x7F";
  const auto lines = Lines(result.output);
  EXPECT_TRUE(Contains(lines, "Input: " + (dir_ / (shown + ".tif")))) << result.output;
  EXPECT_TRUE(Contains(lines, "[OK] Saving As: " + Out() + "/" + shown + ".jpg")) << result.output;
  for (const std::string& line : lines) {
    // The cast matters where char is signed: bytes from 0x80 up would be negative there and fail
    // the comparison, though they are not control characters.
    for (const char c : line) EXPECT_GE(static_cast<unsigned char>(c), 0x20) << line;
  }
  // The escapes are for display alone; on disk the picture has the same control characters as its
  // input.
  EXPECT_EQ(FilesIn(Out()), std::vector<std::string>{name + ".jpg"});
}

// Checks that the custom time is taken as local clock time and not as UTC.
TEST_F(ConsoleRunTest, CustomTimestampIsSetOnTheOutput) {
  const auto result = RunQuarlin({"-i", dir_ / "scan.tif", "-o", Out(), "--file-timestamp=custom",
                                  "--file-timestamp-custom=1600000000"});
  ASSERT_EQ(result.exitStatus, 0) << result.output;
  struct stat info {};
  ASSERT_EQ(::stat((Out() + "/scan.jpg").c_str(), &info), 0);
  std::tm local{};
  localtime_r(&info.st_mtim.tv_sec, &local);
  // Adding the zone's offset to the stored time gives back the option's number. Two hours east of
  // UTC the file would hold 1599992800, and 7200 more makes 1600000000.
  EXPECT_EQ(info.st_mtim.tv_sec + local.tm_gmtoff, 1600000000);
}

}  // namespace
}  // namespace quarlin::console

namespace quarlin::console {
namespace {

// A 16-bit RGB page of `side` pixels a side, zero-filled, in strips of 16 rows.
void WriteDeepRgb(const std::string& path, std::uint32_t side) {
  TIFF* tif = TIFFOpen(path.c_str(), "w");
  ASSERT_NE(tif, nullptr) << path;
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, side);
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, side);
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 16);
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
  TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  // The zeros compress to very little, so the file is small although the decoded page is not; the
  // memory limit is about the decoded size.
  TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE);
  TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 16U);
  // A pixel takes 6 bytes, 3 samples of 2 bytes each. The vector starts out as zeros and the same
  // row is written for each line.
  std::vector<unsigned char> row(std::size_t{side} * 6);
  for (std::uint32_t y = 0; y < side; ++y) ASSERT_EQ(TIFFWriteScanline(tif, row.data(), y, 0), 1);
  ASSERT_EQ(TIFFWriteDirectory(tif), 1);
  TIFFClose(tif);
}

// The limit counts the page as the run holds it: 1024 x 1024 16-bit RGB is 6 MiB decoded and
// 3 MiB more for its 24-bit copy, 9 MiB at once.
TEST_F(ConsoleRunTest, APageOverTheMemoryLimitIsRefusedWithHowToRaiseIt) {
  const std::string input = dir_ / "deep.tif";
  WriteDeepRgb(input, 1024);
  // One MiB below the need: 1024 * 1024 * 6 bytes are 6 MiB, the 24-bit copy adds 3, and 9 is over
  // the limit of 8.
  auto result = RunQuarlin({"-i", input, "-o", Out(), "--max-page-memory=8"});
  EXPECT_EQ(result.exitStatus, 2);
  EXPECT_EQ(Lines(result.errors),
            std::vector<std::string>{
                "[ERROR] Page 1: the page (1024 x 1024 pixels) would need 9 MiB of memory, more "
                "than the limit of 8 MiB; raise the limit with --max-page-memory=9"});
  EXPECT_TRUE(FilesIn(Out()).empty());

  // Follows the advice of the message. A need equal to the limit is allowed, so 9 is enough for
  // the 9 MiB.
  result = RunQuarlin({"-q", "-i", input, "-o", Out(), "--max-page-memory=9"});
  EXPECT_EQ(result.exitStatus, 0) << result.errors;
  EXPECT_EQ(FilesIn(Out()), std::vector<std::string>{"deep.jpg"});
}

// A page whose directory libtiff faults while reading it (a tag value it refuses) is failed
// with libtiff's words whether it is written while decoded or whole, and with one thread or
// several, where each page is looked at for its memory first.
TEST_F(ConsoleRunTest, APageWhoseDirectoryLibtiffFaultsIsFailedOnEveryPath) {
  const std::string input = dir_ / "bad-unit.tif";
  ASSERT_TRUE(test::WriteTiff(
      input,
      {test::RgbPage(16, 12, 8, [](unsigned x, unsigned y, unsigned c) { return x * y + c; })}));
  // The value is patched into the finished file, which is written as a valid TIFF first. TIFF
  // defines the resolution units 1 to 3, so 7 is refused when the directory is read.
  ASSERT_TRUE(test::SetStoredShort(input, 0, TIFFTAG_RESOLUTIONUNIT, 7));
  // The flip and the single job are combined both ways, giving four runs, so that each way of
  // reading a page is tried with each way of scheduling it.
  const std::vector<std::vector<std::string>> paths = {
      {}, {"--jobs=1"}, {"--flip-vertical"}, {"--flip-vertical", "--jobs=1"}};
  for (const std::vector<std::string>& options : paths) {
    std::vector<std::string> args = {"-i", input, "-o", Out()};
    args.insert(args.end(), options.begin(), options.end());
    const auto result = RunQuarlin(args);
    EXPECT_EQ(result.exitStatus, 2) << ::testing::PrintToString(options);
    // The same single line is expected from each run, so no path may add a message, lose the
    // reason or report it twice.
    EXPECT_EQ(Lines(result.errors),
              std::vector<std::string>{"[ERROR] Page 1: _TIFFVSetField: " + input +
                                       ": Bad value 7 for \"ResolutionUnit\" tag"})
        << ::testing::PrintToString(options);
    // The page must fail before anything is saved, and no partial picture may be left behind.
    EXPECT_TRUE(FilesIn(Out()).empty()) << ::testing::PrintToString(options);
  }
}

}  // namespace
}  // namespace quarlin::console
