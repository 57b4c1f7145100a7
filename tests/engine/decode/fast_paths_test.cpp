// The engine's own fast versions of FreeImage steps must give the very picture the slow way
// gives: the same pixels, palette, resolution and metadata.

#include <gtest/gtest.h>
#include <tiffio.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "support/test_support.h"

#include "engine/bitmap.h"
#include "engine/decode/bilevel_expand.h"
#include "engine/decode/grey_stretch.h"
#include "engine/decode/loading.h"
#include "engine/decode/page_messages.h"
#include "engine/engine_test_setup.h"
#include "engine/output/writer_grey.h"
#include "engine/run_context.h"

namespace quarlin::engine {
namespace {

// The ASSERT lines come first because the later byte comparisons need equal type, depth and size
// to stay inside both bitmaps. A failed ASSERT leaves only this helper, so the calling test goes
// on with its next case.
void ExpectSamePicture(FIBITMAP* expected, FIBITMAP* actual) {
  ASSERT_NE(expected, nullptr);
  ASSERT_NE(actual, nullptr);
  ASSERT_EQ(FreeImage_GetImageType(actual), FreeImage_GetImageType(expected));
  ASSERT_EQ(FreeImage_GetBPP(actual), FreeImage_GetBPP(expected));
  ASSERT_EQ(FreeImage_GetWidth(actual), FreeImage_GetWidth(expected));
  ASSERT_EQ(FreeImage_GetHeight(actual), FreeImage_GetHeight(expected));
  EXPECT_EQ(FreeImage_GetColorType(actual), FreeImage_GetColorType(expected));
  EXPECT_EQ(FreeImage_GetDotsPerMeterX(actual), FreeImage_GetDotsPerMeterX(expected));
  EXPECT_EQ(FreeImage_GetDotsPerMeterY(actual), FreeImage_GetDotsPerMeterY(expected));
  EXPECT_EQ(FreeImage_GetMetadataCount(FIMD_COMMENTS, actual),
            FreeImage_GetMetadataCount(FIMD_COMMENTS, expected));
  // A picture without a palette reports 0 colours and has no palette pointer, so the guard keeps
  // memcmp away from null.
  const unsigned colours = FreeImage_GetColorsUsed(expected);
  ASSERT_EQ(FreeImage_GetColorsUsed(actual), colours);
  if (colours > 0) {
    EXPECT_EQ(std::memcmp(FreeImage_GetPalette(actual), FreeImage_GetPalette(expected),
                          colours * sizeof(RGBQUAD)),
              0);
  }
  // GetLine counts the bytes that hold pixels, not the padding up to the pitch: an 8-bit row 9
  // wide compares 9 bytes of 12. In a 1-bit row 19 wide it gives 3 bytes, so the 5 spare bits of
  // the last byte are compared as well.
  const unsigned rowBytes = FreeImage_GetLine(expected);
  for (unsigned y = 0; y < FreeImage_GetHeight(expected); ++y) {
    ASSERT_EQ(std::memcmp(FreeImage_GetScanLine(actual, static_cast<int>(y)),
                          FreeImage_GetScanLine(expected, static_cast<int>(y)), rowBytes),
              0)
        << "row " << y;
  }
}

// Gives the bitmap one comment tag, so that a conversion which drops metadata fails the count
// check in ExpectSamePicture.
void Comment(FIBITMAP* dib) {
  FITAG* tag = FreeImage_CreateTag();
  const char text[] = "kept";
  FreeImage_SetTagKey(tag, "Comment");
  // Length, count and type must be set before the value, because FreeImage checks them against
  // each other and copies that many bytes. The size is 5: four letters and the closing zero.
  FreeImage_SetTagLength(tag, sizeof text);
  FreeImage_SetTagCount(tag, sizeof text);
  FreeImage_SetTagType(tag, FIDT_ASCII);
  FreeImage_SetTagValue(tag, text);
  // The bitmap keeps its own copy of the tag, so this one still has to be deleted here.
  FreeImage_SetMetadata(FIMD_COMMENTS, dib, "Comment", tag);
  FreeImage_DeleteTag(tag);
}

TEST(FastPathsTest, BilevelExpansionIsFreeImagesConversionToEightBits) {
  struct PaletteCase {
    const char* name;
    RGBQUAD zero, one;
  };
  const PaletteCase palettes[] = {
      {"min-is-black", {0, 0, 0, 0}, {255, 255, 255, 0}},
      {"min-is-white", {255, 255, 255, 0}, {0, 0, 0, 0}},
      {"two colours", {10, 200, 30, 0}, {90, 0, 250, 0}},
  };
  // A fixed seed gives the same bits on each run, so a failure can be repeated.
  std::mt19937 random(7);
  for (const PaletteCase& p : palettes) {
    // The widths sit on both sides of a byte boundary: 7 leaves a bit unused, 8 fills a byte, 9
    // needs one bit of a second. 2483 is 310 whole bytes and 3 bits, a long row with a partial
    // end.
    for (const unsigned width : {1U, 7U, 8U, 9U, 17U, 64U, 2483U}) {
      SCOPED_TRACE(std::string(p.name) + ", width " + std::to_string(width));
      const Bitmap bilevel(FreeImage_Allocate(static_cast<int>(width), 3, 1));
      ASSERT_TRUE(bilevel);
      FreeImage_GetPalette(bilevel.get())[0] = p.zero;
      FreeImage_GetPalette(bilevel.get())[1] = p.one;
      // The two resolutions differ, so swapping them or copying one into both would show.
      FreeImage_SetDotsPerMeterX(bilevel.get(), 11811);
      FreeImage_SetDotsPerMeterY(bilevel.get(), 5905);
      Comment(bilevel.get());
      for (unsigned y = 0; y < 3; ++y) {
        BYTE* line = FreeImage_GetScanLine(bilevel.get(), static_cast<int>(y));
        // The padding bits of the last byte are set too: they must not show.
        for (unsigned i = 0; i < FreeImage_GetPitch(bilevel.get()); ++i) {
          line[i] = static_cast<BYTE>(random());
        }
      }
      const Bitmap expected(FreeImage_ConvertTo8Bits(bilevel.get()));
      const Bitmap actual = ExpandBilevelTo8Bits(bilevel.get());
      ExpectSamePicture(expected.get(), actual.get());
    }
  }
  // A picture that is not 1-bit is refused with an empty Bitmap rather than converted.
  const Bitmap grey(FreeImage_Allocate(4, 4, 8));
  EXPECT_FALSE(ExpandBilevelTo8Bits(grey.get()));
}

// The acquired pointer looks into the memory stream's own buffer, so the bytes are copied into the
// vector before the stream closes on return. If saving fails, the EXPECT lines record it and the
// test continues.
std::vector<BYTE> JpegBytes(FIBITMAP* picture) {
  const MemoryStream memory(FreeImage_OpenMemory());
  EXPECT_TRUE(FreeImage_SaveToMemory(FIF_JPEG, picture, memory.get(), 95 | JPEG_SUBSAMPLING_444));
  BYTE* data = nullptr;
  DWORD size = 0;
  EXPECT_TRUE(FreeImage_AcquireMemory(memory.get(), &data, &size));
  return {data, data + size};
}

TEST(FastPathsTest, MinIsWhiteGreyReversedForTheJpegWriterGivesTheSameFile) {
  const Bitmap bilevel(FreeImage_Allocate(37, 9, 1));
  ASSERT_TRUE(bilevel);
  FreeImage_GetPalette(bilevel.get())[0] = RGBQUAD{255, 255, 255, 0};
  FreeImage_GetPalette(bilevel.get())[1] = RGBQUAD{0, 0, 0, 0};
  std::mt19937 random(5);
  for (unsigned y = 0; y < 9; ++y) {
    BYTE* line = FreeImage_GetScanLine(bilevel.get(), static_cast<int>(y));
    for (unsigned i = 0; i < FreeImage_GetPitch(bilevel.get()); ++i) {
      line[i] = static_cast<BYTE>(random());
    }
  }
  const Bitmap wide(FreeImage_ConvertTo8Bits(bilevel.get()));
  // Guards the premise: with another colour type the reversal would have nothing to do, and equal
  // files would prove nothing.
  ASSERT_EQ(FreeImage_GetColorType(wide.get()), FIC_MINISWHITE);
  // Must be taken before the reversal, which changes the bitmap in place.
  const std::vector<BYTE> before = JpegBytes(wide.get());
  ReverseMinIsWhiteForJpeg(wide.get());
  EXPECT_EQ(FreeImage_GetColorType(wide.get()), FIC_MINISBLACK);
  // FreeImage's JPEG writer turns min-is-white samples round by itself. Equal files therefore mean
  // that a sample of 0, white under the old palette, now reaches the writer as 255 and is written
  // the same.
  EXPECT_EQ(JpegBytes(wide.get()), before);

  // Any other picture is left alone.
  const Bitmap palette(FreeImage_Allocate(4, 4, 8));
  // One entry that is not grey makes this a palette picture. Its sample 3 is an index, and a
  // reversal would turn it into 252, pointing at a different colour.
  FreeImage_GetPalette(palette.get())[3] = RGBQUAD{1, 2, 3, 0};
  FreeImage_GetScanLine(palette.get(), 0)[0] = 3;
  ReverseMinIsWhiteForJpeg(palette.get());
  EXPECT_EQ(FreeImage_GetScanLine(palette.get(), 0)[0], 3);
  EXPECT_EQ(FreeImage_GetColorType(palette.get()), FIC_PALETTE);
}

// The rows of the case table fill these fields by position, so their order matters. The two flags
// come last with defaults, which lets plain strip layouts leave them out.
struct PlainCase {
  const char* name;
  std::uint16_t photometric, samples, bits, compression;
  std::uint32_t width;
  bool tiled = false;
  bool planar = false;
};

// A two-page file of the case's layout in strips of three rows (tiles of 16 by 16), random
// samples; palette pages get a random 16-bit colour map.
void WritePlainTiff(const std::string& path, const PlainCase& c, bool withXmp) {
  TIFF* tiff = TIFFOpen(path.c_str(), "w");
  ASSERT_NE(tiff, nullptr);
  // One generator runs on through both pages, so their samples differ and a reader that returns
  // the wrong page is caught.
  std::mt19937 random(11);
  // Ten rows in strips of three leave a short last strip of one row. JPEG needs strip heights that
  // fit its blocks, so it gets 32 rows in two strips of 16.
  const std::uint32_t height = c.compression == COMPRESSION_JPEG ? 32 : 10;
  const bool ycbcr = c.photometric == PHOTOMETRIC_YCBCR;
  for (int page = 0; page < 2; ++page) {
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, c.width);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, c.samples);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, c.bits);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, c.photometric);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG,
                 c.planar ? PLANARCONFIG_SEPARATE : PLANARCONFIG_CONTIG);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, c.compression);
    // Lets libtiff convert the colours, so the rows handed over are plain RGB. This field and the
    // predictor belong to the codec, so they can be set only after the compression.
    if (ycbcr) TIFFSetField(tiff, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
    if (c.compression == COMPRESSION_LZW)
      TIFFSetField(tiff, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL);
    if (c.tiled) {
      TIFFSetField(tiff, TIFFTAG_TILEWIDTH, 16U);
      TIFFSetField(tiff, TIFFTAG_TILELENGTH, 16U);
    } else {
      TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, c.compression == COMPRESSION_JPEG ? 16U : 3U);
    }
    TIFFSetField(tiff, TIFFTAG_XRESOLUTION, 200.0F);
    TIFFSetField(tiff, TIFFTAG_YRESOLUTION, 100.0F);
    TIFFSetField(tiff, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    if (c.photometric == PHOTOMETRIC_PALETTE) {
      // The map holds three runs of 2^bits entries, red, green and blue. For 4 bits that is 48
      // entries, with n = 16 and the runs starting at 0, 16 and 32.
      std::vector<std::uint16_t> map(3U << c.bits);
      for (std::uint16_t& v : map) v = static_cast<std::uint16_t>(random());
      const std::size_t n = std::size_t{1} << c.bits;
      TIFFSetField(tiff, TIFFTAG_COLORMAP, map.data(), map.data() + n, map.data() + 2 * n);
    }
    if (withXmp) {
      const char xmp[] = "<x:xmpmeta xmlns:x='adobe:ns:meta/'></x:xmpmeta>";
      // TIFFSetField takes variable arguments and reads the count as 32 bits, hence the cast from
      // size_t.
      TIFFSetField(tiff, TIFFTAG_XMLPACKET, static_cast<std::uint32_t>(sizeof xmp), xmp);
    }
    const unsigned planes = c.planar ? c.samples : 1U;
    if (c.tiled) {
      // The size comes from the fields set above, so it can be asked for only now. An interleaved
      // 8-bit RGB tile takes 16 * 16 * 3 = 768 bytes.
      std::vector<std::uint8_t> tile(static_cast<std::size_t>(TIFFTileSize64(tiff)));
      // Edge tiles are written whole: a picture 37 wide and 10 high takes three tiles, at x = 0,
      // 16 and 32. Their random samples beyond the edge must not reach the decoded picture.
      for (std::uint32_t y = 0; y < height; y += 16) {
        for (std::uint32_t x = 0; x < c.width; x += 16) {
          for (unsigned p = 0; p < planes; ++p) {
            for (std::uint8_t& b : tile) b = static_cast<std::uint8_t>(random());
            ASSERT_GE(TIFFWriteTile(tiff, tile.data(), x, y, 0, static_cast<std::uint16_t>(p)), 0);
          }
        }
      }
    } else {
      std::vector<std::uint8_t> row(static_cast<std::size_t>(TIFFScanlineSize64(tiff)));
      // The plane loop is outside because libtiff encodes a strip row by row. Changing plane after
      // each row would leave a strip half written, and it could not be resumed.
      for (unsigned p = 0; p < planes; ++p) {
        for (std::uint32_t y = 0; y < height; ++y) {
          for (std::uint8_t& b : row) b = static_cast<std::uint8_t>(random());
          ASSERT_EQ(TIFFWriteScanline(tiff, row.data(), y, static_cast<std::uint16_t>(p)), 1);
        }
      }
    }
    // Ends the page and starts an empty directory, which is why the loop sets all the fields
    // again.
    ASSERT_EQ(TIFFWriteDirectory(tiff), 1);
  }
  TIFFClose(tiff);
}

