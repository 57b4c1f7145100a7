// Colour management from the TIFF page to the JPEG: CMYK pages through their own profile,
// L*a*b* pages, the ICC Handling setting and damaged profiles, judged by the written pixels.

#include <gtest/gtest.h>
#include <lcms2.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <optional>

#include "engine/decode/colour_transform.h"
#include "engine/decode/loading.h"
#include "engine/decode/page_colour.h"
#include "engine/decode/page_messages.h"
#include "engine/engine_test_setup.h"
#include "engine/icc_fixtures.h"
#include "engine/output/page_save.h"
#include "engine/page_budget.h"
#include "engine/page_context.h"
#include "engine/tiff_fixtures.h"
#include "engine/transform/bit_depth.h"
#include "engine/worker.h"
#include "support/test_support.h"

namespace quarlin::engine {
namespace {

namespace fs = std::filesystem;
using test::FixturePage;

// Writes small TIFF pages with known colours, runs them through the page decoder or the whole
// conversion, and measures how close the resulting pixels come to the colours that went in. The
// fixture keeps one colour chart, an RGB picture that serves both as source for the CMYK, L*a*b*
// and Adobe RGB samples and as the expected result. Tests that judge the JPEG go through Convert,
// which copies the global settings into the run first. Tests that need 16-bit pixels or the page
// report call TakePage directly and work with the run's own settings. Closeness is given in dB,
// while profiles and repeated conversions are compared byte for byte.
constexpr unsigned kWidth = 96;
constexpr unsigned kHeight = 64;

// The pixel buffer has to match the size set here: 96 x 64 pixels of `samples` values with `bits`
// bits each. Tests with larger or smaller pages overwrite width and height afterwards and must
// bring a buffer of that other size.
FixturePage PageOf(std::uint16_t photometric, std::uint16_t samples, std::uint16_t bits,
                   std::vector<std::uint8_t> pixels) {
  FixturePage page;
  page.width = kWidth;
  page.height = kHeight;
  page.photometric = photometric;
  page.samplesPerPixel = samples;
  page.bitsPerSample = bits;
  page.pixels = std::move(pixels);
  return page;
}

// A smooth L*a*b* gradient in 16-bit samples: L* across, a* down, b* against L*. CIELab keeps
// a* and b* signed, ICC L*a*b* offset by 128; both in 1/256 steps. `srgb` holds the colours the
// samples stand for (0..1, red first), worked out by lcms2 in floating point.
struct LabGradient {
  // The three vectors run in the same order, pixel by pixel from the top row, three values to a
  // pixel: `samples` as raw bytes for the TIFF, `lab` as L*, a*, b* in their natural units.
  std::vector<std::uint8_t> samples;
  std::vector<double> lab;
  std::vector<double> srgb;
};

// Samples are rounded first and the exact colours are derived from the rounded values. For
// example, a* = -30 becomes -7680 in 1/256 steps, which is stored as 57856 in the signed CIELab
// form and as 25088 in the ICC form, where 32768 is added. L* uses the full unsigned range in both
// forms, so 100 would be 65535.
LabGradient SmoothLab16(bool icc) {
  LabGradient g;
  for (unsigned y = 0; y < kHeight; ++y) {
    for (unsigned x = 0; x < kWidth; ++x) {
      const double across = x / (kWidth - 1.0), down = y / (kHeight - 1.0);
      const auto lightness =
          static_cast<std::uint16_t>(std::lround((10.0 + 80.0 * across) * 655.35));
      const long a = std::lround((-30.0 + 60.0 * down) * 256.0);
      const long b = std::lround((25.0 - 50.0 * across) * 256.0);
      const std::uint16_t raw[3] = {lightness, static_cast<std::uint16_t>(icc ? a + 32768 : a),
                                    static_cast<std::uint16_t>(icc ? b + 32768 : b)};
      for (const std::uint16_t v : raw) {
        std::uint8_t bytes[2];
        std::memcpy(bytes, &v, 2);  // native order, as libtiff writes it
        g.samples.insert(g.samples.end(), bytes, bytes + 2);
      }
      // Divides the rounded integers back instead of storing the ideal gradient, so that the
      // rounding of the samples is not counted as an error of the decoder.
      g.lab.insert(g.lab.end(), {lightness / 655.35, a / 256.0, b / 256.0});
    }
  }
  cmsHPROFILE lab = cmsCreateLab4Profile(nullptr);
  cmsHPROFILE srgb = cmsCreate_sRGBProfile();
  // Doubles in and out, with cmsFLAGS_NOOPTIMIZE so that lcms2 does not replace the calculation by
  // a precomputed approximation. The result is the yardstick for the 8-bit and 16-bit paths and
  // must be more exact than either.
  cmsHTRANSFORM exact =
      cmsCreateTransform(lab, TYPE_Lab_DBL, srgb, TYPE_RGB_DBL, INTENT_RELATIVE_COLORIMETRIC,
                         cmsFLAGS_BLACKPOINTCOMPENSATION | cmsFLAGS_NOOPTIMIZE);
  g.srgb.resize(g.lab.size());
  cmsDoTransform(exact, g.lab.data(), g.srgb.data(), kWidth * kHeight);
  // Floating-point output can leave 0..1 for colours outside sRGB. A stored pixel cannot, so
  // without the clamp such colours would count as errors no picture could avoid.
  for (double& v : g.srgb) v = std::clamp(v, 0.0, 1.0);
  cmsDeleteTransform(exact);
  cmsCloseProfile(srgb);
  cmsCloseProfile(lab);
  return g;
}

// PSNR in dB of a 24-bit picture against exact colours 0..1, red first, top row first.
double PsnrAgainstExact(FIBITMAP* picture, const std::vector<double>& exact) {
  // A missing picture or one of another depth scores 0 dB, so it fails a minimum such as 40 dB
  // instead of being read wrongly. The size is not checked: the picture has to be kWidth by
  // kHeight.
  if (picture == nullptr || FreeImage_GetBPP(picture) != 24) return 0.0;
  double squares = 0.0;
  for (unsigned y = 0; y < kHeight; ++y) {
    const BYTE* line = FreeImage_GetScanLine(picture, static_cast<int>(kHeight - 1 - y));
    for (unsigned x = 0; x < kWidth; ++x) {
      const double* want = &exact[(std::size_t{y} * kWidth + x) * 3];
      const BYTE* got = line + std::size_t{x} * 3;
      // The exact colours are scaled to 0..255 but not rounded, so even a perfectly rounded 8-bit
      // picture keeps an error of up to half a step. With such errors spread evenly, the mean
      // square is 1/12 and the result about 58.9 dB, the practical ceiling here.
      const double d[3] = {got[FI_RGBA_RED] - want[0] * 255.0, got[FI_RGBA_GREEN] - want[1] * 255.0,
                           got[FI_RGBA_BLUE] - want[2] * 255.0};
      for (const double e : d) squares += e * e;
    }
  }
  return 10.0 * std::log10(255.0 * 255.0 / (squares / (3.0 * kWidth * kHeight)));
}

// The settings exist twice: tests change settings::g_settings, and Convert copies it into
// run_.settings just before each conversion. A test that calls TakePage without Convert does not
// see later changes to the global and has to set run_.settings itself.
class ColourTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directory(dir_.path() / "out");
    run_ = test::PrepareJpegRun((dir_.path() / "out").string());
    // Quality 100 keeps the JPEG's own loss small, so the dB limits in the tests measure the
    // colour conversion rather than the compression.
    settings::g_settings.jpgQuality = 100;
    chart_ = test::ColourChart(kWidth, kHeight);
  }
  // Converts one page and loads the JPEG it became.
  Bitmap Convert(const FixturePage& page, const std::string& name = "page.tif") {
    const std::string path = dir_ / name;
    // EXPECT and not ASSERT, because gtest's ASSERT macros return without a value and cannot be
    // used in a function that returns a Bitmap. After a failure the function goes on, and callers
    // have to test the returned picture before using it.
    EXPECT_TRUE(test::WriteTiff(path, {page}));
    // The run takes the settings as the test has left them.
    run_.settings = settings::g_settings;
    FileContext file;
    file.inputPath = path;
    const FileOutcome outcome = ConvertFile(run_, file);
    EXPECT_EQ(outcome.outcome, Outcome::kConverted) << name;
    if (outcome.pages.empty()) return {};
    // The last page reported is the one loaded; the fixtures written here hold a single page.
    return test::LoadPicture(outcome.pages.back().output);
  }
  // Returns a copy, because the profile data belongs to the picture and goes away with it. No
  // profile gives an empty vector, which the tests read as "none embedded".
  static std::vector<std::uint8_t> ProfileOf(FIBITMAP* picture) {
    const FIICCPROFILE* icc = FreeImage_GetICCProfile(picture);
    if (icc == nullptr || icc->size <= 0) return {};
    const auto* bytes = static_cast<const std::uint8_t*>(icc->data);
    return {bytes, bytes + icc->size};
  }
  test::TempDir dir_;
  RunContext run_;
  std::vector<std::uint8_t> chart_;
};

