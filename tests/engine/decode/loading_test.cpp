/*
 * Writes small files into a temporary folder, opens them as inputs, takes pages by index and
 * checks the pixels or the reported failure. An input goes through OpenInput, one or more TakePage
 * calls and CloseInput; the old-JPEG repair and the normalising step come between the last two
 * where a finished picture is wanted. TakePage also leaves its verdict in the current page report,
 * so a test reads that before it takes another page. Later tests patch directory bytes by hand to
 * build looping chains and short strips.
 */
#include "engine/decode/loading.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <iterator>
#include <set>
#include <thread>

#include "engine/decode/page_colour.h"
#include "engine/decode/page_messages.h"
#include "engine/engine_test_setup.h"
#include "engine/icc_fixtures.h"
#include "engine/page_context.h"
#include "engine/tiff_fixtures.h"
#include "engine/worker.h"
#include "support/test_support.h"

namespace quarlin::engine {
namespace {

using test::FixturePage;
using test::PixelAt;

// Supplies a temporary folder and a run prepared for it. Write turns page descriptions into a
// file, and Normalized carries one page through to a standard picture.
class LoadingTest : public ::testing::Test {
 protected:
  void SetUp() override { run_ = test::PrepareJpegRun(dir_.path().string()); }
  std::string Write(const std::string& name, const std::vector<FixturePage>& pages) {
    const std::string path = dir_ / name;
    // A failed write is recorded but the path is returned all the same, because ASSERT macros do
    // not work in a function with a result.
    EXPECT_TRUE(test::WriteTiff(path, pages)) << name;
    return path;
  }
  // Opens, takes and normalises page `index` as the pipeline does.
  Bitmap Normalized(const std::string& path, int index = 0) {
    InputHandle input = OpenInput(path);
    TakenPage taken = TakePage(input, index, run_);
    // The picture is moved out of the taken page while its layout stays behind for the repair. The
    // repair is also given the open input, so CloseInput has to come last.
    Bitmap page = FixOldJpegPage(std::move(taken.picture), input, taken.layout, run_.limits);
    page = NormalizePage(std::move(page));
    CloseInput(input);
    return page;
  }
  test::TempDir dir_;
  RunContext run_;
};

// A stored page and one pixel of the picture it must become.
struct PageKindCase {
  const char* name;
  FixturePage page;
  // Depth in bits a pixel: 2-bit grey grows to 8, deep grey and float grey shrink to 8, and colour
  // without a palette becomes 24.
  unsigned bitsAfterNormalizing;
  unsigned x;
  int red, green, blue;  // expected at (x, 0)
};

// Each page is written, loaded and normalised, then compared at a single pixel.
TEST_F(LoadingTest, EveryPageKindArrivesAsAStandardPicture) {
  // The expected numbers follow from the ramps. A 2-bit 2 is 2 * 85 = 170, and full cyan leaves
  // red 0 with green and blue 255. The 16-bit grey runs from 1000 to 4000 and is stretched to its
  // own range, so its last pixel is 255 although 4000 is dark on the full scale.
  std::vector<PageKindCase> cases = {
      {"1-bit", test::GreyPage(8, 2, 1, [](unsigned x, unsigned) { return x % 2; }), 1, 1, 255, 255,
       255},
      {"2-bit", test::GreyPage(4, 2, 2, [](unsigned x, unsigned) { return x; }), 8, 2, 170, 170,
       170},
      {"4-bit grey", test::GreyPage(16, 2, 4, [](unsigned x, unsigned) { return x; }), 4, 15, 255,
       255, 255},
      {"8-bit grey", test::GreyPage(8, 2, 8, [](unsigned x, unsigned) { return x * 10; }), 8, 3, 30,
       30, 30},
      {"palette",
       test::PalettePage(4, 2, 8, {0xFF0000, 0x00FF00, 0x0000FF, 0x123456},
                         [](unsigned x, unsigned) { return x; }),
       8, 3, 0x12, 0x34, 0x56},
      {"RGB", test::RgbPage(4, 2, 8, [](unsigned x, unsigned, unsigned c) { return x * 20 + c; }),
       24, 2, 40, 41, 42},
      {"16-bit grey",
       test::GreyPage(4, 2, 16, [](unsigned x, unsigned) { return 1000 + x * 1000; }), 8, 3, 255,
       255, 255},
      {"48-bit RGB",
       test::RgbPage(4, 2, 16, [](unsigned x, unsigned, unsigned) { return x * 20000; }), 24, 0, 0,
       0, 0},
      {"CMYK", test::CmykPage(4, 2, 255, 0, 0, 0), 24, 1, 0, 255, 255},
      {"float grey", test::FloatGreyPage(4, 2, [](unsigned x, unsigned) { return x * 0.25F; }), 8,
       0, 0, 0, 0},
  };
  // One-sample pages declared as separate planes are stored exactly like contiguous ones (a
  // reader that took them for planes of a wider pixel once aborted the program on them).
  std::vector<PageKindCase> planar = {cases[2], cases[4]};
  // Indices 2 and 4 above are the 4-bit grey and the palette page. The palette page is rebuilt
  // with 4 bits, so its expected depth changes too, while its colour at x = 3 stays 0x123456.
  planar[1].page = test::PalettePage(4, 2, 4, {0xFF0000, 0x00FF00, 0x0000FF, 0x123456},
                                     [](unsigned x, unsigned) { return x; });
  planar[1].bitsAfterNormalizing = 4;
  for (PageKindCase& c : planar) c.page.planar = PLANARCONFIG_SEPARATE;
  // Added once the copies are finished, so the loop below treats them like the other kinds.
  for (const PageKindCase& c : planar) cases.push_back(c);
  for (const PageKindCase& c : cases) {
    SCOPED_TRACE(std::string(c.name) + (c.page.planar == PLANARCONFIG_SEPARATE ? ", planar" : ""));
    // The planar value is part of the file name, which keeps a separate-plane page from
    // overwriting the contiguous one of the same name.
    const Bitmap page =
        Normalized(Write(std::string(c.name) + std::to_string(c.page.planar) + ".tif", {c.page}));
    ASSERT_TRUE(page);
    EXPECT_EQ(FreeImage_GetImageType(page.get()), FIT_BITMAP);
    EXPECT_EQ(FreeImage_GetBPP(page.get()), c.bitsAfterNormalizing);
    const test::Pixel pixel = PixelAt(page.get(), c.x, 0);
    // The margin of 2 allows for rounding in the depth and colour conversions.
    EXPECT_NEAR(pixel.red, c.red, 2);
    EXPECT_NEAR(pixel.green, c.green, 2);
    EXPECT_NEAR(pixel.blue, c.blue, 2);
  }
}

// The samples are 100, 150 and 200. The smallest maps to 0 and the largest to 255, so the middle
// one lands on 127.5 and may round either way.
TEST_F(LoadingTest, SixteenBitGreyIsStretchedToItsOwnRange) {
  const Bitmap page = Normalized(Write(
      "grey16.tif", {test::GreyPage(3, 1, 16, [](unsigned x, unsigned) { return 100 + x * 50; })}));
  ASSERT_TRUE(page);
  EXPECT_EQ(PixelAt(page.get(), 0, 0).red, 0);
  EXPECT_NEAR(PixelAt(page.get(), 1, 0).red, 128, 1);
  EXPECT_EQ(PixelAt(page.get(), 2, 0).red, 255);
}

// A red-to-blue ramp of 16-bit samples with a constant green, and full alpha when asked.
FixturePage DeepRgbRamp(std::uint32_t width, bool alpha) {
  // The width must be at least 2, because the ramp divides by width - 1. For 16 pixels the step is
  // 65535 / 15 = 4369, or 0x1111.
  FixturePage page = test::RgbPage(width, 2, 16, [width](unsigned x, unsigned, unsigned c) {
    const unsigned red = 65535U * x / (width - 1);
    return c == 0 ? red : c == 1 ? 0x8080U : 65535U - red;
  });
  if (!alpha) return page;
  std::vector<std::uint8_t> withAlpha;
  // Six bytes are one pixel of three 16-bit samples. The rows follow each other without padding,
  // so a single loop covers the whole page.
  for (std::size_t i = 0; i < page.pixels.size(); i += 6) {
    withAlpha.insert(withAlpha.end(), page.pixels.begin() + static_cast<std::ptrdiff_t>(i),
                     page.pixels.begin() + static_cast<std::ptrdiff_t>(i + 6));
    // Full alpha is 0xFFFF, whose two bytes are equal, so byte order plays no part.
    withAlpha.insert(withAlpha.end(), {0xFF, 0xFF});
  }
  page.pixels = withAlpha;
  // Sample count and alpha kind must change together with the pixels, or the file would describe
  // six-byte pixels over eight-byte data. Unassociated alpha means that the colours are not
  // premultiplied.
  page.samplesPerPixel = 4;
  page.extraSample = EXTRASAMPLE_UNASSALPHA;
  return page;
}

// Colour keeps its absolute values, unlike 16-bit grey, which is stretched to its own range.
TEST_F(LoadingTest, DeepIntegerRgbIsScaledLinearlyNotToneMapped) {
  constexpr std::uint32_t kWidth = 16;
  for (const bool alpha : {false, true}) {
    SCOPED_TRACE(alpha ? "64-bit RGBA" : "48-bit RGB");
    const Bitmap page = Normalized(Write("deep.tif", {DeepRgbRamp(kWidth, alpha)}));
    ASSERT_TRUE(page);
    EXPECT_EQ(FreeImage_GetImageType(page.get()), FIT_BITMAP);
    // Alpha has to survive the reduction to 8 bits a channel.
    EXPECT_EQ(FreeImage_GetBPP(page.get()), alpha ? 32U : 24U);
    for (unsigned x = 0; x < kWidth; ++x) {
      // Each 16-bit sample keeps its high byte, as FreeImage's own depth conversions do.
      const unsigned red = 65535U * x / (kWidth - 1);
      const test::Pixel pixel = PixelAt(page.get(), x, 0);
      // At x = 1 red is 0x1111 and must give 0x11, while blue is 0xEEEE and must give 0xEE. A tone
      // curve would bend the ramp, and a stretch would move the constant green away from 0x80.
      EXPECT_EQ(pixel.red, static_cast<int>(red >> 8)) << x;
      EXPECT_EQ(pixel.green, 0x80) << x;
      EXPECT_EQ(pixel.blue, static_cast<int>((65535U - red) >> 8)) << x;
    }
  }
}

// Maps a frame-loading code and a page count to the first and last page to load.
TEST_F(LoadingTest, PageRangeFollowsFrameLoading) {
  struct RangeCase {
    // The bounds count from zero and include both ends. In the table, code 0 gives all pages, 1
    // the first, 2 the middle, 3 the last, and 7 all pages again. The middle of an even count is
    // the lower one: of 4 pages it is index 1.
    int code, pages, first, last;
  };
  // clang-format off
  const RangeCase cases[] = {
    {0, 3, 0, 2}, {1, 3, 0, 0}, {2, 3, 1, 1}, {3, 3, 2, 2},
    {2, 1, 0, 0}, {2, 2, 0, 0}, {2, 4, 1, 1}, {2, 5, 2, 2},
    {7, 4, 0, 3}, {3, 1, 0, 0},
  };
  // clang-format on
  for (const RangeCase& c : cases) {
    // The code is set in the global settings object, which is then passed to PageRange.
    settings::g_settings.tiffFrameLoading = c.code;
    const PageSpan span = PageRange(c.pages, settings::g_settings);
    EXPECT_EQ(span.first, c.first) << c.code << " of " << c.pages;
    EXPECT_EQ(span.last, c.last) << c.code << " of " << c.pages;
  }
  // Code 4 picks one page at random, so it is checked by its range and its spread.
  settings::g_settings.tiffFrameLoading = 4;
  std::set<int> seen;
  // With an even choice among three pages, the chance that one never turns up in 200 draws is
  // (2/3)^200, far below anything that would show as a stray failure.
  for (int i = 0; i < 200; ++i) {
    const PageSpan span = PageRange(3, settings::g_settings);
    EXPECT_EQ(span.first, span.last);
    ASSERT_GE(span.first, 0);
    ASSERT_LE(span.first, 2);
    seen.insert(span.first);
  }
  EXPECT_EQ(seen.size(), 3U);
}

// The pages differ in size and in grey value, so a page taken from the wrong directory shows at
// once.
TEST_F(LoadingTest, MultiPageFilesGiveEachPageAsACopy) {
  const std::string path =
      Write("three.tif", {test::GreyPage(5, 3, 8, [](unsigned, unsigned) { return 10; }),
                          test::GreyPage(7, 2, 8, [](unsigned, unsigned) { return 20; }),
                          test::GreyPage(2, 9, 8, [](unsigned, unsigned) { return 30; })});
  InputHandle input = OpenInput(path);
  ASSERT_EQ(input.pageCount, 3);
  const unsigned sizes[3][2] = {{5, 3}, {7, 2}, {2, 9}};
  for (int q = 0; q < 3; ++q) {
    // The picture outlives the temporary it is taken from, so it has to own its pixels.
    const Bitmap page = TakePage(input, q, run_).picture;
    ASSERT_TRUE(page) << q;
    EXPECT_EQ(FreeImage_GetWidth(page.get()), sizes[q][0]);
    EXPECT_EQ(FreeImage_GetHeight(page.get()), sizes[q][1]);
    EXPECT_EQ(PixelAt(page.get(), 0, 0).red, 10 * (q + 1));
    EXPECT_FALSE(CurrentPageReport().failed) << CurrentPageReport().reason;
  }
  // Index 3 is one past the last page. It must give an empty picture and a reported failure, not
  // the last page again.
  EXPECT_FALSE(TakePage(input, 3, run_).picture);
  EXPECT_TRUE(CurrentPageReport().failed);
  CloseInput(input);
}

// Whatever the .tif ending claims, content that is not TIFF gives a page count of 0.
TEST_F(LoadingTest, FilesThatAreNotTiffHaveNoPages) {
  const std::string png = dir_ / "picture.tif";
  {
    const Bitmap picture = test::MakeRgbPicture(4, 4, [](unsigned, unsigned) { return 0xFF0000U; });
    // FreeImage writes a real PNG here under the .tif name: a valid picture, but of another type.
    ASSERT_TRUE(FreeImage_Save(FIF_PNG, picture.get(), png.c_str(), 0));
  }
  test::WriteFile(dir_ / "empty.tif", "");
  test::WriteFile(dir_ / "text.tif", "not a picture at all");
  std::filesystem::create_directory(dir_ / "folder.tif");
  // The last name is never created, so a missing file is covered as well.
  for (const std::string name :
       {"picture.tif", "empty.tif", "text.tif", "folder.tif", "none.tif"}) {
    InputHandle input = OpenInput(dir_ / name);
    EXPECT_EQ(input.pageCount, 0) << name;
    // Inputs without pages are closed the same way as the others.
    CloseInput(input);
  }
}

// Loads one file twice, first cut in half and then whole.
TEST_F(LoadingTest, APageCutShortIsReportedDamaged) {
  // The directory comes before the pixels in this file, so the cut removes pixel data and the page
  // can still be found and counted.
  const std::string whole = test::GreyTiffWithDirectoryFirst(64, 64, 90);
  const std::string path = dir_ / "cut.tif";
  test::WriteFile(path, whole.substr(0, whole.size() / 2));
  InputHandle input = OpenInput(path);
  ASSERT_EQ(input.pageCount, 1);
  const Bitmap page = TakePage(input, 0, run_).picture;
  // The report is what counts here; whether a partial picture comes back is left open.
  EXPECT_TRUE(CurrentPageReport().failed);
  EXPECT_FALSE(CurrentPageReport().reason.empty());
  CloseInput(input);

  // The same path now holds the full file. A clean report after it shows that the earlier failure
  // does not stick to the next page.
  test::WriteFile(path, whole);
  input = OpenInput(path);
  EXPECT_TRUE(TakePage(input, 0, run_).picture);
  EXPECT_FALSE(CurrentPageReport().failed) << CurrentPageReport().reason;
  CloseInput(input);
}

// One page is too large for the memory limit, the other too wide for JPEG output.
TEST_F(LoadingTest, PagesBeyondTheLimitsAreRefusedBeforeDecoding) {
  const std::string big =
      Write("big.tif", {test::GreyPage(300, 300, 8, [](unsigned, unsigned) { return 1; })});
  // The limit is lowered in a copy, so run_ can still serve the second half with its own limits.
  RunContext limited = run_;
  // This allows 40000 bytes, while the page has 300 * 300 = 90000 pixels of one byte.
  limited.limits.maxDecodedPageBytes = 100 * 100 * 4;
  InputHandle input = OpenInput(big);
  ASSERT_EQ(input.pageCount, 1);
  EXPECT_FALSE(TakePage(input, 0, limited).picture);
  EXPECT_NE(CurrentPageReport().reason.find("memory"), std::string::npos);
  CloseInput(input);

  // JPEG's largest side is 65500 pixels; the page is refused before anything is allocated.
  const std::string wide =
      Write("wide.tif", {test::GreyPage(65501, 1, 1, [](unsigned, unsigned) { return 0; })});
  // At 65501 pixels the page is one over the limit, yet its single 1-bit row takes about 8 KB, so
  // its memory size is no reason to refuse it.
  input = OpenInput(wide);
  EXPECT_FALSE(TakePage(input, 0, run_).picture);
  EXPECT_TRUE(CurrentPageReport().failed);
  CloseInput(input);
}

// FreeImage's reader asserts on floating-point CMYK; the page is decoded on libtiff instead.
TEST_F(LoadingTest, FloatingPointCmykIsDecodedWithoutFreeImage) {
  FixturePage page = test::CmykPage(2, 2, 0, 0, 0, 0);
  page.bitsPerSample = 32;
  page.sampleFormat = SAMPLEFORMAT_IEEEFP;
  // Four pixels of four samples of four bytes make 64 bytes. The page came from an 8-bit fixture,
  // so its buffer must grow with the new depth; all-zero bytes read as 0.0 in IEEE format.
  page.pixels.assign(2 * 2 * 4 * 4, 0);
  InputHandle input = OpenInput(Write("cmykf.tif", {page}));
  ASSERT_EQ(input.pageCount, 1);
  const Bitmap taken = TakePage(input, 0, run_).picture;
  ASSERT_TRUE(taken);
  // Floating-point ink becomes floating-point RGB, so the scan line below can be read as FIRGBF.
  // All pixels are alike, which makes the bottom-up row order irrelevant.
  ASSERT_EQ(FreeImage_GetImageType(taken.get()), FIT_RGBF);
  // No ink is white.
  EXPECT_EQ(reinterpret_cast<const FIRGBF*>(FreeImage_GetScanLine(taken.get(), 0))->green, 1.0F);
  EXPECT_FALSE(CurrentPageReport().failed);
  CloseInput(input);
}

// An RGB profile goes onto an RGB picture and must stay off a grey one.
TEST_F(LoadingTest, TheSourceProfileIsKeptOnlyWhereItFits) {
  FixturePage rgb = test::RgbPage(2, 2, 8, [](unsigned, unsigned, unsigned) { return 9; });
  rgb.iccProfile = test::SrgbIcc();
  InputHandle input = OpenInput(Write("icc.tif", {rgb}));
  TakenPage taken = TakePage(input, 0, run_);
  // Moving the picture out leaves the layout and colour in place, and both are needed twice below.
  const Bitmap page = std::move(taken.picture);
  ASSERT_TRUE(page);
  ASSERT_EQ(taken.layout.iccProfile, rgb.iccProfile);
  AttachOutputProfile(page.get(), taken.layout, taken.colour, kIccKeep);
  ASSERT_NE(FreeImage_GetICCProfile(page.get()), nullptr);
  EXPECT_EQ(FreeImage_GetICCProfile(page.get())->size, static_cast<long>(rgb.iccProfile.size()));
  // A grey picture cannot carry an RGB profile.
  Bitmap grey(FreeImage_ConvertToGreyscale(page.get()));
  AttachOutputProfile(grey.get(), taken.layout, taken.colour, kIccKeep);
  // FreeImage returns a profile structure even for a bitmap without a profile, so a size of 0 is
  // the sign that none is attached.
  EXPECT_EQ(FreeImage_GetICCProfile(grey.get())->size, 0);
  CloseInput(input);
}

TEST_F(LoadingTest, PagesThatAreNotOldJpegPassTheRepairUnchanged) {
  InputHandle input = OpenInput(
      Write("plain.tif", {test::GreyPage(3, 3, 8, [](unsigned, unsigned) { return 7; })}));
  TakenPage taken = TakePage(input, 0, run_);
  // The address is noted before ownership moves. If the same address comes back, the repair
  // returned the very bitmap it was given and made no copy.
  FIBITMAP* before = taken.picture.get();
  const Bitmap page = FixOldJpegPage(std::move(taken.picture), input, taken.layout, run_.limits);
  EXPECT_EQ(page.get(), before);
  CloseInput(input);
}

}  // namespace
}  // namespace quarlin::engine