struct MultiCloser {
  void operator()(FIMULTIBITMAP* handle) const noexcept { FreeImage_CloseMultiBitmap(handle, 0); }
};
using MultiBitmap = std::unique_ptr<FIMULTIBITMAP, MultiCloser>;

// FreeImage's reader is the oracle here: these layouts were always read with it, and the
// pictures the pipeline gets must not change. The files are the test's own.
TEST(FastPathsTest, PagesDecodeToFreeImagesOwnPicture) {
  // clang-format off
  const PlainCase cases[] = {
    {"RGB",                PHOTOMETRIC_RGB,        3,  8, COMPRESSION_LZW,       13},
    {"RGB raw",            PHOTOMETRIC_RGB,        3,  8, COMPRESSION_NONE,       4},
    {"RGB wide",           PHOTOMETRIC_RGB,        3,  8, COMPRESSION_NONE,    2483},
    {"RGB tiled",          PHOTOMETRIC_RGB,        3,  8, COMPRESSION_ADOBE_DEFLATE, 37, true},
    {"RGB planar",         PHOTOMETRIC_RGB,        3,  8, COMPRESSION_LZW,       21, false, true},
    {"RGB 16-bit",         PHOTOMETRIC_RGB,        3, 16, COMPRESSION_NONE,      11},
    {"RGB 16-bit planar",  PHOTOMETRIC_RGB,        3, 16, COMPRESSION_PACKBITS,   9, false, true},
    {"JPEG YCbCr",         PHOTOMETRIC_YCBCR,      3,  8, COMPRESSION_JPEG,      48},
    {"JPEG grey",          PHOTOMETRIC_MINISBLACK, 1,  8, COMPRESSION_JPEG,      24},
    {"grey",               PHOTOMETRIC_MINISBLACK, 1,  8, COMPRESSION_ADOBE_DEFLATE, 7},
    {"grey tiled",         PHOTOMETRIC_MINISBLACK, 1,  8, COMPRESSION_LZW,       40, true},
    {"4-bit grey",         PHOTOMETRIC_MINISBLACK, 1,  4, COMPRESSION_NONE,      15},
    {"min-is-white grey",  PHOTOMETRIC_MINISWHITE, 1,  8, COMPRESSION_PACKBITS,   9},
    {"bilevel",            PHOTOMETRIC_MINISBLACK, 1,  1, COMPRESSION_NONE,      19},
    {"bilevel tiled",      PHOTOMETRIC_MINISBLACK, 1,  1, COMPRESSION_NONE,      35, true},
    {"min-is-white G4",    PHOTOMETRIC_MINISWHITE, 1,  1, COMPRESSION_CCITTFAX4, 37},
    {"16-bit grey",        PHOTOMETRIC_MINISBLACK, 1, 16, COMPRESSION_LZW,       11},
    {"16-bit grey tiled",  PHOTOMETRIC_MINISBLACK, 1, 16, COMPRESSION_NONE,      20, true},
    {"palette",            PHOTOMETRIC_PALETTE,    1,  8, COMPRESSION_LZW,       17},
    {"4-bit palette",      PHOTOMETRIC_PALETTE,    1,  4, COMPRESSION_NONE,       5},
    {"1-bit palette",      PHOTOMETRIC_PALETTE,    1,  1, COMPRESSION_PACKBITS,  12},
    {"CMYK",               PHOTOMETRIC_SEPARATED,  4,  8, COMPRESSION_LZW,       14},
  };
  // clang-format on
  InstallLibraryMessageHandlers();  // FreeImage's tag lookups stay off the terminal
  const test::TempDir dir;
  const RunContext run;
  for (const PlainCase& c : cases) {
    for (const bool withXmp : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (withXmp ? " with XMP" : ""));
      const std::string path =
          (dir.path() / (std::string(c.name) + (withXmp ? " xmp" : "") + ".tif")).string();
      WritePlainTiff(path, c, withXmp);
      const MultiBitmap multi(
          FreeImage_OpenMultiBitmap(FIF_TIFF, path.c_str(), FALSE, TRUE, TRUE, 0));
      ASSERT_TRUE(multi);
      InputHandle input = OpenInput(path);
      ASSERT_EQ(input.pageCount, 2);
      for (int page = 0; page < 2; ++page) {
        const Bitmap ours = TakePage(input, page, run).picture;
        ASSERT_TRUE(ours);
        // A page can yield a picture and still be marked as failed, so both are checked.
        EXPECT_FALSE(CurrentPageReport().failed) << CurrentPageReport().reason;
        // The locked page belongs to the multi-page handle and must go back through UnlockPage, so
        // it stays a raw pointer instead of a Bitmap.
        FIBITMAP* locked = FreeImage_LockPage(multi.get(), page);
        ASSERT_NE(locked, nullptr);
        ExpectSamePicture(locked, ours.get());
        FITAG* theirs = nullptr;
        FITAG* mine = nullptr;
        FreeImage_GetMetadata(FIMD_XMP, locked, "XMLPacket", &theirs);
        FreeImage_GetMetadata(FIMD_XMP, ours.get(), "XMLPacket", &mine);
        // ExpectSamePicture counts only comment tags, so the XMP packet is checked here: present
        // exactly when it was written, then equal byte for byte.
        ASSERT_EQ(mine != nullptr, withXmp);
        ASSERT_EQ(theirs != nullptr, withXmp);
        if (withXmp) {
          ASSERT_EQ(FreeImage_GetTagLength(mine), FreeImage_GetTagLength(theirs));
          EXPECT_EQ(std::memcmp(FreeImage_GetTagValue(mine), FreeImage_GetTagValue(theirs),
                                FreeImage_GetTagLength(mine)),
                    0);
        }
        // Comes after the tag comparison, because the tag found in the locked page lives only as
        // long as that page.
        FreeImage_UnlockPage(multi.get(), locked, FALSE);
      }
      CloseInput(input);
    }
  }
}

