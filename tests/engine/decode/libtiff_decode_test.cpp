// The sample decoder on small TIFF files of any sample layout, written by the fixtures,
// checked by their decoded values.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "engine/decode/libtiff_decode.h"
#include "engine/decode/loading.h"
#include "engine/decode/page_messages.h"
#include "engine/decode/sample_decode.h"
#include "engine/decode/tiff_probe.h"
#include "engine/engine_test_setup.h"
#include "engine/tiff_fixtures.h"
#include "support/test_support.h"

namespace quarlin::engine {
namespace {

using test::FixturePage;
using test::SampleFn;

// The pages these tests start from: 4 by 3 8-bit grey without a resolution, in strips of two
// rows, so there are several strips and the last one is short.
FixturePage SmallPage() {
  // Tests change single fields of this page, so whatever they leave alone keeps these values. With
  // three rows and two rows a strip, the strips hold rows 0 to 1 and row 2.
  FixturePage page;
  page.width = 4;
  page.height = 3;
  page.rowsPerStrip = 2;
  page.dpi = 0.0F;
  return page;
}

// Writes the page with its samples from sample(x, y, s).
bool WritePage(const std::string& path, FixturePage page, const SampleFn& sample) {
  // The page is taken by value: the samples go into this copy, and the caller's description stays
  // reusable for another call.
  test::FillSamples(page, sample);
  return test::WriteTiff(path, {page});
}

// Carries a page from description to bitmap: Decode writes it to a file, opens that, reads the
// layout and runs the sample decoder. A failed decode shows as an empty Bitmap and in the page
// report, which the tests read after the call.
class SampleDecodeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    run_ = test::PrepareJpegRun(dir_.path().string());
    // Handlers and report are set up before any file is opened, so messages from opening and
    // decoding find a report to go to.
    InstallLibraryMessageHandlers();
    BeginPageReport();
  }
  // Writes the page and decodes it with the sample decoder.
  Bitmap Decode(const FixturePage& l, const SampleFn& sample, std::uint64_t limit = 1U << 30) {
    // Tests that decode several pages get a new file for each, numbered by count_.
    const std::string path = dir_ / ("page" + std::to_string(count_++) + ".tif");
    EXPECT_TRUE(WritePage(path, l, sample));
    std::string problem;
    const TiffHandle tiff = OpenTiffInput(path, problem);
    // An ASSERT macro cannot be used in a function that returns a value, so the failure is
    // recorded here and an empty Bitmap returned below. Callers therefore assert the result before
    // they touch it.
    EXPECT_TRUE(tiff) << problem;
    if (!tiff) return {};
    // The layout must be read from the open file first, since both the check and the decoder below
    // work from it. The member is filled again by every call.
    ReadPageLayout(tiff.get(), layout_);
    EXPECT_TRUE(SamplesDecodable(layout_));
    return DecodeSamples(tiff.get(), layout_, limit);
  }
  test::TempDir dir_;
  PageLayout layout_;
  int count_ = 0;
  RunContext run_;
};

// Rows of FreeImage pictures are stored bottom-up.
template <typename T>
const T* Row(FIBITMAP* picture, unsigned y) {
  return reinterpret_cast<const T*>(
      FreeImage_GetScanLine(picture, static_cast<int>(FreeImage_GetHeight(picture) - 1 - y)));
}

// One grey sample and the value it must decode to, with the tags that decide how its bits are
// read.
struct GreyCase {
  const char* name;
  std::uint16_t bits;
  std::uint16_t photometric;
  std::uint16_t format;
  // FIT_BITMAP means the result is read as bytes, FIT_UINT16 as 16-bit words. In the table, depths
  // up to 8 bits give the first and deeper ones the second.
  FREE_IMAGE_TYPE type;
  std::uint64_t raw;  // stored at (x, y) = (1, 2)
  unsigned expected;  // 8- or 16-bit value read there
};

