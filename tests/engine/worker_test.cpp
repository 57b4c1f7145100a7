/*
 * Converts small TIFF files, which the tests draw themselves, into JPEGs and reads back the names,
 * depths and pixels of what was written. The fixture gives each test its own temporary folder with
 * an output folder inside, and a run context which the test adjusts before it calls ConvertFile.
 * The returned FileOutcome lists the pages, and WrittenFiles picks from it the paths to load
 * again. JPEG is lossy, so pixel checks allow a margin. The last test goes through
 * ConversionWorker instead, which takes its inputs from the global job and reports through the
 * global run status.
 */
#include "engine/worker.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <utility>

#include "engine/engine_test_setup.h"
#include "engine/overlay/overlays.h"
#include "engine/overlay/watermark_font.h"
#include "engine/page_context.h"
#include "engine/tiff_fixtures.h"
#include "support/test_support.h"

namespace quarlin::engine {
namespace {

namespace fs = std::filesystem;

// The files a conversion wrote, in page order.
std::vector<std::string> WrittenFiles(const FileOutcome& file) {
  // Pages that failed are left out, so after a failure an index into the result is no longer a
  // page number. With no converted page the list is empty, which is why callers check the outcome
  // before they take front() or back().
  std::vector<std::string> written;
  for (const PageOutcome& page : file.pages) {
    if (page.outcome == Outcome::kConverted) written.push_back(page.output);
  }
  return written;
}

// Inputs normally go straight into dir_ and results into its "out" folder, so that OutputNames()
// sees results only. GoogleTest builds a new fixture object for each test, so a change to run_
// does not reach the next one.
class WorkerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directory(dir_.path() / "out");
    run_ = test::PrepareJpegRun((dir_.path() / "out").string());
  }
  FileContext File(const std::string& path) {
    FileContext file;
    file.inputPath = path;
    return file;
  }
  // Page i, counted from 0, is 4 + i wide, 3 high and filled with grey 40 * (i + 1), so width and
  // brightness both tell which page a picture came from. The grey fits into 8 bits for up to six
  // pages (240).
  std::string Input(const std::string& name, int pages) {
    std::vector<test::FixturePage> list;
    for (int i = 0; i < pages; ++i) {
      list.push_back(
          test::GreyPage(4 + i, 3, 8, [i](unsigned, unsigned) { return 40U * (i + 1); }));
    }
    const std::string path = dir_ / name;
    // EXPECT and not ASSERT: a failed ASSERT returns without a value, which compiles only in
    // functions that return void.
    EXPECT_TRUE(test::WriteTiff(path, list));
    return path;
  }
  std::vector<std::string> OutputNames() {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir_.path() / "out")) {
      names.push_back(e.path().filename().string());
    }
    // Directory iteration has no fixed order, so the names are sorted before they are compared
    // with a list. A subfolder would show up as one name, because the iteration does not descend.
    std::sort(names.begin(), names.end());
    return names;
  }
  test::TempDir dir_;
  RunContext run_;
};

TEST_F(WorkerTest, EveryPageOfAMultiPageFileIsWrittenWithItsNumber) {
  const FileOutcome outcome = ConvertFile(run_, File(Input("four.tif", 4)));
  ASSERT_TRUE(outcome.outcome == Outcome::kConverted);
  EXPECT_EQ(OutputNames().size(), 4U);
  ASSERT_EQ(WrittenFiles(outcome).size(), 4U);
  EXPECT_EQ(fs::path(WrittenFiles(outcome).back()).filename(), "four[4].jpg");
  const Bitmap last = test::LoadPicture(WrittenFiles(outcome).back());
  ASSERT_TRUE(last);
  EXPECT_EQ(FreeImage_GetWidth(last.get()), 7U);
  // The fourth page has i = 3, hence the width 4 + 3 = 7 and the grey 40 * 4 = 160.
  EXPECT_NEAR(test::PixelAt(last.get(), 0, 0).red, 160, 2);
}

