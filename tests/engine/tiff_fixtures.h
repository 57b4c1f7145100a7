#pragma once
// Small TIFF files written with libtiff for the engine's tests, and pixel readers for the
// pictures and JPEG files the engine makes.

#include <FreeImage.h>
#include <tiffio.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/bitmap.h"

namespace quarlin::test {

struct FixturePage {
  std::uint32_t width = 1;
  std::uint32_t height = 1;
  std::uint16_t bitsPerSample = 8;
  std::uint16_t samplesPerPixel = 1;
  std::uint16_t photometric = PHOTOMETRIC_MINISBLACK;
  std::uint16_t sampleFormat = SAMPLEFORMAT_UINT;
  std::uint16_t compression = COMPRESSION_NONE;
  std::uint16_t extraSample = 0xFFFF;          // EXTRASAMPLE_* of one extra sample, or none
  std::uint16_t planar = PLANARCONFIG_CONTIG;  // separate: pixels hold one plane after another
  // JPEG-compressed YCbCr pages (4:2:0) need strips of a multiple of 16 rows; their pixels are
  // given as RGB, which the codec turns into YCbCr.
  std::uint32_t rowsPerStrip = 1;
  std::uint16_t predictor = PREDICTOR_NONE;  // LZW and Deflate pages: how scanners store them
  float dpi = 72.0F;                         // 0: no resolution tags
  std::uint16_t orientation = 0;             // ORIENTATION_*, or 0: no Orientation tag
  std::uint32_t tileSide = 0;                // tiles of this side (a multiple of 16), or strips
  std::vector<std::uint8_t> pixels;          // packed rows of each plane, top row first
  std::vector<std::uint16_t> colourMap;      // palette pages: red, green, blue tables
  std::vector<std::uint8_t> iccProfile;
  std::vector<std::uint8_t> iptc;  // an IPTC block, stored as bytes
};

// The raw bits of sample s at (x, y).
using SampleFn = std::function<std::uint64_t(unsigned x, unsigned y, unsigned s)>;
// Fills the page's pixels from sample(x, y, s) as libtiff expects them for its width, height,
// depth, samples and planes: depths of whole bytes in machine byte order, others packed most
// significant bit first, each row starting on a byte.
void FillSamples(FixturePage& page, const SampleFn& sample);

// A page of `bits` 1-, 2-, 4-, 8- or 16-bit grey samples from value(x, y) (0..2^bits-1).
FixturePage GreyPage(std::uint32_t width, std::uint32_t height, int bits,
                     const std::function<unsigned(unsigned, unsigned)>& value);
// An 8- or 16-bit RGB page; channel(x, y, c) gives sample c (0 red, 1 green, 2 blue).
FixturePage RgbPage(std::uint32_t width, std::uint32_t height, int bits,
                    const std::function<unsigned(unsigned, unsigned, unsigned)>& channel);
// An 8-bit palette page whose index of (x, y) is index(x, y); palette colours given in 8 bits.
FixturePage PalettePage(std::uint32_t width, std::uint32_t height, int bits,
                        const std::vector<std::uint32_t>& rgbColours,
                        const std::function<unsigned(unsigned, unsigned)>& index);
// An 8-bit CMYK page of one colour.
FixturePage CmykPage(std::uint32_t width, std::uint32_t height, std::uint8_t c, std::uint8_t m,
                     std::uint8_t y, std::uint8_t k);
// A 32-bit floating-point grey page.
FixturePage FloatGreyPage(std::uint32_t width, std::uint32_t height,
                          const std::function<float(unsigned, unsigned)>& value);

// Writes the pages as one TIFF; false when libtiff refuses.
bool WriteTiff(const std::string& path, const std::vector<FixturePage>& pages);

// Overwrites the value of the one-value SHORT tag `tag` of page `page` (0-based) in a
// little-endian TIFF, with whatever value libtiff would refuse to write: a damaged directory.
// False when the page has no such tag.
bool SetStoredShort(const std::string& path, int page, std::uint16_t tag, std::uint16_t value);

// A JPEG (or any file FreeImage reads) loaded as it is.
engine::Bitmap LoadPicture(const std::string& path);
// The pixel at (x, y), top row 0, as 8-bit red, green, blue of any 1-32 bit picture.
struct Pixel {
  int red = 0, green = 0, blue = 0;
};
Pixel PixelAt(FIBITMAP* picture, unsigned x, unsigned y);

// A plain 24-bit picture filled by colour(x, y) = 0xRRGGBB, top row 0.
engine::Bitmap MakeRgbPicture(unsigned width, unsigned height,
                              const std::function<std::uint32_t(unsigned, unsigned)>& colour);
// An 8-bit grey picture, top row 0.
engine::Bitmap MakeGreyPicture(unsigned width, unsigned height,
                               const std::function<unsigned(unsigned, unsigned)>& value);

}  // namespace quarlin::test

namespace quarlin::test {
// An 8-bit grey TIFF laid out by hand with its directory before the pixels, so that cutting
// the file short removes pixels but keeps the page.
std::string GreyTiffWithDirectoryFirst(std::uint32_t width, std::uint32_t height,
                                       std::uint8_t value);
}  // namespace quarlin::test