// Values are scaled by the largest sample of their depth and rounded. A 2-bit 2 gives 2 * 255 / 3
// = 170, and a 12-bit 1000 gives 1000 * 65535 / 4095 = 16004. Min-is-white is inverted, so a 3-bit
// 2 counts as 5 and gives 182. Signed samples are shifted up by half their range, which turns a
// 16-bit -1 into 32767.
TEST_F(SampleDecodeTest, GreyPagesOfAnyDepthAreScaledToTheirType) {
  // clang-format off
  const GreyCase cases[] = {
    {"2-bit",                  2, PHOTOMETRIC_MINISBLACK, SAMPLEFORMAT_UINT, FIT_BITMAP, 2,      170},
    {"3-bit min-is-white",     3, PHOTOMETRIC_MINISWHITE, SAMPLEFORMAT_UINT, FIT_BITMAP, 2,      182},
    {"3-bit min-is-white 0",   3, PHOTOMETRIC_MINISWHITE, SAMPLEFORMAT_UINT, FIT_BITMAP, 0,      255},
    {"5-bit",                  5, PHOTOMETRIC_MINISBLACK, SAMPLEFORMAT_UINT, FIT_BITMAP, 31,     255},
    {"signed 8-bit -128",      8, PHOTOMETRIC_MINISBLACK, SAMPLEFORMAT_INT,  FIT_BITMAP, 0x80,   0},
    {"signed 8-bit 127",       8, PHOTOMETRIC_MINISBLACK, SAMPLEFORMAT_INT,  FIT_BITMAP, 0x7F,   255},
    {"12-bit",                12, PHOTOMETRIC_MINISBLACK, SAMPLEFORMAT_UINT, FIT_UINT16, 4095,   65535},
    {"12-bit 1000",           12, PHOTOMETRIC_MINISBLACK, SAMPLEFORMAT_UINT, FIT_UINT16, 1000,   16004},
    {"12-bit min-is-white",   12, PHOTOMETRIC_MINISWHITE, SAMPLEFORMAT_UINT, FIT_UINT16, 1000,   49531},
    {"signed 16-bit -1",      16, PHOTOMETRIC_MINISBLACK, SAMPLEFORMAT_INT,  FIT_UINT16, 0xFFFF, 32767},
    {"signed 16-bit 1",       16, PHOTOMETRIC_MINISBLACK, SAMPLEFORMAT_INT,  FIT_UINT16, 1,      32769},
    {"signed 16-bit -32768",  16, PHOTOMETRIC_MINISBLACK, SAMPLEFORMAT_INT,  FIT_UINT16, 0x8000, 0},
    {"24-bit",                24, PHOTOMETRIC_MINISBLACK, SAMPLEFORMAT_UINT, FIT_UINT16, 0x808080, 32896},
    {"32-bit",                32, PHOTOMETRIC_MINISBLACK, SAMPLEFORMAT_UINT, FIT_UINT16, 0xFFFFFFFF, 65535},
  };
  // clang-format on
  for (const GreyCase& c : cases) {
    SCOPED_TRACE(c.name);
    FixturePage l = SmallPage();
    l.bitsPerSample = c.bits;
    l.photometric = c.photometric;
    l.sampleFormat = c.format;
    // One pixel alone holds the value and the rest are 0, so a wrong row, column or bit offset
    // reads a different number. The pixel lies in the last row, which is the short strip.
    const Bitmap page =
        Decode(l, [&](unsigned x, unsigned y, unsigned) { return x == 1 && y == 2 ? c.raw : 0; });
    ASSERT_TRUE(page);
    ASSERT_EQ(FreeImage_GetImageType(page.get()), c.type);
    // Min-is-white pages must report min-is-black too, because their values have already been
    // inverted; a reader that inverted again would get a negative.
    EXPECT_EQ(FreeImage_GetColorType(page.get()), FIC_MINISBLACK);
    const unsigned got =
        c.type == FIT_BITMAP ? Row<BYTE>(page.get(), 2)[1] : Row<WORD>(page.get(), 2)[1];
    EXPECT_EQ(got, c.expected);
    EXPECT_FALSE(CurrentPageReport().failed) << CurrentPageReport().reason;
  }
}