namespace quarlin::engine {
namespace {

// The offsets of a little-endian classic TIFF's directories, in chain order.
std::vector<std::uint32_t> DirectoryOffsets(const std::string& bytes) {
  // Casting to unsigned char matters where char is signed: a byte of 0x80 or more would otherwise
  // extend its sign over the higher bits.
  const auto u16 = [&](std::size_t at) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at]) |
                                      static_cast<unsigned char>(bytes[at + 1]) << 8);
  };
  const auto u32 = [&](std::size_t at) { return u16(at) | u16(at + 2) << 16; };
  std::vector<std::uint32_t> offsets;
  // The first offset stands at byte 4 of the header. A directory is a two-byte count, twelve bytes
  // for each entry and the next offset: at 8 with 10 entries, that offset is at 8 + 2 + 120 = 130.
  // Zero ends the chain, and the cap of 100 ends the walk if the chain loops.
  for (std::uint32_t at = u32(4); at != 0 && offsets.size() < 100;
       at = u32(at + 2 + 12 * u16(at))) {
    offsets.push_back(at);
  }
  return offsets;
}

// Three one-row grey pages whose samples tell them apart: page p is all 40 * (p + 1).
std::vector<FixturePage> ThreePages() {
  std::vector<FixturePage> pages;
  for (unsigned p = 0; p < 3; ++p) {
    pages.push_back(test::GreyPage(4, 1, 8, [p](unsigned, unsigned) { return 40 * (p + 1); }));
  }
  return pages;
}