TEST_F(ColourTest, CmykWithItsProfileComesBackCloseToTheOriginal) {
  const std::vector<std::uint8_t> press = test::CmykPrinterIcc();
  FixturePage page = PageOf(PHOTOMETRIC_SEPARATED, 4, 8, test::SeparateToCmyk(chart_, press, 8));
  // Without the profile only the plain formula is left: far off, which makes the fixture a
  // fair test of the profile.
  const Bitmap formula = Convert(page, "formula.tif");
  ASSERT_TRUE(formula);
  EXPECT_LT(test::Psnr(formula.get(), chart_), 20.0);
  EXPECT_TRUE(ProfileOf(formula.get()).empty());

  // The profile is the only thing that changes between the two conversions, so the gain from below
  // 20 dB to at least 25 dB can only come from it.
  page.iccProfile = press;
  const Bitmap managed = Convert(page, "managed.tif");
  ASSERT_TRUE(managed);
  EXPECT_GE(test::Psnr(managed.get(), chart_), 25.0);
  // The pixels are sRGB now, and the JPEG says so.
  EXPECT_EQ(ProfileOf(managed.get()), SrgbProfile());
  EXPECT_TRUE(ProfileProblem(SrgbProfile(), ProfileSpace::kRgb).empty());
  // A fixed creation date, not the time of the run, so the same page always gives the same file.
  for (const auto* profile : {&SrgbProfile(), &SrgbGreyProfile()}) {
    // The creation date takes 12 bytes from offset 24 of the ICC header, as big-endian 16-bit
    // numbers beginning with year, month and day. The size is checked up to the end of that field
    // before iterators into it are formed.
    ASSERT_GE(profile->size(), 36U);
    EXPECT_EQ(std::vector<std::uint8_t>(profile->begin() + 24, profile->begin() + 30),
              (std::vector<std::uint8_t>{0x07, 0xE8, 0, 1, 0, 1}));
  }
}