// Samples are checked against a formula at several places, for both plane layouts, in strips and
// in tiles.
TEST_F(SampleDecodeTest, ColourPagesKeepEverySampleInPlaceContigPlanarAndTiled) {
  struct Case {
    const char* name;
    std::uint16_t bits, planar;
    // Side of a square tile in pixels; 0 leaves the page in strips.
    std::uint32_t tile;
  };
  const Case cases[] = {{"10-bit contig", 10, PLANARCONFIG_CONTIG, 0},
                        {"10-bit planar", 10, PLANARCONFIG_SEPARATE, 0},
                        {"14-bit planar tiled", 14, PLANARCONFIG_SEPARATE, 16},
                        {"4-bit contig tiled", 4, PLANARCONFIG_CONTIG, 16},
                        {"7-bit contig", 7, PLANARCONFIG_CONTIG, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FixturePage l = SmallPage();
    // A contiguous 10-bit row takes 19 * 3 * 10 = 570 bits, or 71.25 bytes, so it ends in padding
    // that the next row must skip. With tiles of 16 the page needs two across and two down, and
    // those at the right and bottom are partly filled.
    l.width = 19;  // not a multiple of a tile, nor of a byte of samples
    l.height = 18;
    l.bitsPerSample = c.bits;
    l.samplesPerPixel = 3;
    l.photometric = PHOTOMETRIC_RGB;
    l.planar = c.planar;
    l.tileSide = c.tile;
    // The largest sample of the depth, for example 1023 for 10 bits; it is the divisor when values
    // are scaled.
    const std::uint64_t top = (std::uint64_t{1} << c.bits) - 1;
    const auto value = [&](unsigned x, unsigned y, unsigned s) -> std::uint64_t {
      // Position and channel enter with different factors, so that neighbours and channels differ.
      // At (3, 5) green is 21 + 15 + 11 = 47, which stays 47 in 10 bits and wraps to 15 in 4 bits.
      return (x * 7 + y * 3 + s * 11) % (top + 1);
    };
    const Bitmap page = Decode(l, value);
    ASSERT_TRUE(page);
    // The picks include both corners of the diagonal; row 17 and column 18 lie beyond the first
    // tile's 16 pixels.
    for (unsigned y : {0U, 5U, 17U}) {
      for (unsigned x : {0U, 3U, 18U}) {
        if (c.bits > 8) {
          ASSERT_EQ(FreeImage_GetImageType(page.get()), FIT_RGB16);
          const FIRGB16& p = Row<FIRGB16>(page.get(), y)[x];
          // The constant 65535.0 makes this a floating-point division that is rounded once. A
          // 10-bit 47 must become 47 * 65535 / 1023 = 3011.
          EXPECT_EQ(p.red, std::lround(value(x, y, 0) * 65535.0 / top)) << x << "," << y;
          EXPECT_EQ(p.green, std::lround(value(x, y, 1) * 65535.0 / top)) << x << "," << y;
          EXPECT_EQ(p.blue, std::lround(value(x, y, 2) * 65535.0 / top)) << x << "," << y;
        } else {
          ASSERT_EQ(FreeImage_GetBPP(page.get()), 24U);
          // Pixels are three bytes apart. The FI_RGBA constants pick the channel, as FreeImage's
          // byte order depends on how it was built.
          const BYTE* p = Row<BYTE>(page.get(), y) + x * 3;
          EXPECT_EQ(p[FI_RGBA_RED], std::lround(value(x, y, 0) * 255.0 / top)) << x << "," << y;
          EXPECT_EQ(p[FI_RGBA_GREEN], std::lround(value(x, y, 1) * 255.0 / top)) << x << "," << y;
          EXPECT_EQ(p[FI_RGBA_BLUE], std::lround(value(x, y, 2) * 255.0 / top)) << x << "," << y;
        }
      }
    }
  }
}

// The two conversion helpers are checked on bit patterns first, then whole pages that hold such
// patterns.
TEST_F(SampleDecodeTest, FloatingPointSamplesOfEveryWidth) {
  // 1.5 and -0.25 in half precision, 24-bit and single precision.
  EXPECT_EQ(HalfToFloat(0x3E00), 1.5F);
  // The sign bit is set and the exponent field is 13; less the bias of 15 this gives -(2^-2).
  EXPECT_EQ(HalfToFloat(0xB400), -0.25F);
  // The smallest subnormal half: the exponent field is zero, so there is no implied leading 1 and
  // the value is 1/1024 of 2^-14.
  EXPECT_EQ(HalfToFloat(0x0001), std::ldexp(1.0F, -24));
  EXPECT_TRUE(std::isinf(HalfToFloat(0x7C00)));
  // One sign bit, seven exponent bits with a bias of 63 and sixteen fraction bits: exponent field
  // 0x3F gives 2^0, and fraction 0x8000 adds one half.
  EXPECT_EQ(Float24ToFloat(0x3F8000), 1.5F);
  EXPECT_EQ(Float24ToFloat(0xBD0000), -0.25F);

  struct Case {
    std::uint16_t bits;
    // The bit pattern of the number, not its value, since the fixture stores samples as integers.
    std::uint64_t raw;
    float expected;
  };
  std::uint32_t single = 0;
  const float quarter = 0.25F;
  // Copying the bytes gets the pattern without reading a float through an integer pointer, which
  // C++ leaves undefined.
  std::memcpy(&single, &quarter, 4);
  std::uint64_t dbl = 0;
  const double three = 3.0;
  std::memcpy(&dbl, &three, 8);
  const Case cases[] = {{16, 0x3E00, 1.5F},
                        {24, 0xBD0000, -0.25F},
                        {32, single, 0.25F},
                        {64, dbl, 3.0F},
                        {16, 0x7E00, 0.0F}};  // a NaN reads as 0
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bits);
    FixturePage l = SmallPage();
    l.bitsPerSample = c.bits;
    l.sampleFormat = SAMPLEFORMAT_IEEEFP;
    l.compression = COMPRESSION_ADOBE_DEFLATE;
    const Bitmap page =
        Decode(l, [&](unsigned x, unsigned y, unsigned) { return x == 2 && y == 1 ? c.raw : 0; });
    ASSERT_TRUE(page);
    ASSERT_EQ(FreeImage_GetImageType(page.get()), FIT_FLOAT);
    // Exact comparison holds because the expected numbers have exact float forms; the 64-bit 3.0
    // loses nothing when narrowed. A NaN that came through would fail here, as it equals nothing.
    EXPECT_EQ(Row<float>(page.get(), 1)[2], c.expected);
    EXPECT_EQ(Row<float>(page.get(), 0)[0], 0.0F);
  }
}