TEST_F(WorkerTest, OnePageOnlyGivesANameWithoutNumber) {
  // With this set to 1 just one of the four pages is written, and the "[n]" part of the name goes
  // away with the others.
  run_.settings.tiffFrameLoading = 1;
  ASSERT_TRUE(ConvertFile(run_, File(Input("four.tif", 4))).outcome == Outcome::kConverted);
  EXPECT_EQ(OutputNames(), std::vector<std::string>{"four.jpg"});
}

TEST_F(WorkerTest, AFileWithAnUnreadablePageIsNotConverted) {
  // Page 2 is beyond the decoding limit (and, with 16-bit samples, not a page that is
  // written while it is decoded, which no such limit holds back).
  std::vector<test::FixturePage> pages = {
      test::GreyPage(4, 4, 8, [](unsigned, unsigned) { return 1; }),
      test::GreyPage(300, 300, 16, [](unsigned, unsigned) { return 2; }),
      test::GreyPage(4, 4, 8, [](unsigned, unsigned) { return 3; })};
  const std::string path = dir_ / "mixed.tif";
  ASSERT_TRUE(test::WriteTiff(path, pages));
  // The limit is 40000 bytes. The 300 x 300 page needs 300 * 300 * 2 = 180000 for its 16-bit
  // samples, while a 4 x 4 page stays far below the limit even at four bytes a pixel (64).
  run_.limits.maxDecodedPageBytes = 100 * 100 * 4;
  EXPECT_FALSE(ConvertFile(run_, File(path)).outcome == Outcome::kConverted);
  // The readable pages are still written.
  EXPECT_EQ(OutputNames().size(), 2U);
}

TEST_F(WorkerTest, AFailedSaveLeavesNoFileAndTheOldOneUntouched) {
  const std::string input = Input("page.tif", 1);
  const std::string target = (dir_.path() / "out" / "page.jpg").string();
  test::WriteFile(target, "old contents");
  run_.output.bitDepth = 7;  // not a depth any picture can be made at: the save fails
  run_.output.automaticDepth = false;
  EXPECT_FALSE(ConvertFile(run_, File(input)).outcome == Outcome::kConverted);
  EXPECT_EQ(test::ReadFile(target), "old contents");
  // The single name is that of the old file, so the failed save has left no temporary file beside
  // it either.
  EXPECT_EQ(OutputNames(), std::vector<std::string>{"page.jpg"});

  // Only the depth changes for the second run. Its success shows that the depth caused the failure
  // and that an existing target does not prevent a save.
  run_.output.bitDepth = 24;
  EXPECT_TRUE(ConvertFile(run_, File(input)).outcome == Outcome::kConverted);
  EXPECT_NE(test::ReadFile(target), "old contents");
  EXPECT_EQ(OutputNames(), std::vector<std::string>{"page.jpg"});
}

TEST_F(WorkerTest, TheInputFileIsNeverOverwritten) {
  const std::string input = (dir_.path() / "out" / "same.jpg").string();
  ASSERT_TRUE(
      test::WriteTiff(input, {test::GreyPage(4, 4, 8, [](unsigned, unsigned) { return 9; })}));
  const std::string before = test::ReadFile(input);
  // The mask turns "same" into "same.jpg" in the output folder, which is exactly where the input
  // lies. The input holds TIFF data in spite of its extension, so it is a readable picture and the
  // clash of paths is what has to stop the conversion.
  run_.settings.filenameMask = "%filename%.jpg";
  EXPECT_FALSE(ConvertFile(run_, File(input)).outcome == Outcome::kConverted);
  EXPECT_EQ(test::ReadFile(input), before);
}

TEST_F(WorkerTest, MissingSubfoldersBelowTheOutputFolderAreCreated) {
  FileContext file = File(Input("sub.tif", 1));
  // Neither "a" nor "a/b" exists yet, so two levels have to be made; "out" itself comes from
  // SetUp().
  file.relativeSubfolder = "a/b/";
  ASSERT_TRUE(ConvertFile(run_, file).outcome == Outcome::kConverted);
  EXPECT_TRUE(fs::exists(dir_.path() / "out" / "a" / "b" / "sub.jpg"));
}