TEST_F(ColourTest, SixteenBitCmykIsTransformedAtSixteenBits) {
  const FixturePage page = [&] {
    FixturePage p = PageOf(PHOTOMETRIC_SEPARATED, 4, 16,
                           test::SeparateToCmyk(chart_, test::CmykPrinterIcc(), 16));
    p.iccProfile = test::CmykPrinterIcc();
    return p;
  }();
  const std::string path = dir_ / "deep.tif";
  ASSERT_TRUE(test::WriteTiff(path, {page}));
  InputHandle input = OpenInput(path);
  // The page is taken straight from the decoder, since a JPEG holds 8 bits per sample and would
  // hide the depth at which the transform ran.
  const TakenPage page16 = TakePage(input, 0, run_);
  const Bitmap& taken = page16.picture;
  ASSERT_TRUE(taken);
  ASSERT_EQ(FreeImage_GetImageType(taken.get()), FIT_RGB16);
  EXPECT_EQ(page16.colour, PageColour::kSrgb);
  // Values between the 8-bit steps show the transform ran on 16-bit samples.
  unsigned between = 0;
  for (unsigned y = 0; y < kHeight; ++y) {
    const auto* line = reinterpret_cast<const FIRGB16*>(FreeImage_GetScanLine(taken.get(), y));
    // An 8-bit value v widened to 16 bits is v * 257, for example 128 becomes 32896. Multiples of
    // 257 are therefore exactly the 8-bit steps, and a picture transformed at 8 bits and widened
    // afterwards would count 0 here.
    for (unsigned x = 0; x < kWidth; ++x) between += line[x].green % 257 != 0 ? 1 : 0;
  }
  EXPECT_GT(between, kWidth * kHeight / 2);
  Bitmap eight(FreeImage_ConvertTo24Bits(taken.get()));
  EXPECT_GE(test::Psnr(eight.get(), chart_), 25.0);
  CloseInput(input);
}

TEST_F(ColourTest, LabPagesGoThroughLcms2ToSrgb) {
  for (const bool icc : {false, true}) {
    SCOPED_TRACE(icc ? "ICC L*a*b*" : "CIE L*a*b*");
    const FixturePage page =
        PageOf(icc ? PHOTOMETRIC_ICCLAB : PHOTOMETRIC_CIELAB, 3, 8, test::RgbToLab8(chart_, icc));
    const Bitmap written = Convert(page, icc ? "icclab.tif" : "cielab.tif");
    ASSERT_TRUE(written);
    EXPECT_GE(test::Psnr(written.get(), chart_), 35.0);
    // The TIFF carries no profile of its own, so the one in the JPEG has to come from the
    // conversion to sRGB.
    EXPECT_EQ(ProfileOf(written.get()), SrgbProfile());
  }
}