// One premultiplied RGBA page and two palette pages, one too deep for an indexed bitmap and one
// that fits.
TEST_F(SampleDecodeTest, AlphaIsStraightAndPalettesAreExpanded) {
  FixturePage rgba = SmallPage();
  rgba.samplesPerPixel = 4;
  rgba.photometric = PHOTOMETRIC_RGB;
  rgba.extraSample = EXTRASAMPLE_ASSOCALPHA;
  // Premultiplied: colour 200, 100, 50 at alpha 128 is stored as about half of it.
  const Bitmap a = Decode(rgba, [](unsigned, unsigned, unsigned s) -> std::uint64_t {
    const unsigned stored[] = {100, 50, 25, 128};
    return stored[s];
  });
  ASSERT_TRUE(a);
  ASSERT_EQ(FreeImage_GetBPP(a.get()), 32U);
  const BYTE* p = Row<BYTE>(a.get(), 0);
  // Dividing by alpha restores the colour: 100 * 255 / 128 = 199.2 and 50 * 255 / 128 = 99.6. The
  // margin of 1 leaves the rounding open, while alpha itself must come through exactly.
  EXPECT_NEAR(p[FI_RGBA_RED], 199, 1);
  EXPECT_NEAR(p[FI_RGBA_GREEN], 100, 1);
  EXPECT_EQ(p[FI_RGBA_ALPHA], 128);

  // A 16-bit palette becomes RGB; a 2-bit one keeps its palette.
  FixturePage deep = SmallPage();
  deep.bitsPerSample = 16;
  deep.photometric = PHOTOMETRIC_PALETTE;
  // A TIFF colour map holds all reds, then all greens, then all blues. With 65536 entries for
  // each, entry e has its green at 65536 + e and its blue at 131072 + e.
  deep.colourMap.assign(3 * 65536, 0);
  deep.colourMap[1000] = 65535;               // red of entry 1000
  deep.colourMap[65536 * 2 + 1000] = 0x8080;  // blue of entry 1000
  const Bitmap d = Decode(deep, [](unsigned, unsigned, unsigned) { return 1000; });
  ASSERT_TRUE(d);
  // An indexed FreeImage bitmap has at most 256 colours, so indices up to 65535 have to be looked
  // up while decoding. The blue 0x8080 comes down to 128.
  ASSERT_EQ(FreeImage_GetBPP(d.get()), 24U);
  EXPECT_EQ(Row<BYTE>(d.get(), 1)[FI_RGBA_RED], 255);
  EXPECT_EQ(Row<BYTE>(d.get(), 1)[FI_RGBA_GREEN], 0);
  EXPECT_EQ(Row<BYTE>(d.get(), 1)[FI_RGBA_BLUE], 128);

  FixturePage small = SmallPage();
  small.bitsPerSample = 2;
  small.photometric = PHOTOMETRIC_PALETTE;
  // Four reds, four greens, four blues: the last of each group belongs to entry 3, which has full
  // red and blue and no green.
  small.colourMap = {0, 0, 0, 0xFFFF, 0, 0, 0, 0, 0, 0, 0, 0xFFFF};
  const Bitmap s = Decode(small, [](unsigned x, unsigned, unsigned) { return x % 4; });
  ASSERT_TRUE(s);
  ASSERT_EQ(FreeImage_GetBPP(s.get()), 8U);
  // The pixel keeps its index unscaled; stretching 3 to 255 as for grey would point at another
  // palette entry.
  EXPECT_EQ(Row<BYTE>(s.get(), 0)[3], 3);
  EXPECT_EQ(FreeImage_GetPalette(s.get())[3].rgbRed, 255);
  EXPECT_EQ(FreeImage_GetPalette(s.get())[3].rgbBlue, 255);
}