// The stretch as it was first written, one sample at a time in floating point.
template <typename T>
Bitmap ReferenceStretch(FIBITMAP* dib) {
  const unsigned width = FreeImage_GetWidth(dib), height = FreeImage_GetHeight(dib);
  double low = 0.0, high = 0.0;
  for (unsigned y = 0; y < height; ++y) {
    const T* line = reinterpret_cast<const T*>(FreeImage_GetScanLine(dib, static_cast<int>(y)));
    for (unsigned x = 0; x < width; ++x) {
      const auto v = static_cast<double>(line[x]);
      // The first sample sets both ends. Otherwise the starting 0 would stay as the low of
      // 1000..1003, or as the high of -700..-12.
      if ((x == 0 && y == 0) || v < low) low = v;
      if ((x == 0 && y == 0) || v > high) high = v;
    }
  }
  Bitmap grey(FreeImage_Allocate(static_cast<int>(width), static_cast<int>(height), 8));
  // Needs at least two different sample values; each range given to CheckStretch has them.
  const double scale = 255.0 / (high - low);
  for (unsigned y = 0; y < height; ++y) {
    const T* line = reinterpret_cast<const T*>(FreeImage_GetScanLine(dib, static_cast<int>(y)));
    BYTE* out = FreeImage_GetScanLine(grey.get(), static_cast<int>(y));
    for (unsigned x = 0; x < width; ++x) {
      // For 1000..1003 the scale is 85, so the four values become 0, 85, 170 and 255. For 0..65535
      // it is 1/257: 128 gives about 0.498 and becomes 0, 129 gives about 0.502 and becomes 1.
      out[x] = static_cast<BYTE>(std::lround((static_cast<double>(line[x]) - low) * scale));
    }
  }
  FreeImage_SetDotsPerMeterX(grey.get(), FreeImage_GetDotsPerMeterX(dib));
  FreeImage_SetDotsPerMeterY(grey.get(), FreeImage_GetDotsPerMeterY(dib));
  return grey;
}