// Runs the same checks on a normal file and on one whose directory chain never reaches zero.
TEST_F(LoadingTest, PagesAreFoundInAnyOrderAndALoopingChainEnds) {
  const std::string plain = Write("three.tif", ThreePages());
  // The same file with the last page pointing back at the first.
  std::string bytes = test::ReadFile(plain);
  const std::vector<std::uint32_t> offsets = DirectoryOffsets(bytes);
  ASSERT_EQ(offsets.size(), 3U);
  const std::uint32_t last = offsets[2];
  // Skips the last directory's count and entries to reach its next-offset field, which holds zero
  // in the plain file.
  const std::size_t next = last + 2 +
                           12 * (static_cast<unsigned char>(bytes[last]) |
                                 static_cast<unsigned char>(bytes[last + 1]) << 8);
  // Written low byte first, as in the little-endian file around it.
  for (int i = 0; i < 4; ++i) bytes[next + i] = static_cast<char>((offsets[0] >> (8 * i)) & 0xFF);
  const std::string looping = dir_ / "loop.tif";
  test::WriteFile(looping, bytes);

  for (const std::string& path : {plain, looping}) {
    SCOPED_TRACE(path);
    InputHandle input = OpenInput(path);
    // The looping file has three pages too: the count has to stop when the chain returns to a
    // directory already seen.
    ASSERT_EQ(input.pageCount, 3);
    // The order has repeats, jumps and steps back, so a page must not depend on the one taken
    // before it.
    for (const int page : {0, 1, 2, 2, 0, 2, 1}) {
      SCOPED_TRACE(page);
      const Bitmap picture = TakePage(input, page, run_).picture;
      ASSERT_TRUE(picture);
      EXPECT_FALSE(CurrentPageReport().failed) << CurrentPageReport().reason;
      EXPECT_EQ(PixelAt(picture.get(), 3, 0).red, 40 * (page + 1));
    }
    // In the looping file the chain does lead on from the last page, but index 3 must not wrap
    // round to the first.
    EXPECT_FALSE(TakePage(input, 3, run_).picture);
    CloseInput(input);
  }
}

