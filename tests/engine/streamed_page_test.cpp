// Pages written while they are decoded must be the files the whole-page path writes.

#include "engine/streamed_page.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/decode/colour_transform.h"
#include "engine/decode/loading.h"
#include "engine/decode/page_colour.h"
#include "engine/decode/page_messages.h"
#include "engine/engine_test_setup.h"
#include "engine/icc_fixtures.h"
#include "engine/iptc_fixtures.h"
#include "engine/output/metadata_blocks.h"
#include "engine/page_budget.h"
#include "engine/page_context.h"
#include "engine/tiff_fixtures.h"
#include "engine/transform/bit_depth.h"
#include "engine/worker.h"
#include "support/test_support.h"

namespace quarlin::engine {
namespace {

namespace fs = std::filesystem;

SaveRequest RequestFor(const std::string& target, const std::string& input, int flags) {
  SaveRequest request;
  request.target = target;
  request.inputPath = input;
  request.formatCode = FIF_JPEG;
  request.flags = flags;
  return request;
}

// The page through the whole-page path: decoded, every step that keeps its pixels, saved.
bool WholePageFile(const RunContext& run, const std::string& path, int index,
                   const SaveRequest& request, int iccHandling = kIccKeep) {
  InputHandle input = OpenInput(path);
  TakenPage taken = TakePage(input, index, run);
  Bitmap picture =
      ConvertPageToSrgb(std::move(taken.picture), taken.layout, taken.colour, iccHandling);
  bool saved = false;
  if (picture && !CurrentPageReport().failed) {
    const FileContext file;
    PageContext page(run, file, index + 1, 0);
    page.sourceBitDepth = static_cast<int>(FreeImage_GetBPP(picture.get()));
    picture = NormalizePage(std::move(picture));
    picture = ConvertBitDepth(std::move(picture), page);
    AttachOutputProfile(picture.get(), taken.layout, taken.colour, iccHandling);
    AttachMetadata(picture.get(), taken.exif, kMetadataAll, FreeImage_GetWidth(picture.get()),
                   FreeImage_GetHeight(picture.get()));
    std::string problem;
    saved = SavePage(picture.get(), request, problem);
  }
  CloseInput(input);
  return saved;
}

// The page streamed at the depth the automatic depth gives it; false also when its layout
// does not stream.
bool StreamedFile(const std::string& path, int index, const SaveRequest& request,
                  std::string& problem, int iccHandling = kIccKeep) {
  InputHandle input = OpenInput(path);
  bool saved = false;
  BeginPageReport();
  PageLayout layout;
  RowKind kind{};
  if (input.pageCount > index && SelectPage(input, index)) ReadPageLayout(input.tiff.get(), layout);
  if (input.pageCount > index && input.currentPage == index &&
      StreamableLayout(input.tiff.get(), layout, kind)) {
    const int depth = AutoBitDepth("jpg", DecodedDepth(kind, layout));
    saved = StreamPage(input.tiff.get(), layout, kind, depth, request, iccHandling, kMetadataAll,
                       problem);
  }
  CloseInput(input);
  return saved;
}

class StreamedPageTest : public ::testing::Test {
 protected:
  void SetUp() override { run_ = test::PrepareJpegRun(dir_.path().string()); }
  std::string Path(const std::string& name) { return (dir_.path() / name).string(); }
  test::TempDir dir_;
  RunContext run_;
};

// An 8-bit CMYK page whose inks vary over it.
test::FixturePage VaryingCmykPage(std::uint32_t width, std::uint32_t height) {
  test::FixturePage page = test::CmykPage(width, height, 0, 0, 0, 0);
  for (std::size_t i = 0; i < page.pixels.size(); ++i) {
    page.pixels[i] = static_cast<std::uint8_t>((i * 37 + (i / 4 / width) * 11) & 0xFF);
  }
  return page;
}

// An 8-bit page of three samples a pixel, sample c of (x, y) from channel(x, y, c), with the
// colour model `photometric` and its samples stored as `planar` says.
test::FixturePage ThreeSamplePage(
    std::uint32_t width, std::uint32_t height, std::uint16_t photometric, std::uint16_t planar,
    const std::function<unsigned(unsigned, unsigned, unsigned)>& channel) {
  test::FixturePage page;
  page.width = width;
  page.height = height;
  page.samplesPerPixel = 3;
  page.photometric = photometric;
  page.planar = planar;
  test::FillSamples(page, [&](unsigned x, unsigned y, unsigned c) { return channel(x, y, c); });
  return page;
}

// L*a*b* samples that sweep lightness down the page and both colour axes across it, through
// the signed and unsigned halves of a* and b* alike.
unsigned LabSweep(unsigned x, unsigned y, unsigned c) {
  return c == 0 ? (y * 5 + (x & 15)) & 0xFF : (x * (c + 2) + y * 3 + ((x * y) >> 6)) & 0xFF;
}

TEST_F(StreamedPageTest, WritesTheWholePageFileForEveryRowKindAndEverySaveFlag) {
  std::vector<test::FixturePage> pages;
  pages.push_back(test::RgbPage(301, 203, 8, [](unsigned x, unsigned y, unsigned c) {
    return (x * (c + 1) + y * 3 + ((x * y) >> 4)) & 0xFF;
  }));
  pages.back().compression = COMPRESSION_LZW;
  pages.back().iccProfile = test::SrgbIcc();
  pages.push_back(
      test::GreyPage(97, 411, 8, [](unsigned x, unsigned y) { return (x ^ y) & 0xFF; }));
  pages.back().compression = COMPRESSION_ADOBE_DEFLATE;
  pages.push_back(test::RgbPage(1, 1, 8, [](unsigned, unsigned, unsigned c) { return 60 * c; }));
  // Deep grey over part of its range (stretched), with a grey profile, and flat.
  pages.push_back(test::GreyPage(133, 71, 16, [](unsigned x, unsigned y) {
    return 9000 + x * 300 + ((x * y * 7919) & 0x3FF);
  }));
  pages.back().compression = COMPRESSION_LZW;
  pages.back().iccProfile = test::GreyGamma22Icc();
  pages.push_back(test::GreyPage(9, 5, 16, [](unsigned, unsigned) { return 40000; }));
  pages.push_back(VaryingCmykPage(83, 45));
  pages.back().compression = COMPRESSION_LZW;
  pages.push_back(test::RgbPage(75, 48, 8, [](unsigned x, unsigned y, unsigned c) {
    return (x * 3 + y * (c + 2) + c * 70) & 0xFF;
  }));
  pages.back().photometric = PHOTOMETRIC_YCBCR;
  pages.back().compression = COMPRESSION_JPEG;
  pages.back().rowsPerStrip = 16;
  // Planes stored one after the other, in strips taller than a band of rows.
  pages.push_back(ThreeSamplePage(77, 230, PHOTOMETRIC_RGB, PLANARCONFIG_SEPARATE,
                                  [](unsigned x, unsigned y, unsigned c) {
                                    return (x * (c + 3) + y * 2 + ((x * y) >> 3)) & 0xFF;
                                  }));
  pages.back().compression = COMPRESSION_LZW;
  pages.back().rowsPerStrip = 100;
  pages.push_back(ThreeSamplePage(61, 90, PHOTOMETRIC_CIELAB, PLANARCONFIG_CONTIG, LabSweep));
  pages.back().rowsPerStrip = 7;
  const std::string input = Path("pages.tif");
  ASSERT_TRUE(test::WriteTiff(input, pages));

  for (const int flags : {95 | JPEG_SUBSAMPLING_444, 75, 30 | JPEG_PROGRESSIVE,
                          90 | JPEG_OPTIMIZE | JPEG_SUBSAMPLING_422}) {
    for (int index = 0; index < static_cast<int>(pages.size()); ++index) {
      const std::string whole = Path("whole.jpg"), streamed = Path("streamed.jpg");
      ASSERT_TRUE(WholePageFile(run_, input, index, RequestFor(whole, input, flags)));
      std::string problem;
      ASSERT_TRUE(StreamedFile(input, index, RequestFor(streamed, input, flags), problem))
          << "page " << index + 1 << ": " << problem;
      EXPECT_EQ(test::ReadFile(streamed), test::ReadFile(whole))
          << "page " << index + 1 << ", flags " << flags;
    }
  }
}

TEST_F(StreamedPageTest, PagesConvertedToSrgbOnTheWayGiveTheWholePageFile) {
  const std::vector<std::uint8_t> adobe = test::IccFile(test::kAdobeRgbIcc);
  ASSERT_FALSE(adobe.empty()) << "colord-data is not installed";
  // Tall enough for a dozen bands, so converter threads finish them out of order.
  std::vector<test::FixturePage> pages;
  pages.push_back(test::RgbPage(150, 770, 8, [](unsigned x, unsigned y, unsigned c) {
    return (x * (c + 2) + y * (3 - c) + ((x * y) >> 5)) & 0xFF;
  }));
  pages.back().compression = COMPRESSION_LZW;
  pages.back().iccProfile = adobe;
  pages.push_back(
      test::GreyPage(90, 520, 8, [](unsigned x, unsigned y) { return (x * 3 + y) & 0xFF; }));
  pages.back().iccProfile = test::GreyGamma22Icc();
  // CMYK with a profile of its own goes through it whatever the ICC handling, and its RGB rows
  // are written beside the CMYK ones.
  pages.push_back(VaryingCmykPage(110, 600));
  pages.back().compression = COMPRESSION_LZW;
  pages.back().iccProfile = test::CmykPrinterIcc();
  // Large enough for a second decoder beside the converters when the run has slots to lend.
  pages.push_back(test::RgbPage(1024, 1024, 8, [](unsigned x, unsigned y, unsigned c) {
    return ((x >> 2) * (c + 1) + (y >> 3) + ((x ^ y) & 7)) & 0xFF;
  }));
  pages.back().compression = COMPRESSION_LZW;
  pages.back().rowsPerStrip = 16;
  pages.back().iccProfile = adobe;
  // In separate planes; and L*a*b*, which is converted whatever the ICC handling: CIE
  // L*a*b* contiguous, ICC L*a*b* in separate planes.
  pages.push_back(ThreeSamplePage(140, 610, PHOTOMETRIC_RGB, PLANARCONFIG_SEPARATE,
                                  [](unsigned x, unsigned y, unsigned c) {
                                    return (x * (3 - c) + y * (c + 1) + ((x * y) >> 4)) & 0xFF;
                                  }));
  pages.back().compression = COMPRESSION_LZW;
  pages.back().rowsPerStrip = 16;
  pages.back().iccProfile = adobe;
  pages.push_back(ThreeSamplePage(130, 590, PHOTOMETRIC_CIELAB, PLANARCONFIG_CONTIG, LabSweep));
  pages.push_back(ThreeSamplePage(130, 590, PHOTOMETRIC_ICCLAB, PLANARCONFIG_SEPARATE, LabSweep));
  for (std::size_t i = pages.size() - 2; i < pages.size(); ++i) {
    pages[i].compression = COMPRESSION_LZW;
    pages[i].rowsPerStrip = 16;
  }
  const std::string input = Path("profiled.tif");
  ASSERT_TRUE(test::WriteTiff(input, pages));

  // Without a run's budget the page has one converter; with free slots it borrows more.
  for (const int slots : {0, 4}) {
    std::optional<PageBudget> budget;
    if (slots > 0) budget.emplace(slots, 0);
    g_budget = budget ? &*budget : nullptr;
    for (const int handling : {kIccKeep, kIccSrgb, kIccStrip}) {
      for (int index = 0; index < static_cast<int>(pages.size()); ++index) {
        const std::string whole = Path("whole.jpg"), streamed = Path("streamed.jpg");
        ASSERT_TRUE(WholePageFile(run_, input, index, RequestFor(whole, input, 90), handling));
        std::string problem;
        ASSERT_TRUE(StreamedFile(input, index, RequestFor(streamed, input, 90), problem, handling))
            << problem;
        EXPECT_EQ(test::ReadFile(streamed), test::ReadFile(whole))
            << "page " << index + 1 << ", ICC handling " << handling << ", slots " << slots;
      }
    }
    g_budget = nullptr;
  }
}

// The profile with the data of its tag `tag` made unreadable, its table of tags intact.
std::vector<std::uint8_t> WithUnreadableTag(std::vector<std::uint8_t> profile, const char* tag) {
  const auto word = [&profile](std::size_t at) {
    return std::uint32_t{profile[at]} << 24 | std::uint32_t{profile[at + 1]} << 16 |
           std::uint32_t{profile[at + 2]} << 8 | profile[at + 3];
  };
  const std::uint32_t tags = word(128);
  for (std::uint32_t i = 0; i < tags; ++i) {
    const std::size_t entry = 132 + std::size_t{i} * 12;
    if (std::memcmp(&profile[entry], tag, 4) == 0) {
      std::memcpy(&profile[word(entry + 4)], "????", 4);  // a type no reader knows
    }
  }
  return profile;
}

TEST_F(StreamedPageTest, AProfileReadButNotUsableForATransformGivesTheWholePageFile) {
  // lcms2 opens the profile and finds every tag it needs, but making the transform fails: the
  // page is written as if it had none (RGB keeps its colours, CMYK goes through the plain
  // formula), also where the transform was to be made while the first rows decode (RGB).
  struct Case {
    const char* name;
    test::FixturePage page;
    ProfileSpace space;
    const char* tag;
  };
  std::vector<Case> cases;
  cases.push_back(
      {"RGB",
       test::RgbPage(120, 300, 8,
                     [](unsigned x, unsigned y, unsigned c) { return (x * (c + 1) + y) & 0xFF; }),
       ProfileSpace::kRgb, "rTRC"});
  cases.back().page.iccProfile = test::SrgbIcc();
  cases.push_back({"CMYK", VaryingCmykPage(110, 300), ProfileSpace::kCmyk, "A2B0"});
  cases.back().page.iccProfile = test::CmykPrinterIcc();
  for (Case& c : cases) {
    c.page.iccProfile = WithUnreadableTag(c.page.iccProfile, c.tag);
    ASSERT_TRUE(ProfileProblem(c.page.iccProfile, c.space).empty()) << c.name;
    std::string why;
    ASSERT_FALSE(
        c.space == ProfileSpace::kRgb
            ? RowsToSrgb(c.page.iccProfile, false, why)
            : CmykToSrgb(c.page.iccProfile, TransformInput::kCmyk8, TransformOutput::kRgb8, why))
        << c.name;
    const std::string input = Path("damaged-profile.tif");
    ASSERT_TRUE(test::WriteTiff(input, {c.page})) << c.name;
    const std::string whole = Path("whole.jpg"), streamed = Path("streamed.jpg");
    ASSERT_TRUE(WholePageFile(run_, input, 0, RequestFor(whole, input, 90), kIccSrgb)) << c.name;
    std::string problem;
    ASSERT_TRUE(StreamedFile(input, 0, RequestFor(streamed, input, 90), problem, kIccSrgb))
        << c.name << ": " << problem;
    EXPECT_EQ(test::ReadFile(streamed), test::ReadFile(whole)) << c.name;
  }
}

TEST_F(StreamedPageTest,
       LargePagesDecodedOnTwoThreadsGiveTheWholePageFileAndADamagedStripFailsThem) {
  // Large enough for two threads to decode them; 16-row strips, so that the second thread's
  // bands start on strips.
  struct Case {
    const char* name;
    test::FixturePage page;
  };
  const auto rgb = [](unsigned x, unsigned y, unsigned c) { return (x * (c + 1) + y * 3) & 0xFF; };
  std::vector<Case> cases;
  cases.push_back({"RGB", test::RgbPage(1024, 1024, 8, rgb)});
  cases.push_back({"grey", test::GreyPage(1024, 1024, 8, [](unsigned x, unsigned y) {
                     return (x + (y >> 2)) & 0xFF;
                   })});
  cases.push_back({"deep grey", test::GreyPage(1024, 1024, 16, [](unsigned x, unsigned y) {
                     return 3000 + x * 40 + (y * 7 & 0x3FF) + (y > 900 ? 9000 : 0);
                   })});
  cases.push_back({"CMYK", VaryingCmykPage(1024, 1024)});
  cases.push_back(
      {"planar RGB", ThreeSamplePage(1024, 1024, PHOTOMETRIC_RGB, PLANARCONFIG_SEPARATE, rgb)});
  cases.push_back({"JPEG", test::RgbPage(1024, 1024, 8, rgb)});
  cases.back().page.photometric = PHOTOMETRIC_YCBCR;
  // Stored as the benchmark's pages are: LZW with the horizontal predictor, JPEG 4:2:0.
  for (Case& c : cases) {
    c.page.compression = COMPRESSION_LZW;
    c.page.predictor = PREDICTOR_HORIZONTAL;
    c.page.rowsPerStrip = 16;
  }
  cases.back().page.compression = COMPRESSION_JPEG;
  cases.back().page.predictor = PREDICTOR_NONE;

  // Without a run's budget the page has one decoder; with a free slot it borrows a second.
  for (const int slots : {0, 4}) {
    std::optional<PageBudget> budget;
    if (slots > 0) budget.emplace(slots, 0);
    g_budget = budget ? &*budget : nullptr;
    for (const Case& c : cases) {
      const std::string input = Path("large.tif");
      ASSERT_TRUE(test::WriteTiff(input, {c.page})) << c.name << ", slots " << slots;
      const std::string whole = Path("whole.jpg"), streamed = Path("streamed.jpg");
      ASSERT_TRUE(WholePageFile(run_, input, 0, RequestFor(whole, input, 95)))
          << c.name << ", slots " << slots;
      std::string problem;
      ASSERT_TRUE(StreamedFile(input, 0, RequestFor(streamed, input, 95), problem))
          << c.name << ", slots " << slots << ": " << problem;
      EXPECT_EQ(test::ReadFile(streamed), test::ReadFile(whole)) << c.name << ", slots " << slots;

      // A strip the second thread decodes (rows 960 to 975) made noise: the page fails and
      // nothing is written.
      std::uint64_t offset = 0;
      {
        InputHandle handle = OpenInput(input);
        offset = TIFFGetStrileOffset(handle.tiff.get(), 60);
        CloseInput(handle);
      }
      std::string bytes = test::ReadFile(input);
      ASSERT_GT(offset, 0U);
      for (std::size_t i = 0; i < 64; ++i) bytes[offset + i] = static_cast<char>(0xFF);
      const std::string damaged = Path("damaged.tif"), target = Path("damaged.jpg");
      test::WriteFile(damaged, bytes);
      EXPECT_FALSE(StreamedFile(damaged, 0, RequestFor(target, damaged, 95), problem))
          << c.name << ", slots " << slots;
      EXPECT_TRUE(CurrentPageReport().failed) << c.name << ", slots " << slots;
      EXPECT_FALSE(fs::exists(target)) << c.name << ", slots " << slots;
    }
    g_budget = nullptr;
  }
}

TEST_F(StreamedPageTest, CorpusPagesThatStreamGiveTheWholePageFile) {
  const fs::path corpus = fs::path(QUARLIN_CORPUS_DIR) / "valid";
  ASSERT_TRUE(fs::is_directory(corpus)) << corpus;
  int streamedPages = 0;
  for (const auto& entry : fs::directory_iterator(corpus)) {
    const std::string input = entry.path().string();
    InputHandle handle = OpenInput(input);
    const int pageCount = handle.pageCount;
    CloseInput(handle);
    for (int index = 0; index < pageCount && index < 4; ++index) {
      const std::string streamed = Path("streamed.jpg"), whole = Path("whole.jpg");
      std::string problem;
      fs::remove(streamed);
      if (!StreamedFile(input, index, RequestFor(streamed, input, 95), problem)) continue;
      ++streamedPages;
      ASSERT_TRUE(WholePageFile(run_, input, index, RequestFor(whole, input, 95))) << input;
      EXPECT_EQ(test::ReadFile(streamed), test::ReadFile(whole))
          << entry.path().filename() << " page " << index + 1;
    }
  }
  // The corpus holds plain 8-bit RGB and grey pages in strips.
  EXPECT_GT(streamedPages, 10);
}

TEST_F(StreamedPageTest, APageWithAnIptcBlockStreamsWithItIntoTheWholePageFile) {
  std::vector<test::FixturePage> pages;
  pages.push_back(test::RgbPage(
      40, 30, 8, [](unsigned x, unsigned y, unsigned c) { return (x * 5 + y * (c + 2)) & 0xFF; }));
  pages.push_back(test::GreyPage(40, 30, 8, [](unsigned x, unsigned y) { return x ^ y; }));
  for (test::FixturePage& page : pages) page.iptc = test::IptcBlock(test::HarbourDatasets());
  const std::string input = Path("iptc.tif");
  ASSERT_TRUE(test::WriteTiff(input, pages));
  for (int index = 0; index < static_cast<int>(pages.size()); ++index) {
    const std::string whole = Path("whole.jpg"), streamed = Path("streamed.jpg");
    std::string problem;
    ASSERT_TRUE(StreamedFile(input, index, RequestFor(streamed, input, 90), problem)) << problem;
    ASSERT_TRUE(WholePageFile(run_, input, index, RequestFor(whole, input, 90)));
    const std::string bytes = test::ReadFile(streamed);
    EXPECT_EQ(bytes, test::ReadFile(whole)) << "page " << index + 1;
    const auto segments = test::JpegSegments(bytes, 0xED);
    ASSERT_EQ(segments.size(), 1U) << "page " << index + 1;
    EXPECT_EQ(test::IptcDatasetsOfSegment(segments[0]), test::HarbourDatasets());
  }
}

TEST_F(StreamedPageTest, LayoutsTheRowDecoderDoesNotTakeAreLeftToTheWholePagePath) {
  std::vector<test::FixturePage> pages;
  pages.push_back(test::GreyPage(8, 8, 1, [](unsigned x, unsigned) { return x & 1; }));
  pages.push_back(
      test::PalettePage(8, 8, 8, {0xFF0000, 0x00FF00}, [](unsigned x, unsigned) { return x & 1; }));
  pages.push_back(test::RgbPage(8, 8, 16, [](unsigned x, unsigned, unsigned) { return x; }));
  pages.push_back(test::GreyPage(8, 8, 8, [](unsigned x, unsigned) { return x; }));
  pages.back().photometric = PHOTOMETRIC_MINISWHITE;
  // Planes in one strip larger than the rows a streamed page holds: read whole instead.
  pages.push_back(ThreeSamplePage(1200, 1200, PHOTOMETRIC_RGB, PLANARCONFIG_SEPARATE,
                                  [](unsigned x, unsigned y, unsigned) { return x ^ y; }));
  pages.back().compression = COMPRESSION_LZW;
  pages.back().rowsPerStrip = 1200;
  // 16-bit L*a*b* is converted at 16 bits before the depth step.
  pages.push_back(test::RgbPage(8, 8, 16, [](unsigned x, unsigned, unsigned) { return x * 999; }));
  pages.back().photometric = PHOTOMETRIC_CIELAB;
  const std::string input = Path("others.tif");
  ASSERT_TRUE(test::WriteTiff(input, pages));
  for (int index = 0; index < static_cast<int>(pages.size()); ++index) {
    std::string problem;
    EXPECT_FALSE(StreamedFile(input, index, RequestFor(Path("x.jpg"), input, 95), problem))
        << "page " << index + 1;
  }
}

TEST_F(StreamedPageTest, OnlyPipelinesThatKeepEveryPixelStream) {
  settings::Settings s = settings::g_settings;
  EXPECT_TRUE(PipelineKeepsPixels(s, FIF_JPEG, 0));
  EXPECT_TRUE(PipelineKeepsPixels(s, FIF_JPEG, 24));
  EXPECT_FALSE(PipelineKeepsPixels(s, FIF_PNG, 0));
  struct Step {
    const char* name;
    void (*set)(settings::Settings&);
  };
  // clang-format off
  const Step steps[] = {
    {"rotation",   [](settings::Settings& t) { t.doImageRotation = 1; t.imageRotation = 90; }},
    {"resize",     [](settings::Settings& t) { t.doImageResize = 1; }},
    {"flip",       [](settings::Settings& t) { t.doImageFlipVertical = 1; }},
    {"colour",     [](settings::Settings& t) { t.doImageColorCorrection = 1; }},
    {"greyscale",  [](settings::Settings& t) { t.doImageGreyscale = 1; }},
    {"threshold",  [](settings::Settings& t) { t.doImageThreshold = 1; }},
    {"dither",     [](settings::Settings& t) { t.doImageDither = 1; }},
    {"frame",      [](settings::Settings& t) { t.doFrame = 1; }},
    {"watermark",  [](settings::Settings& t) { t.doWatermark = 1; }},
  };
  // clang-format on
  for (const Step& step : steps) {
    settings::Settings changed = s;
    step.set(changed);
    EXPECT_FALSE(PipelineKeepsPixels(changed, FIF_JPEG, 0)) << step.name;
  }
}

TEST_F(StreamedPageTest, ACutStripFailsThePageAndWritesNothing) {
  // Directory first, pixels after it: cutting the file removes rows but keeps the page.
  const std::string whole = test::GreyTiffWithDirectoryFirst(64, 256, 99);
  const std::string input = Path("cut.tif");
  test::WriteFile(input, whole.substr(0, whole.size() - 64 * 100));
  const std::string target = Path("cut.jpg");
  std::string problem;
  EXPECT_FALSE(StreamedFile(input, 0, RequestFor(target, input, 95), problem));
  EXPECT_TRUE(CurrentPageReport().failed);
  EXPECT_FALSE(fs::exists(target));
  for (const auto& entry : fs::directory_iterator(dir_.path())) {
    EXPECT_EQ(entry.path().extension(), ".tif") << entry.path();
  }
}

// libtiff refuses a tag value while it reads a page's directory and reads on: the page is
// damaged, whichever path it takes and however often its directory was looked at before.
TEST_F(StreamedPageTest, APageWhoseDirectoryLibtiffFaultsFailsOnEitherPath) {
  const test::FixturePage plain = test::RgbPage(
      48, 40, 8, [](unsigned x, unsigned y, unsigned c) { return (3 * x + y + 70 * c) & 0xFF; });
  const std::string input = Path("scan.tif");
  ASSERT_TRUE(test::WriteTiff(input, {plain, plain}));
  ASSERT_TRUE(test::SetStoredShort(input, 1, TIFFTAG_RESOLUTIONUNIT, 7));
  for (const bool whole : {false, true}) {
    const fs::path out = dir_.path() / (whole ? "whole" : "streamed");
    fs::create_directory(out);
    RunContext run = test::PrepareJpegRun(out.string());
    run.settings.doImageFlipVertical = whole ? 1 : 0;
    FileContext file;
    file.inputPath = input;
    const FileOutcome outcome = ConvertFile(run, file);
    ASSERT_EQ(outcome.pages.size(), 2U);
    EXPECT_TRUE(outcome.pages[0].outcome == Outcome::kConverted) << whole;
    EXPECT_TRUE(outcome.pages[1].outcome == Outcome::kFailed) << whole;
    EXPECT_NE(outcome.pages[1].reason.find("Bad value 7 for \"ResolutionUnit\""), std::string::npos)
        << outcome.pages[1].reason;
    EXPECT_TRUE(fs::exists(out / "scan[1].jpg")) << whole;
    EXPECT_FALSE(fs::exists(out / "scan[2].jpg")) << whole;
  }
}

TEST_F(StreamedPageTest, TheWorkerStreamsPlainPagesIntoTheSameFiles) {
  std::vector<test::FixturePage> pages;
  pages.push_back(test::RgbPage(
      120, 90, 8, [](unsigned x, unsigned y, unsigned c) { return (x + 2 * y + 50 * c) & 0xFF; }));
  pages.push_back(test::GreyPage(40, 30, 8, [](unsigned x, unsigned y) { return x * y & 0xFF; }));
  // Written at 24 bits by the automatic depth, as its 16-bit source asks.
  pages.push_back(test::GreyPage(40, 30, 16, [](unsigned x, unsigned y) { return x * y * 50; }));
  pages.push_back(VaryingCmykPage(40, 30));
  const std::string input = Path("scan.tif");
  ASSERT_TRUE(test::WriteTiff(input, pages));
  fs::create_directory(dir_.path() / "out");
  const RunContext run = test::PrepareJpegRun((dir_.path() / "out").string());
  FileContext file;
  file.inputPath = input;
  ASSERT_TRUE(ConvertFile(run, file).outcome == Outcome::kConverted);
  for (int index = 0; index < static_cast<int>(pages.size()); ++index) {
    const std::string written =
        (dir_.path() / "out" / ("scan[" + std::to_string(index + 1) + "].jpg")).string();
    ASSERT_TRUE(fs::exists(written));
    const std::string whole = Path("whole.jpg");
    ASSERT_TRUE(WholePageFile(run, input, index, RequestFor(whole, input, run.output.saveFlags)));
    EXPECT_EQ(test::ReadFile(written), test::ReadFile(whole)) << "page " << index + 1;
  }
}

}  // namespace
}  // namespace quarlin::engine