// On page 2 the text "%bpp%" comes out as 8, the depth of page 1, although the file name of the
// same page says 24. The text is not read from the picture: page 2 is converted with "%bpp%", with
// a literal "8" and with a literal "24", and the files are compared byte for byte.
TEST_F(WorkerTest, ATextWatermarkShowsTheDepthOfThePageBefore) {
  // Grey 8-bit and colour 24-bit pages: JPEG writes them at 8 and at 24 bits.
  const std::string path = dir_ / "depths.tif";
  ASSERT_TRUE(test::WriteTiff(
      path, {test::GreyPage(90, 40, 8, [](unsigned, unsigned) { return 200U; }),
             test::RgbPage(90, 40, 8, [](unsigned, unsigned, unsigned) { return 200U; })}));
  // The names show each page's own depth: the mask is expanded once the depth is chosen.
  run_.settings.filenameMask = "%filename%-%frame%-%bpp%.%ext%";
  run_.settings.doWatermark = 1;
  run_.watermarkFont = LoadWatermarkFont(run_.settings);
  ASSERT_TRUE(run_.watermarkFont);
  // Each call overwrites the same two files, so the bytes of page 2 are read before the next call.
  // The name check also proves that the depths in the names do not depend on the text.
  const auto secondPageWith = [&](const std::string& text) {
    run_.settings.text = text;
    const FileOutcome outcome = ConvertFile(run_, File(path));
    EXPECT_TRUE(outcome.outcome == Outcome::kConverted) << text;
    EXPECT_EQ(OutputNames(), (std::vector<std::string>{"depths-1-8.jpg", "depths-2-24.jpg"}));
    return test::ReadFile((dir_.path() / "out" / "depths-2-24.jpg").string());
  };
  const std::string shown = secondPageWith("%bpp%");
  EXPECT_EQ(shown, secondPageWith("8"));
  EXPECT_NE(shown, secondPageWith("24"));
}

// The darkest and the brightest red sample of a picture.
std::pair<int, int> RedRange(FIBITMAP* picture) {
  // The limits start the wrong way round so that the first pixel replaces both. A picture without
  // pixels would give {255, 0}, which fails the range checks of the caller. One channel is enough
  // for grey, where the three are equal.
  int low = 255, high = 0;
  for (unsigned y = 0; y < FreeImage_GetHeight(picture); ++y) {
    for (unsigned x = 0; x < FreeImage_GetWidth(picture); ++x) {
      const int red = test::PixelAt(picture, x, y).red;
      low = std::min(low, red);
      high = std::max(high, red);
    }
  }
  return {low, high};
}

