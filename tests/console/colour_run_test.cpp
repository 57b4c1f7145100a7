// The colour options of the console, checked by running the real program.

#include <gtest/gtest.h>

#include <filesystem>

#include "engine/icc_fixtures.h"
#include "engine/tiff_fixtures.h"
#include "support/test_support.h"

namespace quarlin::console {
namespace {

namespace fs = std::filesystem;

// The chart and the pages share this size, because WritePage pairs the chart's samples with these
// dimensions: 80 x 48 pixels of 3 one-byte samples are 11520 bytes.
constexpr unsigned kWidth = 80;
constexpr unsigned kHeight = 48;

class ColourRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(dir_.path() / "out");
    chart_ = test::ColourChart(kWidth, kHeight);
  }
  // Each call writes the same page.tif, so a second call in one test replaces the first page and
  // returns the same path.
  std::string WritePage(const std::vector<std::uint8_t>& rgb,
                        const std::vector<std::uint8_t>& profile) {
    test::FixturePage page;
    page.width = kWidth;
    page.height = kHeight;
    page.photometric = PHOTOMETRIC_RGB;
    page.samplesPerPixel = 3;
    page.pixels = rgb;
    page.iccProfile = profile;
    const std::string path = dir_ / "page.tif";
    EXPECT_TRUE(test::WriteTiff(path, {page}));
    return path;
  }
  // The test's own options follow the fixed ones. Quality 100 keeps the JPEG loss low, which the
  // comparisons against a limit of 40 depend on.
  test::RunResult Run(const std::string& input, std::vector<std::string> options) {
    std::vector<std::string> args = {
        "-i", input, "-o", dir_ / "out", "-c", "jpg", "--jpg-quality=100"};
    args.insert(args.end(), options.begin(), options.end());
    return test::RunQuarlin(args);
  }
  test::TempDir dir_;
  std::vector<std::uint8_t> chart_;
};

// The 8-bit RGB samples of a picture file, top row first.
std::vector<std::uint8_t> Samples(const std::string& path) {
  const engine::Bitmap picture = test::LoadPicture(path);
  std::vector<std::uint8_t> rgb;
  if (!picture) return rgb;
  for (unsigned y = 0; y < FreeImage_GetHeight(picture.get()); ++y) {
    for (unsigned x = 0; x < FreeImage_GetWidth(picture.get()); ++x) {
      const test::Pixel p = test::PixelAt(picture.get(), x, y);
      rgb.push_back(static_cast<std::uint8_t>(p.red));
      rgb.push_back(static_cast<std::uint8_t>(p.green));
      rgb.push_back(static_cast<std::uint8_t>(p.blue));
    }
  }
  return rgb;
}

TEST_F(ColourRunTest, AdobeRgbToSrgbAgreesWithImageMagick) {
  const std::vector<std::uint8_t> adobe = test::IccFile(test::kAdobeRgbIcc);
  ASSERT_FALSE(adobe.empty()) << "colord-data is not installed";
  const std::string input = WritePage(test::RgbInto(chart_, adobe), adobe);
  const test::RunResult run = Run(input, {"--icc=srgb"});
  ASSERT_EQ(run.exitStatus, 0) << run.output << run.errors;
  const std::string reference = dir_ / "reference.png";
  // PNG24: makes ImageMagick write 8-bit RGB without loss, so the reference adds no coding error
  // of its own.
  const test::RunResult magick =
      test::RunProgram({"convert", input, "-profile", test::kSrgbIccFile, "PNG24:" + reference});
  ASSERT_EQ(magick.exitStatus, 0) << magick.errors;
  const engine::Bitmap written = test::LoadPicture(dir_ / "out/page.jpg");
  ASSERT_TRUE(written);
  // With a peak of 255, 40 dB stands for a mean squared error of about 6.5 (65025 / 10000), or
  // roughly 2.5 levels a sample.
  EXPECT_GE(test::Psnr(written.get(), Samples(reference)), 40.0);
}

TEST_F(ColourRunTest, StripWritesNoProfileAndTheDebugRunSaysWhyAProfileIsLeftOut) {
  const std::string input = WritePage(chart_, test::SrgbIcc());
  ASSERT_EQ(Run(input, {"--icc=strip"}).exitStatus, 0);
  engine::Bitmap written = test::LoadPicture(dir_ / "out/page.jpg");
  ASSERT_TRUE(written);
  EXPECT_EQ(FreeImage_GetICCProfile(written.get())->size, 0);

  std::vector<std::uint8_t> damaged = test::SrgbIcc();
  // An ICC profile starts with a 128-byte header whose first four bytes declare the full size.
  // Cutting at 200 bytes keeps that header whole but makes its declared size larger than the data.
  damaged.resize(200);
  const std::string broken = WritePage(chart_, damaged);
  const test::RunResult run = Run(broken, {"-d"});
  // A damaged profile costs the page its profile, not its conversion: the run still succeeds and
  // the reason is a warning on standard output.
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_NE(run.output.find("[WARNING] Page 1: the page's ICC profile is left out (the ICC "
                            "profile is cut short or declares a wrong size)"),
            std::string::npos)
      << run.output;
  written = test::LoadPicture(dir_ / "out/page.jpg");
  ASSERT_TRUE(written);
  EXPECT_EQ(FreeImage_GetICCProfile(written.get())->size, 0);
  // The samples must still match the chart, so leaving the profile out does not change the
  // colours.
  EXPECT_GE(test::Psnr(written.get(), chart_), 40.0);
}

}  // namespace
}  // namespace quarlin::console
