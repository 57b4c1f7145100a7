/*
 * Renders a single page to memory and holds it against what a conversion writes to disk, then
 * covers page choice, failures and the encoding of requests and results. The fixture builds a TIFF
 * in a temporary folder and fills a RenderRequest from the global settings as they stand at that
 * moment, so a test sets g_settings first or edits the request afterwards. RenderPage reports
 * failure through the problem string, which is empty on success. The protocol test needs no
 * fixture: it passes both structures through their encoder and decoder and expects damaged bytes
 * to be refused.
 */
#include "engine/page_render.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "engine/child_protocol.h"
#include "engine/engine_test_setup.h"
#include "engine/page_context.h"
#include "engine/run_context.h"
#include "engine/tiff_fixtures.h"
#include "engine/worker.h"
#include "support/test_support.h"

namespace quarlin::engine {
namespace {

namespace fs = std::filesystem;
using settings::g_settings;

class PageRenderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directory(dir_.path() / "out");
    settings::ResetSettings(true);
  }
  std::string Out() const { return (dir_.path() / "out").string(); }
  // Pages of 40 x 30 RGB, each one brighter than the one before.
  std::string Input(int pages) {
    std::vector<test::FixturePage> list;
    for (int i = 0; i < pages; ++i) {
      // The sum wraps at 256: on page 0 the last pixel's third channel is 195 + 87 + 80 = 362,
      // stored as 106. Capturing i by value gives each page its own offset, a multiple of 60.
      list.push_back(test::RgbPage(40, 30, 8, [i](unsigned x, unsigned y, unsigned c) {
        return (x * 5 + y * 3 + c * 40 + static_cast<unsigned>(i) * 60) % 256;
      }));
    }
    const std::string path = dir_ / "pages.tif";
    // EXPECT and not ASSERT, because a failing ASSERT returns without a value and this method must
    // return a string.
    EXPECT_TRUE(test::WriteTiff(path, list));
    return path;
  }
  RenderRequest Request(const std::string& input) const {
    RenderRequest request;
    request.settings = g_settings;
    request.inputPath = input;
    request.outputFolder = Out() + "/";
    request.formatName = "jpg";
    return request;
  }
  test::TempDir dir_;
};