TEST_F(SampleDecodeTest, CmykAndLabBecomeRgb) {
  FixturePage cmyk = SmallPage();
  cmyk.bitsPerSample = 16;
  cmyk.samplesPerPixel = 4;
  cmyk.photometric = PHOTOMETRIC_SEPARATED;
  // 50% cyan, no other ink.
  const Bitmap c = Decode(cmyk, [](unsigned, unsigned, unsigned s) { return s == 0 ? 32768 : 0; });
  ASSERT_TRUE(c);
  ASSERT_EQ(FreeImage_GetImageType(c.get()), FIT_RGB16);
  // Cyan takes away red alone: 65535 - 32768 = 32767. Green must stay at full value.
  EXPECT_NEAR(Row<FIRGB16>(c.get(), 0)[0].red, 32767, 1);
  EXPECT_EQ(Row<FIRGB16>(c.get(), 0)[0].green, 65535);

  // CIE L*a*b* (D50, the white of ICC's L*a*b*): white, mid grey and a saturated red, against
  // the standard sRGB values.
  struct LabCase {
    // L* is stored as 0 to 255 for 0 to 100, so 137 means 53.7; a* and b* are stored as whole
    // numbers.
    std::uint64_t stored[3];
    // Allowed distance in each channel. It is widest for the saturated red, where rounding L*, a*
    // and b* to whole steps moves the colour furthest.
    int red, green, blue, tolerance;
  };
  const LabCase cases[] = {
      {{255, 0, 0}, 255, 255, 255, 1},
      {{137, 0, 0}, 128, 128, 128, 2},  // L* 53.7: sRGB 128
      {{0, 0, 0}, 0, 0, 0, 1},
      {{138, 81, 70}, 255, 0, 0, 6},  // sRGB red is L* 54.3, a* 80.8, b* 69.9
  };
  for (const LabCase& lc : cases) {
    FixturePage l = SmallPage();
    l.samplesPerPixel = 3;
    l.photometric = PHOTOMETRIC_CIELAB;
    const Bitmap page = Decode(l, [&](unsigned, unsigned, unsigned s) { return lc.stored[s]; });
    ASSERT_TRUE(page);
    ASSERT_EQ(FreeImage_GetBPP(page.get()), 24U);
    const BYTE* p = Row<BYTE>(page.get(), 0);
    EXPECT_NEAR(p[FI_RGBA_RED], lc.red, lc.tolerance) << lc.stored[0];
    EXPECT_NEAR(p[FI_RGBA_GREEN], lc.green, lc.tolerance) << lc.stored[0];
    EXPECT_NEAR(p[FI_RGBA_BLUE], lc.blue, lc.tolerance) << lc.stored[0];
  }
}