// What the decoder made of 16-bit L*a*b* before it transformed at 16 bits: the same samples
// through lcms2 straight to 8 bits.
Bitmap LabThroughEightBitTransform(const LabGradient& gradient) {
  std::string why;
  const ColourTransform eightBit = LabToSrgb(0.0, 0.0, TransformOutput::kRgb8, why);
  Bitmap picture(FreeImage_Allocate(kWidth, kHeight, 24));
  // An empty picture stands for failure; the caller asserts on it.
  if (!eightBit || !picture) return {};
  std::vector<std::uint16_t> encoded(kWidth * 3);
  std::vector<std::uint8_t> rgb(kWidth * 3);
  for (unsigned y = 0; y < kHeight; ++y) {
    for (unsigned x = 0; x < kWidth; ++x) {
      const double* lab = &gradient.lab[(std::size_t{y} * kWidth + x) * 3];
      EncodeLab16(lab[0], lab[1], lab[2], &encoded[std::size_t{x} * 3]);
    }
    // The count is in pixels, not in samples or bytes: one row of 96 pixels reads 288 encoded
    // values and writes 288 bytes.
    eightBit.Apply(encoded.data(), rgb.data(), kWidth);
    BYTE* line = FreeImage_GetScanLine(picture.get(), static_cast<int>(kHeight - 1 - y));
    for (unsigned x = 0; x < kWidth; ++x) {
      // The transform gives red first, whereas FreeImage's channel order depends on the platform,
      // hence the FI_RGBA offsets.
      line[3 * x + FI_RGBA_RED] = rgb[3 * x];
      line[3 * x + FI_RGBA_GREEN] = rgb[3 * x + 1];
      line[3 * x + FI_RGBA_BLUE] = rgb[3 * x + 2];
    }
  }
  return picture;
}

TEST_F(ColourTest, SixteenBitLabIsTransformedAtSixteenBitsAndComesOutCloser) {
  for (const bool icc : {false, true}) {
    SCOPED_TRACE(icc ? "ICC L*a*b*" : "CIE L*a*b*");
    const LabGradient gradient = SmoothLab16(icc);
    const FixturePage page =
        PageOf(icc ? PHOTOMETRIC_ICCLAB : PHOTOMETRIC_CIELAB, 3, 16, gradient.samples);
    const std::string path = dir_ / "deep.tif";
    ASSERT_TRUE(test::WriteTiff(path, {page}));
    InputHandle input = OpenInput(path);
    TakenPage taken = TakePage(input, 0, run_);
    CloseInput(input);
    ASSERT_TRUE(taken.picture);
    ASSERT_EQ(FreeImage_GetImageType(taken.picture.get()), FIT_RGB16);
    EXPECT_EQ(taken.colour, PageColour::kSrgb);
    // Values between the 8-bit steps show the transform ran on 16-bit samples.
    unsigned between = 0;
    for (unsigned y = 0; y < kHeight; ++y) {
      const auto* line =
          reinterpret_cast<const FIRGB16*>(FreeImage_GetScanLine(taken.picture.get(), y));
      for (unsigned x = 0; x < kWidth; ++x) between += line[x].green % 257 != 0 ? 1 : 0;
    }
    EXPECT_GT(between, kWidth * kHeight / 2);

    // Against the exact colours: after the depth step, and in the written JPEG, at least as
    // close as the transform straight to 8 bits came.
    const Bitmap before = LabThroughEightBitTransform(gradient);
    ASSERT_TRUE(before);
    // Moves the 16-bit picture out of `taken`, so every check on taken.picture has to come before
    // this line.
    const Bitmap reduced = ConvertToRgb24(std::move(taken.picture));
    const double reducedDb = PsnrAgainstExact(reduced.get(), gradient.srgb);
    const double beforeDb = PsnrAgainstExact(before.get(), gradient.srgb);
    // A margin of 2 dB means that the mean square error falls by a factor of about 1.6, which is
    // more than a tie decided by rounding.
    EXPECT_GE(reducedDb, beforeDb + 2.0);

    std::string bytes, problem;
    // The comparison picture goes through the same encoder with the run's save flags, so both
    // sides of the JPEG check carry compression loss. That loss blurs the difference, which is why
    // the written page only has to be as good, without the 2 dB margin.
    ASSERT_TRUE(EncodePage(before.get(), FIF_JPEG, run_.output.saveFlags, bytes, problem))
        << problem;
    test::WriteFile(dir_ / "before.jpg", bytes);
    const Bitmap beforeJpeg = test::LoadPicture(dir_ / "before.jpg");
    const Bitmap written = Convert(page, icc ? "icclab16.tif" : "cielab16.tif");
    ASSERT_TRUE(written);
    const double writtenDb = PsnrAgainstExact(written.get(), gradient.srgb);
    EXPECT_GE(writtenDb, PsnrAgainstExact(beforeJpeg.get(), gradient.srgb));
    EXPECT_GE(writtenDb, 40.0);
  }
}