// An uncompressed strip must hold its rows: libtiff itself would read on into what follows it
// in the file and hand that over as pixels.
TEST_F(LoadingTest, AStripShorterThanItsRowsFailsThePage) {
  // An RGB row takes 20 * 3 = 60 bytes and a grey row 64. Cut to a third, their strips claim 20
  // and 21 bytes.
  const FixturePage rgb =
      test::RgbPage(20, 3, 8, [](unsigned x, unsigned, unsigned c) { return x + c; });
  const FixturePage grey = test::GreyPage(64, 3, 8, [](unsigned x, unsigned) { return x; });
  for (const FixturePage& page : {rgb, grey}) {
    const std::string path = Write("short.tif", {page});
    std::string bytes = test::ReadFile(path);
    const auto u16 = [&](std::size_t at) {
      return static_cast<unsigned>(static_cast<unsigned char>(bytes[at]) |
                                   static_cast<unsigned char>(bytes[at + 1]) << 8);
    };
    const std::uint32_t directory = DirectoryOffsets(bytes)[0];
    // Guards against a file without the expected tag, where the test would go on with an undamaged
    // page.
    bool patched = false;
    for (unsigned e = 0; e < u16(directory); ++e) {
      // Entries are twelve bytes long: the tag at 0, the type at 2, the number of values at 4, and
      // the value or its offset at 8.
      const std::size_t entry = directory + 2 + 12 * e;
      if (u16(entry) != TIFFTAG_STRIPBYTECOUNTS) continue;
      // One strip a row, the three counts stored apart: each strip keeps a third of its row
      // (all alike, so that libtiff does not take them for a writer's mistake and recount).
      const std::size_t size = u16(entry + 2) == TIFF_SHORT ? 2 : 4;
      // Three counts need at least 6 bytes and do not fit the four-byte value field, so the field
      // holds the offset of the array.
      const std::size_t counts = u16(entry + 8) | u16(entry + 10) << 16;
      for (std::size_t strip = 0; strip < 3; ++strip) {
        const std::size_t at = counts + strip * size;
        // The low 16 bits are enough even for four-byte counts, because these rows are far shorter
        // than 65536 bytes and the upper half is already zero.
        const unsigned count = u16(at) / 3;
        bytes[at] = static_cast<char>(count & 0xFF);
        bytes[at + 1] = static_cast<char>(count >> 8);
      }
      patched = true;
    }
    ASSERT_TRUE(patched);
    test::WriteFile(path, bytes);
    InputHandle input = OpenInput(path);
    ASSERT_EQ(input.pageCount, 1);
    EXPECT_FALSE(TakePage(input, 0, run_).picture);
    EXPECT_TRUE(CurrentPageReport().failed);
    // The reason must name the strip, and with all three short it is the first that gets reported.
    EXPECT_NE(CurrentPageReport().reason.find("strip 0 of the page holds"), std::string::npos)
        << CurrentPageReport().reason;
    CloseInput(input);
    // Whichever way the worker would write the page, nothing is written.
    FileContext file;
    file.inputPath = path;
    // The whole conversion runs on the same file, to show that the refusal also holds behind the
    // worker and leaves no output file.
    EXPECT_FALSE(ConvertFile(run_, file).outcome == Outcome::kConverted);
    EXPECT_FALSE(std::filesystem::exists(dir_ / "short.jpg"));
  }
}