// Two ways to fail: a page over the memory limit, and a strip that cannot be decompressed.
TEST_F(SampleDecodeTest, DamageAndMemoryLimitsFailThePage) {
  FixturePage l = SmallPage();
  l.width = 64;
  l.height = 64;
  l.bitsPerSample = 12;
  // Twelve-bit grey decodes to 16-bit samples, so the page needs 64 * 64 * 2 = 8192 bytes against
  // a limit of 4096. Writing and opening it must still succeed, as Decode checks both.
  const Bitmap tooLarge = Decode(
      l, [](unsigned, unsigned, unsigned) { return 1; }, 64 * 64);
  EXPECT_FALSE(tooLarge);
  EXPECT_TRUE(CurrentPageReport().failed);

  // A strip whose compressed data is garbage fails the page instead of leaving it half drawn.
  BeginPageReport();
  l.compression = COMPRESSION_LZW;
  const std::string path = dir_ / "damaged.tif";
  ASSERT_TRUE(WritePage(path, l, [](unsigned x, unsigned y, unsigned) { return x * y; }));
  std::uint64_t offset = 0, count = 0;
  {
    // The handle lives in this block alone, so the file is no longer open through it when its
    // bytes are rewritten.
    std::string problem;
    const TiffHandle tiff = OpenTiffInput(path, problem);
    ASSERT_TRUE(tiff);
    // The second strip is the one damaged; the first still decodes, so the failure comes after
    // part of the page has been read.
    offset = TIFFGetStrileOffset(tiff.get(), 1);
    count = TIFFGetStrileByteCount(tiff.get(), 1);
  }
  std::string bytes = test::ReadFile(path);
  ASSERT_GT(count, 2U);
  // Keeps the writes below within the string.
  ASSERT_LE(offset + count, bytes.size());
  // The strip keeps its first byte and its length, so offsets and directory stay valid and nothing
  // but the compressed data is wrong.
  for (std::uint64_t i = 1; i < count; ++i) bytes[offset + i] = static_cast<char>(0xFF);
  test::WriteFile(path, bytes);
  std::string problem;
  const TiffHandle tiff = OpenTiffInput(path, problem);
  ASSERT_TRUE(tiff);
  PageLayout layout;
  ReadPageLayout(tiff.get(), layout);
  // Called directly, since the fixture's Decode would write a new, undamaged file.
  EXPECT_FALSE(DecodeSamples(tiff.get(), layout, 1U << 30));
  EXPECT_TRUE(CurrentPageReport().failed);
}

}  // namespace
}  // namespace quarlin::engine

namespace quarlin::engine {
namespace {

// Pages decoded on libtiff take their resolution from the tags; one no picture can have
// counts as 300 dpi instead of overflowing the dots-per-metre field.
TEST_F(SampleDecodeTest, ResolutionsOutOfRangeCountAs300Dpi) {
  // A resolution and the dots per metre expected for it: 72 / 0.0254 = 2834.6 rounds to 2835, and
  // the fallback of 300 dpi gives 11811.
  struct Case {
    float dpi;
    unsigned dotsPerMetre;
  };
  const Case cases[] = {{72.0F, 2835}, {1.0e12F, 11811}, {-5.0F, 11811}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dpi);
    const std::string path = dir_ / "res.tif";
    FixturePage l = SmallPage();
    // FreeImage has no 3-bit bitmap, which makes this a page for the libtiff path.
    l.bitsPerSample = 3;
    ASSERT_TRUE(WritePage(path, l, [](unsigned, unsigned, unsigned) { return 5; }));
    {
      TIFF* tiff = TIFFOpen(path.c_str(), "r+");
      ASSERT_NE(tiff, nullptr);
      TIFFSetField(tiff, TIFFTAG_XRESOLUTION, c.dpi);
      TIFFSetField(tiff, TIFFTAG_YRESOLUTION, c.dpi);
      TIFFSetField(tiff, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
      // The changed tags reach the file through this call. It comes before the close, and
      // OpenInput then reads the finished file.
      ASSERT_EQ(TIFFRewriteDirectory(tiff), 1);
      TIFFClose(tiff);
    }
    InputHandle input = OpenInput(path);
    const Bitmap page = TakePage(input, 0, run_).picture;
    ASSERT_TRUE(page);
    EXPECT_EQ(FreeImage_GetDotsPerMeterX(page.get()), c.dotsPerMetre);
    EXPECT_EQ(FreeImage_GetDotsPerMeterY(page.get()), c.dotsPerMetre);
    CloseInput(input);
  }
}

}  // namespace
}  // namespace quarlin::engine