TEST_F(ColourTest, AdobeRgbPageConvertedToSrgbOnRequest) {
  const std::vector<std::uint8_t> adobe = test::IccFile(test::kAdobeRgbIcc);
  ASSERT_FALSE(adobe.empty()) << "colord-data is not installed";
  FixturePage page = PageOf(PHOTOMETRIC_RGB, 3, 8, test::RgbInto(chart_, adobe));
  page.iccProfile = adobe;

  // Kept by default: the pixels as stored and their own profile, byte for byte.
  const Bitmap kept = Convert(page, "keep.tif");
  ASSERT_TRUE(kept);
  EXPECT_EQ(ProfileOf(kept.get()), adobe);
  // The stored numbers are meant for Adobe RGB. Read as if they were sRGB they must miss the
  // chart, otherwise the conversion below would have nothing to prove.
  EXPECT_LT(test::Psnr(kept.get(), chart_), 30.0);

  settings::g_settings.iccHandling = kIccSrgb;
  const Bitmap converted = Convert(page, "srgb.tif");
  ASSERT_TRUE(converted);
  EXPECT_GE(test::Psnr(converted.get(), chart_), 40.0);
  EXPECT_EQ(ProfileOf(converted.get()), SrgbProfile());
}

TEST_F(ColourTest, IccHandlingDecidesTheProfileOfEveryKindOfPage) {
  const std::vector<std::uint8_t> adobe = test::IccFile(test::kAdobeRgbIcc);
  const std::vector<std::uint8_t> grey = test::GreyGamma22Icc();
  FixturePage rgb = PageOf(PHOTOMETRIC_RGB, 3, 8, chart_);
  rgb.iccProfile = adobe;
  FixturePage plain = PageOf(PHOTOMETRIC_RGB, 3, 8, chart_);
  FixturePage cmyk =
      PageOf(PHOTOMETRIC_SEPARATED, 4, 8, test::SeparateToCmyk(chart_, test::CmykPrinterIcc(), 8));
  cmyk.iccProfile = test::CmykPrinterIcc();
  // The value equals the column, so the 96 columns hold the greys 0 to 95. The check at the end of
  // this test uses this to look up a value by its x position.
  FixturePage greyPage = test::GreyPage(kWidth, kHeight, 8, [](unsigned x, unsigned) { return x; });
  greyPage.iccProfile = grey;

  // kOwn means the page's own profile byte for byte. CMYK never expects it, even with kIccKeep:
  // its profile describes inks, and the JPEG holds converted pixels. A page without a profile
  // expects none under kIccSrgb either.
  enum class Want { kNone, kOwn, kSrgb, kSrgbGrey };
  struct Case {
    const char* name;
    const FixturePage* page;
    int handling;
    Want want;
  };
  // clang-format off
  const Case cases[] = {
    {"rgb-keep",   &rgb,      kIccKeep,  Want::kOwn},
    {"rgb-srgb",   &rgb,      kIccSrgb,  Want::kSrgb},
    {"rgb-strip",  &rgb,      kIccStrip, Want::kNone},
    {"plain-keep", &plain,    kIccKeep,  Want::kNone},
    {"plain-srgb", &plain,    kIccSrgb,  Want::kNone},
    {"cmyk-keep",  &cmyk,     kIccKeep,  Want::kSrgb},
    {"cmyk-srgb",  &cmyk,     kIccSrgb,  Want::kSrgb},
    {"cmyk-strip", &cmyk,     kIccStrip, Want::kNone},
    {"grey-keep",  &greyPage, kIccKeep,  Want::kOwn},
    {"grey-srgb",  &greyPage, kIccSrgb,  Want::kSrgbGrey},
    {"grey-strip", &greyPage, kIccStrip, Want::kNone},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    settings::g_settings.iccHandling = c.handling;
    const Bitmap written = Convert(*c.page, std::string(c.name) + ".tif");
    ASSERT_TRUE(written);
    const std::vector<std::uint8_t> profile = ProfileOf(written.get());
    switch (c.want) {
      case Want::kNone: EXPECT_TRUE(profile.empty()); break;
      case Want::kOwn: EXPECT_EQ(profile, c.page->iccProfile); break;
      case Want::kSrgb: EXPECT_EQ(profile, SrgbProfile()); break;
      case Want::kSrgbGrey: EXPECT_EQ(profile, SrgbGreyProfile()); break;
    }
  }
  // The grey page re-expressed with sRGB's curve, still grey: each value v of gamma 2.2 becomes
  // the sRGB encoding of (v / 255)^2.2.
  settings::g_settings.iccHandling = kIccSrgb;
  const Bitmap converted = Convert(greyPage, "grey-again.tif");
  ASSERT_TRUE(converted);
  EXPECT_EQ(FreeImage_GetBPP(converted.get()), 8U);
  for (const unsigned v : {0U, 5U, 40U, 95U}) {
    const double linear = std::pow(v / 255.0, 2.2);
    const double srgb =
        linear <= 0.0031308 ? 12.92 * linear : 1.055 * std::pow(linear, 1.0 / 2.4) - 0.055;
    // Worked through, 5 becomes about 0.6 on the straight part of the curve, 40 about 35.2 and 95
    // about 94.8. With a tolerance of 1.5, it is 5 and 40 that tell a converted page from an
    // untouched one.
    EXPECT_NEAR(test::PixelAt(converted.get(), v, 0).red, srgb * 255.0, 1.5) << v;
  }
}