// The samples fill only a small part of the 16-bit range, and the written JPEG must still run from
// nearly black to nearly white, whether the page is turned, resized or left alone first. A step
// that reduced the page to 8 bits by the full range would lose that contrast before the stretch.
TEST_F(WorkerTest, DeepGreyIsStretchedToItsOwnRangeWhateverStepsComeFirst) {
  // A square page, so that every turn keeps all of it in view, of samples 10000 to 12000.
  const std::string input = dir_ / "deep.tif";
  // Column 0 gives 10000 and column 31 gives 10000 + 31 * 2000 / 31 = 12000; the rows are all
  // alike.
  ASSERT_TRUE(test::WriteTiff(input, {test::GreyPage(32, 32, 16, [](unsigned x, unsigned) {
                                return 10000U + x * 2000U / 31U;
                              })}));
  struct Steps {
    const char* name;
    int rotation, rotationType, resizePercent;
  };
  // clang-format off
  const Steps cases[] = {
    {"none",                 0, 0,   0},
    {"turned 180",         180, 0,   0},
    {"turned 90",           90, 0,   0},
    {"turned 90 advanced",  90, 1,   0},
    {"turned 180 advanced", 180, 1,  0},
    {"halved",               0, 0,  50},
    {"turned and halved",  180, 0,  50},
  };
  // clang-format on
  for (const Steps& c : cases) {
    SCOPED_TRACE(c.name);
    // A zero in the table switches the step off. Each switch is set on each pass, in both
    // directions, because the settings carry over from the case before.
    run_.settings.doImageRotation = c.rotation != 0 ? 1 : 0;
    run_.settings.imageRotation = c.rotation;
    run_.settings.imageRotationType = static_cast<std::int8_t>(c.rotationType);
    run_.settings.doImageResize = c.resizePercent != 0 ? 1 : 0;
    run_.settings.imageWidth = run_.settings.imageHeight = c.resizePercent;
    run_.settings.imageWidthUnit = run_.settings.imageHeightUnit = 1;
    const FileOutcome outcome = ConvertFile(run_, File(input));
    ASSERT_TRUE(outcome.outcome == Outcome::kConverted);
    ASSERT_EQ(WrittenFiles(outcome).size(), 1U);
    const Bitmap written = test::LoadPicture(WrittenFiles(outcome).back());
    ASSERT_TRUE(written);
    // The advanced turn resamples about the page's centre, half a pixel off the grid, so its
    // outer columns mix with their neighbours by a few levels.
    const auto [low, high] = RedRange(written.get());
    // Scaled by the full 16-bit range the samples would land at about 10000 / 257 = 39 and 12000 /
    // 257 = 47, so an unstretched page fails both checks.
    EXPECT_LE(low, 8);
    EXPECT_GE(high, 247);
  }
}