// The bytes a render makes are the bytes the conversion writes, for pages that stream to the
// file and for pages that go through every step.
TEST_F(PageRenderTest, BytesAreTheWrittenFile) {
  const struct {
    const char* name;
    std::function<void(settings::Settings&)> set;
  } cases[] = {
      {"unchanged pixels", [](settings::Settings&) {}},
      {"frame and quality",
       [](settings::Settings& s) {
         s.doFrame = 1;
         s.solidLeft = s.solidTop = 4;
         s.solidLeftColor = s.solidTopColor = "FF2000";
         s.jpgQuality = 40;
       }},
      {"greyscale", [](settings::Settings& s) { s.doImageGreyscale = 1; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Without a reset per case, the frame and quality of the second case would carry over into the
    // greyscale one.
    settings::ResetSettings(true);
    // Value 1 fixes the choice to the first page, so pages.at(0) and the render stand for the same
    // page, and pageChoosable is false below.
    g_settings.tiffFrameLoading = 1;
    c.set(g_settings);
    const RunContext run = *PrepareRun("jpg", Out(), ConsoleLines::kNone);
    const std::string input = Input(2);
    FileContext file;
    file.inputPath = input;
    const FileOutcome outcome = ConvertFile(run, file);
    ASSERT_EQ(outcome.outcome, Outcome::kConverted) << outcome.reason;
    const std::string written = outcome.pages.at(0).output;
    const RenderedPage rendered = RenderPage(Request(input));
    ASSERT_EQ(rendered.problem, "");
    EXPECT_EQ(rendered.outputPath, written);
    EXPECT_EQ(rendered.bytes, test::ReadFile(written));
    EXPECT_EQ(rendered.width, 40);
    EXPECT_EQ(rendered.height, 30);
    EXPECT_FALSE(rendered.pageChoosable);
  }
}

// The render takes the request's settings, not the current ones.
TEST_F(PageRenderTest, RendersWithTheRequestSettingsOnly) {
  const std::string input = Input(1);
  RenderRequest request = Request(input);
  request.settings.jpgQuality = 10;
  const RenderedPage low = RenderPage(request);
  request.settings.jpgQuality = 100;
  const RenderedPage high = RenderPage(request);
  ASSERT_EQ(low.problem, "");
  ASSERT_EQ(high.problem, "");
  EXPECT_LT(low.bytes.size(), high.bytes.size());
  // The global quality is now 10 while the request still holds 100; bytes equal to the high render
  // show which one was used.
  g_settings.jpgQuality = 10;
  EXPECT_EQ(RenderPage(request).bytes, high.bytes);
}

TEST_F(PageRenderTest, PageChoiceFollowsTheFrameLoadingSetting) {
  const std::string input = Input(3);
  // Pages count from 0. With frameLoading 0 the asked page counts: -1 gives page 0, and 9 is
  // brought down to 2, the last of three. The other values fix the page themselves, so 1 gives
  // page 0 although 2 was asked.
  const struct {
    int frameLoading;
    int asked;
    int page;
    bool choosable;
  } rows[] = {
      {0, -1, 0, true}, {0, 2, 2, true},   {0, 9, 2, true},
      {1, 2, 0, false}, {2, -1, 1, false}, {3, 0, 2, false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.frameLoading * 100 + row.asked);
    RenderRequest request = Request(input);
    request.settings.tiffFrameLoading = row.frameLoading;
    request.page = row.asked;
    const RenderedPage rendered = RenderPage(request);
    EXPECT_EQ(rendered.problem, "");
    EXPECT_EQ(rendered.page, row.page);
    EXPECT_EQ(rendered.pageCount, 3);
    EXPECT_EQ(rendered.pageChoosable, row.choosable);
    // All pages numbered in their names, as a conversion of every page names them.
    EXPECT_EQ(fs::path(rendered.outputPath).filename().string(),
              row.frameLoading == 0 ? "pages[" + std::to_string(row.page + 1) + "].jpg"
                                    : std::string("pages.jpg"));
  }
}

TEST_F(PageRenderTest, BrokenInputsGiveTheirReason) {
  const std::string garbage = dir_ / "garbage.tif";
  test::WriteFile(garbage, "II*\0this is not a TIFF at all");
  const std::string missing = dir_ / "missing.tif";
  for (const std::string& input : {garbage, missing}) {
    SCOPED_TRACE(input);
    const RenderedPage rendered = RenderPage(Request(input));
    EXPECT_NE(rendered.problem, "");
    EXPECT_TRUE(rendered.bytes.empty());
  }
  // The input is valid here, which leaves the format name as the cause; the reason must quote it.
  RenderRequest unknown = Request(Input(1));
  unknown.formatName = "xyz";
  EXPECT_NE(RenderPage(unknown).problem.find("xyz"), std::string::npos);
}

TEST(RenderProtocolTest, RequestAndPageRoundTrip) {
  settings::ResetSettings(true);
  RenderRequest request;
  request.settings = g_settings;
  request.settings.jpgQuality = 33;
  // The explicit length 3 keeps the zero byte; built from the bare literal, the string would end
  // after "a".
  request.settings.text = std::string("a\0b", 3);
  request.inputPath = "/in/a.tif";
  request.outputFolder = "/out/";
  request.formatName = "jpg";
  request.page = 4;
  request.fileCounter = 7;
  const auto decoded = DecodeRenderRequest(EncodeRenderRequest(request));
  ASSERT_TRUE(decoded);
  // Comparing the two encodings covers all encoded fields at once, with no need for an equality
  // operator on the request.
  EXPECT_EQ(EncodeRenderRequest(*decoded), EncodeRenderRequest(request));
  EXPECT_EQ(decoded->settings.jpgQuality, 33);
  EXPECT_EQ(decoded->page, 4);
  const std::string bytes = EncodeRenderRequest(request);
  // One byte too few and one too many must both fail, so the decoder has to account for the exact
  // length.
  EXPECT_FALSE(DecodeRenderRequest(bytes.substr(0, bytes.size() - 1)));
  EXPECT_FALSE(DecodeRenderRequest(bytes + "x"));

  RenderedPage page;
  page.bytes = std::string("\xFF\xD8\0\x01", 4);
  page.outputPath = "/out/a.jpg";
  page.width = 3;
  page.height = 2;
  page.page = 1;
  page.pageCount = 5;
  page.pageChoosable = true;
  const auto back = DecodeRenderedPage(EncodeRenderedPage(page));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->bytes, page.bytes);
  EXPECT_EQ(back->outputPath, page.outputPath);
  EXPECT_EQ(back->pageCount, 5);
  EXPECT_TRUE(back->pageChoosable);
  EXPECT_FALSE(DecodeRenderedPage(EncodeRenderedPage(page).substr(3)));
}

}  // namespace
}  // namespace quarlin::engine