// Profiles from files are not trusted: every damaged one leaves the page converting, without
// that profile, and the page report says why.
TEST_F(ColourTest, LabSamplesLookedUpByValueGiveThePixelsEncodedOneByOne) {
  // A page with more pixels than a sample has values encodes its samples through tables; the
  // same rows on a page too small for that are encoded pixel by pixel, as the reference.
  for (const std::uint16_t bits : {8, 16}) {
    for (const std::uint16_t photometric : {PHOTOMETRIC_CIELAB, PHOTOMETRIC_ICCLAB}) {
      SCOPED_TRACE(::testing::Message() << bits << "-bit, photometric " << photometric);
      const unsigned width = bits == 8 ? 16 : 256;
      // The small page has exactly as many pixels as a sample has values, and the large one 8 rows
      // more. At 8 bits that is 16 x 16 = 256 pixels against 16 x 24 = 384, at 16 bits 256 x 256 =
      // 65536 against 256 x 264 = 67584.
      const unsigned smallRows = (1U << bits) / width, largeRows = smallRows + 8;
      // Every byte value turns up, extremes included; xorshift keeps it the same every run.
      std::vector<std::uint8_t> samples(std::size_t{width} * largeRows * 3 * (bits / 8U));
      // The start value must not be 0, because xorshift would then give nothing but zeros.
      std::uint32_t state = 2463534242U;
      for (std::uint8_t& byte : samples) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        byte = static_cast<std::uint8_t>(state);
      }
      // The quotient samples.size() / largeRows is the number of bytes in a row, so a page of
      // fewer rows holds the top rows of the large one and the two can be compared row by row.
      const auto decoded = [&](unsigned rows, const std::string& name) {
        FixturePage page = PageOf(
            photometric, 3, bits,
            {samples.begin(),
             samples.begin() + static_cast<std::ptrdiff_t>(samples.size() / largeRows * rows)});
        page.width = width;
        page.height = rows;
        const std::string path = dir_ / name;
        EXPECT_TRUE(test::WriteTiff(path, {page}));
        InputHandle input = OpenInput(path);
        TakenPage taken = TakePage(input, 0, run_);
        CloseInput(input);
        return std::move(taken.picture);
      };
      const Bitmap large = decoded(largeRows, "large.tif");
      const Bitmap small = decoded(smallRows, "small.tif");
      ASSERT_TRUE(large && small);
      // FreeImage_GetLine leaves out the padding at the end of a scan line, whose bytes are not
      // part of the picture and must not decide the comparison.
      const unsigned lineBytes = FreeImage_GetLine(small.get());
      ASSERT_EQ(FreeImage_GetLine(large.get()), lineBytes);
      for (unsigned y = 0; y < smallRows; ++y) {
        // FreeImage keeps the bottom row first.
        const BYTE* a = FreeImage_GetScanLine(large.get(), static_cast<int>(largeRows - 1 - y));
        const BYTE* b = FreeImage_GetScanLine(small.get(), static_cast<int>(smallRows - 1 - y));
        ASSERT_EQ(std::memcmp(a, b, lineBytes), 0) << "row " << y;
      }
    }
  }
}

TEST_F(ColourTest, WholePagesSharedWithHelperThreadsGiveTheSameFiles) {
  // Strips wide and tall enough for their rows to be shared out.
  constexpr unsigned kWide = 640, kTall = 240;
  const std::vector<std::uint8_t> chart = test::ColourChart(kWide, kTall);
  const std::vector<std::uint8_t> press = test::CmykPrinterIcc();
  const std::vector<std::uint8_t> adobe = test::IccFile(test::kAdobeRgbIcc);
  ASSERT_FALSE(adobe.empty()) << "colord-data is not installed";
  const auto page = [&](std::uint16_t photometric, std::uint16_t samples, std::uint16_t bits,
                        std::vector<std::uint8_t> pixels, std::vector<std::uint8_t> profile) {
    FixturePage p = PageOf(photometric, samples, bits, std::move(pixels));
    p.width = kWide;
    p.height = kTall;
    p.rowsPerStrip = 60;
    p.iccProfile = std::move(profile);
    return p;
  };
  std::vector<std::uint8_t> adobe16;
  for (const std::uint8_t v : test::RgbInto(chart, adobe)) {
    // Multiplying by 257 spreads 0..255 over the full 16-bit range, so 255 becomes 65535.
    const auto wide = static_cast<std::uint16_t>(v * 257U);
    adobe16.resize(adobe16.size() + 2);
    std::memcpy(&adobe16[adobe16.size() - 2], &wide, 2);
  }
  struct Case {
    const char* name;
    FixturePage page;
    int iccHandling;
  };
  const Case cases[] = {
      {"cmyk8", page(PHOTOMETRIC_SEPARATED, 4, 8, test::SeparateToCmyk(chart, press, 8), press),
       kIccKeep},
      {"cmyk16", page(PHOTOMETRIC_SEPARATED, 4, 16, test::SeparateToCmyk(chart, press, 16), press),
       kIccKeep},
      {"lab", page(PHOTOMETRIC_CIELAB, 3, 8, test::RgbToLab8(chart, false), {}), kIccKeep},
      {"adobe16", page(PHOTOMETRIC_RGB, 3, 16, adobe16, adobe), kIccSrgb},
  };
  for (const Case& c : cases) {
    settings::g_settings.iccHandling = c.iccHandling;
    const std::string name = std::string(c.name) + ".tif";
    const Bitmap alone = Convert(c.page, name);
    const std::string written = (dir_.path() / "out" / (std::string(c.name) + ".jpg")).string();
    // Read before the second conversion, which uses the same input name and therefore the same
    // output path.
    const std::string aloneBytes = test::ReadFile(written);
    PageBudget budget(4, 0);
    g_budget = &budget;
    const Bitmap shared = Convert(c.page, name);
    // The global must be cleared before `budget` goes out of scope, and before the ASSERT below,
    // which can leave the test early with the pointer still set.
    g_budget = nullptr;
    ASSERT_TRUE(alone && shared) << c.name;
    // Without this, two files that both came back empty would pass as equal.
    EXPECT_FALSE(aloneBytes.empty()) << c.name;
    EXPECT_EQ(test::ReadFile(written), aloneBytes) << c.name;
    EXPECT_GE(test::Psnr(shared.get(), chart), c.iccHandling == kIccSrgb ? 40.0 : 25.0) << c.name;
  }
}