// With automatic depth, a grey or 1-bit page becomes a 24-bit JPEG only when an overlay puts
// visible colour on it. Grey overlays and fully transparent ones leave it at 8 bits, and a colour
// page is written at 24 bits in each case.
TEST_F(WorkerTest, ColourLaidOnAGreyPageKeepsColourAtTheAutomaticDepth) {
  const std::string grey = dir_ / "grey.tif";
  ASSERT_TRUE(
      test::WriteTiff(grey, {test::GreyPage(90, 40, 8, [](unsigned, unsigned) { return 128U; })}));
  const std::string bilevel = dir_ / "bilevel.tif";
  ASSERT_TRUE(test::WriteTiff(
      bilevel, {test::GreyPage(90, 40, 1, [](unsigned x, unsigned) { return x % 2; })}));
  const std::string colour = dir_ / "colour.tif";
  ASSERT_TRUE(test::WriteTiff(
      colour, {test::RgbPage(90, 40, 8, [](unsigned, unsigned, unsigned) { return 128U; })}));
  // Returns a function that changes the settings it is given, so that the table can hold overlays
  // as data. The inner lambda captures by value because it outlives the arguments of the outer
  // one.
  const auto frame = [](const char* colourText, int opacity) {
    return [=](settings::Settings& s) {
      s.doFrame = 1;
      s.solidLeft = 8;
      s.solidLeftColor = colourText;
      s.solidOpacity = opacity;
    };
  };
  const auto text = [](const char* fontColour, int backOpacity) {
    return [=](settings::Settings& s) {
      s.doWatermark = 1;
      s.text = "Hi";
      s.fontColor = fontColour;
      s.backColor = "000000";
      s.backOpacity = backOpacity;
    };
  };
  struct Case {
    const char* name;
    std::function<void(settings::Settings&)> overlay;
    unsigned greyPageBits;  // of the JPEG written from a grey or 1-bit page
  };
  const Case cases[] = {
      {"red band", frame("FF0000", 255), 24}, {"half-opaque red band", frame("FF0000", 128), 24},
      {"grey band", frame("808080", 255), 8}, {"invisible red band", frame("FF0000", 0), 8},
      {"red text", text("FF0000", 0), 24},    {"white text on black", text("FFFFFF", 255), 8},
  };
  run_.watermarkFont = LoadWatermarkFont(run_.settings);
  ASSERT_TRUE(run_.watermarkFont);
  // Kept so that each pass starts from the same settings; otherwise the frame of one case would
  // still be on when the text cases run.
  const settings::Settings plain = run_.settings;
  for (const Case& c : cases) {
    for (const std::string& input : {grey, bilevel, colour}) {
      SCOPED_TRACE(std::string(c.name) + " on " + fs::path(input).filename().string());
      run_.settings = plain;
      c.overlay(run_.settings);
      const FileOutcome outcome = ConvertFile(run_, File(input));
      ASSERT_EQ(outcome.outcome, Outcome::kConverted);
      ASSERT_EQ(outcome.pages.size(), 1U);
      const Bitmap written = test::LoadPicture(outcome.pages.front().output);
      ASSERT_TRUE(written);
      EXPECT_EQ(FreeImage_GetBPP(written.get()), input == colour ? 24U : c.greyPageBits);
      // The depth reported for the page has to agree with the file on disk, not just with the
      // depth that was asked for.
      EXPECT_EQ(outcome.pages.front().outputBitDepth,
                static_cast<int>(FreeImage_GetBPP(written.get())));
      if (std::string(c.name) == "red band") {
        // Column 2 lies within the band, which is 8 wide, and row 20 is halfway down the page of
        // 40 rows. The wide margins allow for the loss in JPEG colour.
        const test::Pixel band = test::PixelAt(written.get(), 2, 20);
        EXPECT_GT(band.red, 200);
        EXPECT_LT(band.green, 60);
      }
    }
  }
  // A depth that is set, not automatic, is kept whatever the overlays lay.
  run_.settings = plain;
  frame("FF0000", 255)(run_.settings);
  run_.output.automaticDepth = false;
  run_.output.bitDepth = 8;
  const FileOutcome outcome = ConvertFile(run_, File(grey));
  ASSERT_EQ(outcome.outcome, Outcome::kConverted);
  // The loaded picture is a temporary that lives to the end of the full expression, so get() stays
  // valid while the depth is read.
  EXPECT_EQ(FreeImage_GetBPP(test::LoadPicture(WrittenFiles(outcome).back()).get()), 8U);
}

