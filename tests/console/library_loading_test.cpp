// Which of the big libraries a console run brings into the process: only those its pages need.
// Seen from outside through the dynamic loader's own report (LD_DEBUG), on the real program.

#include <gtest/gtest.h>
#include <tiffio.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "engine/iptc_fixtures.h"
#include "engine/tiff_fixtures.h"
#include "support/test_support.h"

namespace quarlin::console {
namespace {

namespace fs = std::filesystem;

// What a 2x2 page carries besides its pixels.
enum class Tags { kNone, kOrientation, kIptc };

// A 2x2 8-bit RGB page, with an Orientation tag (as many scanners and converters write), whose
// EXIF block the program writes itself, or with an IPTC block too, which needs exiv2.
void WriteRgbPage(const std::string& path, Tags tags) {
  const unsigned char row[6] = {200, 100, 50, 10, 20, 30};
  test::FixturePage page =
      test::RgbPage(2, 2, 8, [&](unsigned x, unsigned, unsigned c) { return row[(3 * x) + c]; });
  page.compression = COMPRESSION_LZW;
  page.rowsPerStrip = 2;
  page.dpi = 0.0F;
  if (tags != Tags::kNone) page.orientation = ORIENTATION_TOPLEFT;
  if (tags == Tags::kIptc) page.iptc = test::IptcBlock(test::HarbourDatasets());
  ASSERT_TRUE(test::WriteTiff(path, {page})) << path;
}

// The short names ("libfreeimage", "libcairo", ...) of the libraries the loader started in the
// process, read from its report in `folder`.
std::set<std::string> LoadedLibraries(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    if (entry.path().filename().string().rfind("loader.", 0) != 0) continue;
    for (const std::string& line : test::Lines(test::ReadFile(entry.path()))) {
      const auto at = line.find("calling init: ");
      if (at == std::string::npos) continue;
      const std::string file = fs::path(line.substr(at + 14)).filename();
      names.insert(file.substr(0, file.find('.')));
    }
  }
  return names;
}

TEST(LibraryLoadingTest, ARunLoadsTheDrawingAndPixelLibrariesOnlyForPagesThatUseThem) {
  const test::TempDir dir;
  WriteRgbPage(dir / "plain.tif", Tags::kNone);
  WriteRgbPage(dir / "tagged.tif", Tags::kOrientation);
  WriteRgbPage(dir / "iptc.tif", Tags::kIptc);
  const std::vector<std::string> kPixelSteps = {"libfreeimage"};
  const std::vector<std::string> kDrawing = {"libfreeimage", "libcairo", "libfontconfig"};
  const std::vector<std::string> kText = {"libfreeimage",    "libcairo",      "libpango-1",
                                          "libpangocairo-1", "libfontconfig", "libglib-2"};
  const std::vector<std::string> kMetadata = {"libexiv2"};
  const std::vector<std::string> kUnicode = {"libglib-2"};
  const std::vector<std::string> kNone;
  const std::vector<std::string> kEvery = {"libfreeimage",    "libcairo",      "libpango-1",
                                           "libpangocairo-1", "libfontconfig", "libexiv2",
                                           "libglib-2"};
  struct Case {
    std::string name;
    std::vector<std::string> options;  // after "-i FILE -o OUT"; empty input: no conversion
    std::string input;
    std::vector<std::string> loaded;  // every one of these is loaded, none other of kEvery
  };
  const std::vector<Case> cases = {
      {"version", {"-v"}, "", kNone},
      {"plain page", {}, "plain.tif", kNone},
      {"page with an Orientation tag", {}, "tagged.tif", kNone},
      {"page with an IPTC block", {}, "iptc.tif", kMetadata},
      {"page with its metadata left out", {"--metadata=none"}, "iptc.tif", kNone},
      {"name in upper case", {"--filename-mask=%filename[u]%.%ext%"}, "plain.tif", kNone},
      {"mask beyond ASCII",
       {"--filename-mask=\xC3\x9C"
        "ber-%filename%.%ext%"},
       "plain.tif",
       kUnicode},
      {"resize", {"--width=1", "--height=1"}, "plain.tif", kPixelSteps},
      {"frame", {"--fr-solid-left=1"}, "plain.tif", kDrawing},
      {"text watermark", {"--wm-text=Hi"}, "plain.tif", kText},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path report = dir.path() / ("loader-" + std::to_string(&c - cases.data()));
    const fs::path out = report / "out";
    fs::create_directories(out);
    std::vector<std::string> args;
    if (!c.input.empty()) args = {"-q", "-i", dir / c.input, "-o", out.string()};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const test::RunResult run = test::RunQuarlin(
        args, {}, {"LD_DEBUG=libs", "LD_DEBUG_OUTPUT=" + (report / "loader").string()});
    ASSERT_EQ(run.exitStatus, 0) << run.errors;
    if (!c.input.empty()) {
      EXPECT_EQ(std::distance(fs::directory_iterator(out), fs::directory_iterator()), 1);
    }
    const std::set<std::string> loaded = LoadedLibraries(report);
    ASSERT_FALSE(loaded.empty()) << "the loader wrote no report";
    for (const std::string& library : kEvery) {
      const bool expected = std::find(c.loaded.begin(), c.loaded.end(), library) != c.loaded.end();
      EXPECT_EQ(loaded.count(library) == 1, expected) << library;
    }
  }
}

TEST(LibraryLoadingTest, WithoutItsMetadataModuleTheProgramConvertsWhatNeedsNoneAndSaysWhatToDo) {
  const test::TempDir dir;
  WriteRgbPage(dir / "plain.tif", Tags::kNone);
  WriteRgbPage(dir / "tagged.tif", Tags::kOrientation);
  WriteRgbPage(dir / "iptc.tif", Tags::kIptc);
  const std::string alone = dir / "quarlin";
  fs::copy_file(QUARLIN_BINARY, alone);
  fs::create_directories(dir / "out");

  for (const char* name : {"plain", "tagged"}) {
    SCOPED_TRACE(name);
    const std::string input = dir / (std::string(name) + ".tif");
    EXPECT_EQ(test::RunProgram({alone, "-q", "-i", input, "-o", dir / "out"}).exitStatus, 0);
    EXPECT_TRUE(fs::exists(dir.path() / "out" / (std::string(name) + ".jpg")));
  }
  const test::RunResult run =
      test::RunProgram({alone, "-q", "-i", dir / "iptc.tif", "-o", dir / "out"});
  EXPECT_EQ(run.exitStatus, 1);
  // Named where the package puts it, from the program's folder, and beside the program.
  const std::string installed =
      (dir.path().parent_path() / QUARLIN_MODULE_DIR / "quarlin-metadata.so").string();
  EXPECT_EQ(test::Lines(run.errors),
            std::vector<std::string>{
                "Error: cannot load the metadata module quarlin-metadata.so, which writes EXIF, "
                "XMP and IPTC blocks, so the run stops before the page that needs it is written "
                "(looked for " +
                installed + " and " + (dir / "quarlin-metadata.so") +
                "): put quarlin-metadata.so beside the program, install the program again, or "
                "convert with --metadata=none"});
  EXPECT_FALSE(fs::exists(dir / "out/iptc.jpg"));

  // A file of that name that is no module is named with the loader's reason.
  test::WriteFile(dir / "quarlin-metadata.so", "not a module");
  const test::RunResult broken =
      test::RunProgram({alone, "-q", "-i", dir / "iptc.tif", "-o", dir / "out"});
  EXPECT_EQ(broken.exitStatus, 1);
  const std::string beside = dir / "quarlin-metadata.so";
  EXPECT_NE(
      broken.errors.find("(looked for " + installed + " and " + beside + "; " + beside + ": "),
      std::string::npos)
      << broken.errors;
  EXPECT_FALSE(fs::exists(dir / "out/iptc.jpg"));
}

}  // namespace
}  // namespace quarlin::console