TEST_F(ColourTest, DeepRgbPagesConvertedWhileDecodingMatchTheConversionAfter) {
  // Strips of a few rows, so that most rows are converted while later strips decode; samples
  // between the 8-bit steps, so that the 16-bit transform is what is compared.
  constexpr unsigned kWide = 640, kTall = 240;
  const std::vector<std::uint8_t> adobe = test::IccFile(test::kAdobeRgbIcc);
  ASSERT_FALSE(adobe.empty()) << "colord-data is not installed";
  const std::vector<std::uint8_t> chart = test::RgbInto(test::ColourChart(kWide, kTall), adobe);
  FixturePage page = PageOf(PHOTOMETRIC_RGB, 3, 16, {});
  page.width = kWide;
  page.height = kTall;
  page.rowsPerStrip = 4;
  page.compression = COMPRESSION_LZW;
  page.iccProfile = adobe;
  for (std::size_t i = 0; i < chart.size(); ++i) {
    // The low byte runs through all 256 values, since 37 is odd, and the sum stays within 16 bits:
    // at most 255 * 256 + 255 = 65535. A chart value of 10 at i = 3 gives 2560 + 111 = 2671.
    const auto wide = static_cast<std::uint16_t>(chart[i] * 256U + (i * 37U) % 256U);
    page.pixels.resize(page.pixels.size() + 2);
    std::memcpy(&page.pixels[page.pixels.size() - 2], &wide, 2);
  }
  const std::string path = dir_ / "deep-adobe.tif";
  ASSERT_TRUE(test::WriteTiff(path, {page}));
  const auto take = [&](int iccHandling) {
    run_.settings.iccHandling = iccHandling;
    InputHandle input = OpenInput(path);
    TakenPage taken = TakePage(input, 0, run_);
    CloseInput(input);
    return taken;
  };
  const TakenPage kept = take(kIccKeep);
  ASSERT_TRUE(kept.picture);
  EXPECT_EQ(kept.colour, PageColour::kAsStored);
  std::string why;
  // Converts the kept picture in place. From here on it is the reference: the whole page converted
  // after decoding, against which the rows converted during decoding must match bit for bit.
  ASSERT_TRUE(ConvertPictureToSrgb(kept.picture.get(), adobe, why)) << why;
  // Alone, and with helper threads from a run's free slots.
  for (const int slots : {0, 4}) {
    SCOPED_TRACE(slots);
    // The optional keeps the budget alive for the whole pass while constructing none for 0 slots,
    // where g_budget stays null.
    std::optional<PageBudget> budget;
    if (slots > 0) g_budget = &budget.emplace(slots, 0);
    const TakenPage converted = take(kIccSrgb);
    g_budget = nullptr;
    ASSERT_TRUE(converted.picture);
    EXPECT_EQ(converted.colour, PageColour::kSrgb);
    ASSERT_EQ(FreeImage_GetImageType(converted.picture.get()), FIT_RGB16);
    for (unsigned y = 0; y < kTall; ++y) {
      ASSERT_EQ(std::memcmp(FreeImage_GetScanLine(converted.picture.get(), static_cast<int>(y)),
                            FreeImage_GetScanLine(kept.picture.get(), static_cast<int>(y)),
                            std::size_t{kWide} * 6),
                0)
          << "row " << y;
    }
  }
}