// A palette page must come out with the colours its indices stand for, by whichever step it is
// first turned into RGB. Palettes of greys, and pages made grey, must not grow to 24 bits on the
// way.
TEST_F(WorkerTest, APalettePageKeepsItsColoursWhateverStepTurnsItIntoRgb) {
  // Stripes ten pixels wide of four palette entries; the steps below lay only grey or
  // nothing, and reach the page's colours only through its conversion to RGB.
  const std::vector<std::uint32_t> colours{0xE02020, 0x20C020, 0x2040E0, 0xE0C020};
  // Gives the palette index of a column: 0 to 9 give 0, 10 to 19 give 1, and from column 40 the
  // four colours repeat. An 80-pixel page therefore shows each colour twice.
  const auto stripe = [](unsigned x) { return (x / 10) % 4; };
  const std::string palette = dir_ / "palette.tif";
  ASSERT_TRUE(test::WriteTiff(
      palette,
      {test::PalettePage(80, 40, 8, colours, [&](unsigned x, unsigned) { return stripe(x); })}));
  const std::string greys = dir_ / "greys.tif";
  ASSERT_TRUE(
      test::WriteTiff(greys, {test::PalettePage(80, 40, 8, {0x808080, 0x202020, 0xE0E0E0, 0x404040},
                                                [&](unsigned x, unsigned) { return stripe(x); })}));
  struct Case {
    const char* name;
    std::function<void(settings::Settings&)> steps;
    bool turned;  // the page is turned by 180 degrees
  };
  const Case cases[] = {
      {"no step", [](settings::Settings&) {}, false},
      {"grey frame",
       [](settings::Settings& s) {
         s.doFrame = 1;
         s.solidLeft = s.solidRight = s.solidTop = s.solidBottom = 4;
         s.solidLeftColor = s.solidRightColor = s.solidTopColor = s.solidBottomColor = "808080";
       },
       false},
      {"invisible frame",
       [](settings::Settings& s) {
         s.doFrame = 1;
         s.solidLeft = 4;
         s.solidOpacity = 0;
       },
       false},
      {"white text watermark",
       [](settings::Settings& s) {
         s.doWatermark = 1;
         s.text = "Hi";
         s.fontColor = "FFFFFF";
         s.backOpacity = 0;
       },
       false},
      {"half turn",
       [](settings::Settings& s) {
         s.doImageRotation = 1;
         s.imageRotation = 180;
       },
       true},
  };
  run_.watermarkFont = LoadWatermarkFont(run_.settings);
  ASSERT_TRUE(run_.watermarkFont);
  const settings::Settings plain = run_.settings;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    run_.settings = plain;
    c.steps(run_.settings);
    FileOutcome outcome = ConvertFile(run_, File(palette));
    ASSERT_EQ(outcome.outcome, Outcome::kConverted);
    const Bitmap written = test::LoadPicture(WrittenFiles(outcome).front());
    ASSERT_TRUE(written);
    EXPECT_EQ(FreeImage_GetBPP(written.get()), 24U);
    // Stripe centres on a middle row, away from the frame and the text in the top left.
    for (unsigned x = 15; x < 75; x += 10) {
      // A half turn moves column x to 79 - x. At x = 15 the plain page shows index 1, while the
      // turned one shows column 64, which is index 2, so a missing turn is noticed. The red, green
      // and blue bytes are then cut out of 0xRRGGBB.
      const std::uint32_t expected = colours[stripe(c.turned ? 79 - x : x)];
      const test::Pixel seen = test::PixelAt(written.get(), x, 30);
      EXPECT_NEAR(seen.red, static_cast<int>(expected >> 16), 24) << "x " << x;
      EXPECT_NEAR(seen.green, static_cast<int>((expected >> 8) & 0xFF), 24) << "x " << x;
      EXPECT_NEAR(seen.blue, static_cast<int>(expected & 0xFF), 24) << "x " << x;
    }
    // A palette of greys only, or a colour palette made grey by the greyscale step, is
    // still written as 8-bit grey.
    if (std::string(c.name) != "no step") {
      outcome = ConvertFile(run_, File(greys));
      ASSERT_EQ(outcome.outcome, Outcome::kConverted);
      EXPECT_EQ(FreeImage_GetBPP(test::LoadPicture(WrittenFiles(outcome).front()).get()), 8U);
      // Added on top of the steps of this case and undone when the next pass restores the plain
      // settings.
      run_.settings.doImageGreyscale = 1;
      outcome = ConvertFile(run_, File(palette));
      ASSERT_EQ(outcome.outcome, Outcome::kConverted);
      EXPECT_EQ(FreeImage_GetBPP(test::LoadPicture(WrittenFiles(outcome).front()).get()), 8U);
    }
  }
}

TEST_F(WorkerTest, TheWorkerCountsConvertedFilesInTheRunStatus) {
  // Two inputs, one of which does not exist on disk. They are listed before PrepareRunStatus(), so
  // that the status is prepared for a job that is already filled.
  g_job.inputs[Input("one.tif", 1)] = InputEntry{};
  g_job.inputs[(dir_.path() / "missing.tif").string()] = InputEntry{};
  PrepareRunStatus();
  // The missing file does not make the worker return an error: it counts as processed (2) but not
  // as converted (1).
  EXPECT_EQ(ConversionWorker(run_), 0);
  EXPECT_EQ(g_runStatus.processedIndex, 2);
  EXPECT_EQ(g_runStatus.convertedCount, 1);
}

}  // namespace
}  // namespace quarlin::engine
