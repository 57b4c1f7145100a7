// The memo of recent colours in front of an RGB or CMYK transform gives exactly the
// transform's pixels, whatever the rows repeat or collide in its table.

#include "engine/decode/rgb_memo.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/decode/colour_transform.h"
#include "engine/icc_fixtures.h"

namespace quarlin::engine {
namespace {

// Each pairing of a transform with a row pattern is checked against the plain transform, called
// directly on the same samples. The comparison is exact, byte for byte, so a memo that returned a
// near colour would fail.
TEST(RgbMemoTest, RowsComeOutAsTheTransformGivesThem) {
  const std::vector<std::uint8_t> adobe = test::IccFile(test::kAdobeRgbIcc);
  ASSERT_FALSE(adobe.empty()) << "colord-data is not installed";
  std::string why;
  const ColourTransform rgb = RowsToSrgb(adobe, false, why);
  ASSERT_TRUE(rgb) << why;
  const ColourTransform cmyk =
      CmykToSrgb(test::CmykPrinterIcc(), TransformInput::kCmyk8, TransformOutput::kRgb8, why);
  ASSERT_TRUE(cmyk) << why;
  const ColourTransform lab = LabToSrgb(0.0, 0.0, TransformOutput::kRgb8, why);
  ASSERT_TRUE(lab) << why;
  // Stored L*a*b* samples, each encoded through its table before lcms2 takes them.
  const std::vector<std::uint16_t> cieLab = LabEncodingTable(8, false);
  const std::vector<std::uint16_t> iccLab = LabEncodingTable(8, true);

  // A xorshift generator with a fixed seed, so a failing noise row comes back on the next run. The
  // state must not start at zero, because shifts and exclusive-ors of zero stay zero.
  std::uint32_t state = 88172645U;
  const auto noise = [&state] {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return static_cast<std::uint8_t>(state);
  };
  struct Case {
    const char* name;
    std::uint32_t width;
    std::function<std::uint8_t(std::uint32_t x, std::uint32_t y, unsigned c)> sample;
  };
  const Case cases[] = {
      {"gradient", 700,
       [](std::uint32_t x, std::uint32_t y, unsigned c) {
         // Three neighbours share a colour, so the memo meets repeats as well as new values. At x
         // = 10, y = 2 the samples are 5, 7 and 9.
         return static_cast<std::uint8_t>((x / 3 + y * (c + 1)) & 0xFF);
       }},
      // Far more colours than the table holds: most meet another colour in their slot.
      {"noise", 5000, [&](std::uint32_t, std::uint32_t, unsigned) { return noise(); }},
      {"one colour", 300,
       [](std::uint32_t, std::uint32_t, unsigned c) {
         return static_cast<std::uint8_t>(40 * c + 17);
       }},
      {"black and white", 257,
       [](std::uint32_t x, std::uint32_t y, unsigned) {
         // Two colours alternate, and a row starts with the one its predecessor did not start
         // with.
         return static_cast<std::uint8_t>(((x + y) & 1) != 0 ? 255 : 0);
       }},
      {"one pixel", 1,
       [](std::uint32_t, std::uint32_t y, unsigned c) {
         return static_cast<std::uint8_t>(y * 50 + c);
       }},
      {"no pixels", 0, [](std::uint32_t, std::uint32_t, unsigned) { return std::uint8_t{0}; }},
  };
  struct Transform {
    const char* name;
    const ColourTransform* transform;
    unsigned inBytes;
    // Null when the row's bytes go to the transform as they are.
    const std::vector<std::uint16_t>* labEncoding;
  };
  const Transform transforms[] = {{"RGB in place", &rgb, 3, nullptr},
                                  {"CMYK", &cmyk, 4, nullptr},
                                  {"CIE L*a*b* in place", &lab, 3, &cieLab},
                                  {"ICC L*a*b* in place", &lab, 3, &iccLab}};
  for (const Transform& t : transforms) {
    for (const Case& c : cases) {
      // A new memo for each pairing, since remembered results belong to one transform and one
      // encoding.
      RgbMemo memo(*t.transform, t.inBytes, t.labEncoding ? t.labEncoding->data() : nullptr);
      // Rows one after the other through the same memo, as a converter thread takes them.
      for (std::uint32_t y = 0; y < 6; ++y) {
        std::vector<std::uint8_t> row(std::size_t{c.width} * t.inBytes);
        for (std::uint32_t x = 0; x < c.width; ++x) {
          for (unsigned s = 0; s < t.inBytes; ++s) {
            // A fourth ink sample takes channel 0 of the pattern; for noise it is simply another
            // draw.
            row[std::size_t{x} * t.inBytes + s] = c.sample(x, y, s % 3);
          }
        }
        std::vector<std::uint8_t> expected(std::size_t{c.width} * 3);
        if (t.labEncoding != nullptr) {
          std::vector<std::uint16_t> encoded(row.size());
          for (std::size_t i = 0; i < row.size(); ++i) {
            // The table holds 256 entries per channel, one channel after another: a byte of 200 at
            // i = 4 is an a* sample and reads entry 256 + 200 = 456.
            encoded[i] = (*t.labEncoding)[(i % 3) * 256 + row[i]];
          }
          t.transform->Apply(encoded.data(), expected.data(), c.width);
        } else {
          t.transform->Apply(row.data(), expected.data(), c.width);
        }
        std::vector<std::uint8_t> out(expected.size());
        // Three-byte pixels are converted over their own input, so `expected` has to be computed
        // before this point. CMYK shrinks from four bytes to three and gets a separate buffer.
        std::uint8_t* to = t.inBytes == 3 ? row.data() : out.data();
        memo.Apply(row.data(), to, c.width);
        EXPECT_EQ(std::vector<std::uint8_t>(to, to + expected.size()), expected)
            << t.name << ", " << c.name << ", row " << y;
      }
    }
  }
}

}  // namespace
}  // namespace quarlin::engine