TEST_F(ColourTest, DamagedOrAbsurdProfilesNeverFailThePage) {
  std::vector<std::uint8_t> cutShort = test::CmykPrinterIcc();
  // The header still declares the full length, so the check of the declared size against the bytes
  // present has to catch it.
  cutShort.resize(cutShort.size() / 2);
  std::vector<std::uint8_t> wrongSize = test::CmykPrinterIcc();
  wrongSize[0] = 0x7F;  // declares 2 GB
  // Its first four bytes read as a length of 0xA5A5A5A5, far beyond the 4096 bytes present, which
  // is why garbage is expected to be reported as cut short too.
  std::vector<std::uint8_t> garbage(4096, 0xA5);
  // 50 MiB that begin with a sound profile, so only the sheer length gives a reason to refuse it.
  std::vector<std::uint8_t> huge(50U << 20, 0);
  std::memcpy(huge.data(), test::CmykPrinterIcc().data(), test::CmykPrinterIcc().size());
  std::vector<std::uint8_t> link = test::CmykPrinterIcc();
  std::memcpy(link.data() + 12, "link", 4);  // a device link describes no page

  struct Case {
    const char* name;
    std::vector<std::uint8_t> profile;
    const char* reason;
  };
  const Case cases[] = {
      {"cut", cutShort, "cut short"},
      {"size", wrongSize, "cut short"},
      {"garbage", garbage, "cut short"},
      {"huge", huge, "larger than"},
      {"link", link, "class"},
      {"grey-on-cmyk", test::GreyGamma22Icc(), "does not describe CMYK"},
  };
  const std::vector<std::uint8_t> cmykPixels =
      test::SeparateToCmyk(chart_, test::CmykPrinterIcc(), 8);
  const Bitmap reference = Convert(PageOf(PHOTOMETRIC_SEPARATED, 4, 8, cmykPixels), "ref.tif");
  ASSERT_TRUE(reference);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FixturePage page = PageOf(PHOTOMETRIC_SEPARATED, 4, 8, cmykPixels);
    page.iccProfile = c.profile;
    const std::string path = dir_ / (std::string(c.name) + ".tif");
    ASSERT_TRUE(test::WriteTiff(path, {page}));
    InputHandle input = OpenInput(path);
    const TakenPage taken = TakePage(input, 0, run_);
    ASSERT_TRUE(taken.picture);
    ASSERT_FALSE(CurrentPageReport().notes.empty());
    // Only the first note is searched, so the reason has to come before other remarks about the
    // page. It is read before Convert below takes the page again.
    EXPECT_NE(CurrentPageReport().notes.front().find(c.reason), std::string::npos)
        << CurrentPageReport().notes.front();
    EXPECT_EQ(taken.colour, PageColour::kAsStored);
    CloseInput(input);
    // The page converts as one without a profile would.
    const Bitmap written = Convert(page, std::string(c.name) + ".tif");
    ASSERT_TRUE(written);
    EXPECT_TRUE(ProfileOf(written.get()).empty());
    EXPECT_GE(test::Psnr(written.get(),
                         [&] {
                           // Rebuilds the reference as red-first rows from the top, the layout of
                           // the chart that Psnr compares with. Both pictures are JPEGs of the
                           // same CMYK samples, so the limit of 45 dB can be much stricter than
                           // those against the chart.
                           std::vector<std::uint8_t> rgb(kWidth * kHeight * 3);
                           for (unsigned y = 0; y < kHeight; ++y) {
                             for (unsigned x = 0; x < kWidth; ++x) {
                               const test::Pixel p = test::PixelAt(reference.get(), x, y);
                               std::uint8_t* q = &rgb[(std::size_t{y} * kWidth + x) * 3];
                               q[0] = static_cast<std::uint8_t>(p.red);
                               q[1] = static_cast<std::uint8_t>(p.green);
                               q[2] = static_cast<std::uint8_t>(p.blue);
                             }
                           }
                           return rgb;
                         }()),
              45.0);
  }
  // An RGB page with a damaged profile keeps its pixels and loses only the profile.
  FixturePage rgb = PageOf(PHOTOMETRIC_RGB, 3, 8, chart_);
  rgb.iccProfile = garbage;
  // Under kIccSrgb the page cannot be converted without a usable profile, so the pixels have to
  // stay as stored there as well.
  for (const int handling : {kIccKeep, kIccSrgb}) {
    settings::g_settings.iccHandling = handling;
    const Bitmap written = Convert(rgb, "rgb-garbage.tif");
    ASSERT_TRUE(written);
    EXPECT_TRUE(ProfileOf(written.get()).empty());
    EXPECT_GE(test::Psnr(written.get(), chart_), 40.0);
  }
}

}  // namespace
}  // namespace quarlin::engine