template <typename T>
void CheckStretch(FREE_IMAGE_TYPE type, int low, int high) {
  SCOPED_TRACE(std::to_string(low) + ".." + std::to_string(high));
  const Bitmap deep(FreeImage_AllocateT(type, 301, 5, 16));
  ASSERT_TRUE(deep);
  FreeImage_SetDotsPerMeterX(deep.get(), 11811);
  std::mt19937 random(3);
  std::uniform_int_distribution<int> value(low, high);
  for (unsigned y = 0; y < 5; ++y) {
    T* line = reinterpret_cast<T*>(FreeImage_GetScanLine(deep.get(), static_cast<int>(y)));
    for (unsigned x = 0; x < 301; ++x) line[x] = static_cast<T>(value(random));
  }
  // Random draws may miss the ends of the range, so they are planted. They sit in the very first
  // and very last sample, so a search that skips either corner finds the wrong range.
  reinterpret_cast<T*>(FreeImage_GetScanLine(deep.get(), 0))[0] = static_cast<T>(low);
  reinterpret_cast<T*>(FreeImage_GetScanLine(deep.get(), 4))[300] = static_cast<T>(high);
  const Bitmap expected = ReferenceStretch<T>(deep.get());
  const Bitmap actual = StretchGrey(deep.get());
  ExpectSamePicture(expected.get(), actual.get());
}

TEST(FastPathsTest, SixteenBitStretchRoundsEveryValueAsTheSampleBySampleStretch) {
  CheckStretch<std::uint16_t>(FIT_UINT16, 0, 65535);
  // Only four values spread over the whole grey scale, the opposite of the full range above, where
  // about 257 values share each grey.
  CheckStretch<std::uint16_t>(FIT_UINT16, 1000, 1003);
  CheckStretch<std::uint16_t>(FIT_UINT16, 40000, 52345);
  CheckStretch<std::int16_t>(FIT_INT16, -32768, 32767);
  // All samples are negative, so reading them as unsigned or starting the search for the high at 0
  // would show.
  CheckStretch<std::int16_t>(FIT_INT16, -700, -12);
}

}  // namespace
}  // namespace quarlin::engine