// Counts the entries of /proc/self/fd, so it needs Linux. Reading the folder takes a descriptor
// itself, which is counted too; the number is useful for comparing two calls, not as an absolute
// count.
std::size_t OpenDescriptors() {
  return static_cast<std::size_t>(std::distance(
      std::filesystem::directory_iterator("/proc/self/fd"), std::filesystem::directory_iterator{}));
}

// Checks descriptors and results for a TIFF, a text file, a folder and a pipe, then repeats the
// pipe in a child process with a time limit.
TEST_F(LoadingTest, TheInputIsOpenedOnceAndOnlyAsARegularFile) {
  const std::string tiff = Write("page.tif", ThreePages());
  const std::string text = dir_ / "text.tif";
  test::WriteFile(text, "not a TIFF file at all");
  const std::string fifo = dir_ / "fifo.tif";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);

  // Whatever the outcome, the one descriptor is closed again.
  const std::size_t before = OpenDescriptors();
  for (const std::string& path : {tiff, text, dir_.path().string(), fifo}) {
    SCOPED_TRACE(path);
    InputHandle input = OpenInput(path);
    EXPECT_EQ(input.pageCount, path == tiff ? 3 : 0);
    // A problem text goes with exactly those inputs that have no pages.
    EXPECT_EQ(input.problem.empty(), path == tiff) << input.problem;
    CloseInput(input);
    EXPECT_EQ(OpenDescriptors(), before);
  }

  // A FIFO with no writer would block a plain open for ever: the open in a child process must
  // come back at once.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  // The child answers through its exit code. It leaves with _exit, so neither the test framework's
  // exit handlers nor the destructor that belongs to the parent's temporary folder runs in it.
  if (child == 0) {
    InputHandle input = OpenInput(fifo);
    ::_exit(input.pageCount == 0 && input.problem == "the input is not a regular file" ? 0 : 1);
  }
  // With -1 WIFEXITED is false, so a child that is never reaped counts as one that did not come
  // back.
  int status = -1;
  // WNOHANG makes waitpid return 0 while the child still runs. A hundred rounds of 100 ms give it
  // about ten seconds.
  for (int waited = 0; waited < 100 && ::waitpid(child, &status, WNOHANG) == 0; ++waited) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  // A child that hangs is killed and then waited for, so that neither a process nor a zombie stays
  // behind when the test fails.
  if (!WIFEXITED(status)) {
    ::kill(child, SIGKILL);
    ::waitpid(child, &status, 0);
    FAIL() << "opening a FIFO did not come back";
  }
  // Exit code 0 means that the child saw no pages and the exact message about a regular file.
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
}  // namespace quarlin::engine
