/*
 * Decodes a TIFF page strip by strip or tile by tile through libtiff and writes it into a newly
 * allocated FreeImage picture. DecodeSamples first condenses the page layout into one Decoding,
 * which the later steps read. The strip and tile readers then fill a reused Block and hand it to
 * ConvertBlock, which sends its pixels either through the colour transform a row at a time or
 * through PixelColour and WritePixel one by one. The setup order matters: the transform has to be
 * settled before the target format, and the target before the picture is allocated. Refusals are
 * reported through FailPage and end in an empty Bitmap.
 */
#include "engine/decode/sample_decode.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "engine/decode/cmyk.h"
#include "engine/decode/colour_transform.h"
#include "engine/decode/page_messages.h"
#include "engine/row_team.h"

namespace quarlin::engine {

namespace {

enum class Model { kGrey, kPalette, kRgb, kCmyk, kLab };

// Pixel format of the finished picture. WritePixel casts the scan line according to this value, so
// it has to agree with the type AllocatePicture gave the picture.
enum class Target {
  kGrey8,
  kGrey16,
  kGreyFloat,
  kPalette8,
  kRgb8,
  kRgba8,
  kRgb16,
  kRgba16,
  kRgbFloat,
  kRgbaFloat
};

// Ties a target to the FreeImage type that stores it. The bit count also feeds the memory check in
// DecodeSamples, where 48 bits count as 6 bytes a pixel.
struct TargetType {
  Target target;
  FREE_IMAGE_TYPE type;
  int bitsPerPixel;
};

// clang-format off
constexpr TargetType kTargetTypes[] = {
  {Target::kGrey8,      FIT_BITMAP,  8},
  {Target::kGrey16,     FIT_UINT16, 16},
  {Target::kGreyFloat,  FIT_FLOAT,  32},
  {Target::kPalette8,   FIT_BITMAP,  8},
  {Target::kRgb8,       FIT_BITMAP, 24},
  {Target::kRgba8,      FIT_BITMAP, 32},
  {Target::kRgb16,      FIT_RGB16,  48},
  {Target::kRgba16,     FIT_RGBA16, 64},
  {Target::kRgbFloat,   FIT_RGBF,   96},
  {Target::kRgbaFloat,  FIT_RGBAF, 128},
};
// clang-format on

const TargetType& TypeOf(Target target) {
  for (const TargetType& entry : kTargetTypes) {
    if (entry.target == target) return entry;
  }
  // Not reached while each target has its row in the table. A target added without one would get
  // an 8-bit picture here while WritePixel wrote wider pixels, so the enum and the table have to
  // grow together.
  return kTargetTypes[0];
}

// One strip or tile, every plane of it, as libtiff decoded it.
struct Block {
  std::uint32_t x0 = 0, y0 = 0;       // top-left pixel in the page
  // Trimmed at the right and bottom edges of the page, so a tile's buffer may hold more than this.
  std::uint32_t width = 0, rows = 0;  // pixels of the page it covers
  // Rows are found by this and not by `width`, since a trimmed edge tile still has full-length
  // rows in its buffer.
  std::uint64_t stride = 0;           // bytes of one row of one plane buffer
  // One buffer when the samples of a pixel lie together, otherwise one for each sample, extra
  // samples included.
  std::vector<std::vector<std::uint8_t>> planes;
};

// How one page's samples are stored and what they mean.
struct Decoding {
  Model model = Model::kGrey;
  Target target = Target::kGrey8;
  unsigned bits = 8;
  std::uint16_t format = SAMPLEFORMAT_UINT;
  unsigned samples = 1;  // per pixel, extra samples included
  unsigned colour = 1;   // colour samples before the extra ones
  bool contig = true;
  bool alpha = false;       // the first extra sample is alpha
  bool associated = false;  // ... premultiplied into the colour
  bool minIsWhite = false;
  bool icc = false;         // ICC L*a*b*: a* and b* stored with an offset of 128
  // 2^bits - 1, so 255 for 8 bits and 4095 for 12. Pixels::Value divides by it to reach 0..1.
  double maxValue = 255.0;  // largest integer sample
  bool cmyk8 = false;       // plain 8-bit CMYK, converted in integer arithmetic
  // CMYK pages with a usable profile of their own and L*a*b* pages go through lcms2 to sRGB.
  ColourTransform transform;
  // Has meaning only while `transform` is set. It decides which row buffers are sized and how
  // TransformSamples fills them.
  TransformInput transformInput = TransformInput::kCmyk8;
  // Threads that share the rows of each block through the transform; none: this thread alone.
  RowTeam* team = nullptr;
  // Integer L*a*b* samples in the transform's encoding, looked up by stored value: 2^bits
  // entries for L*, then a*, then b*. Empty: encoded pixel by pixel.
  std::vector<std::uint16_t> labEncoded;
  // Palette colours, 0..1.
  std::vector<double> red, green, blue;
};

bool IsFloat(const Decoding& d) { return d.format == SAMPLEFORMAT_IEEEFP; }

// Returns sample `index`, counted from the start of the row, as raw bits; signed and
// floating-point samples are interpreted later by Pixels::Value. The 16-, 32- and 64-bit cases
// copy with memcpy, so the byte buffer is never read through a wider pointer.
std::uint64_t ReadBits(const std::uint8_t* row, std::uint64_t index, unsigned bits) {
  switch (bits) {
    case 8: return row[index];
    case 16: {
      std::uint16_t v;
      std::memcpy(&v, row + index * 2, sizeof v);
      return v;
    }
    case 24: {
      // libtiff swaps 24-bit samples into the machine's byte order.
      const std::uint8_t* p = row + index * 3;
      if constexpr (std::endian::native == std::endian::little) {
        return p[0] | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16);
      } else {
        return p[2] | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[0]} << 16);
      }
    }
    case 32: {
      std::uint32_t v;
      std::memcpy(&v, row + index * 4, sizeof v);
      return v;
    }
    case 64: {
      std::uint64_t v;
      std::memcpy(&v, row + index * 8, sizeof v);
      return v;
    }
    default: break;
  }
  // Other depths are a bit stream, most significant bit first.
  std::uint64_t position = index * bits;
  // Gathers the sample from the high bits down, at most one byte a turn. For 12-bit samples in the
  // bytes 12 34 56 (hex), index 1 starts at bit 12: the first turn takes the low four bits of 34,
  // the second all of 56, giving 456.
  std::uint64_t value = 0;
  unsigned left = bits;
  while (left > 0) {
    const unsigned byte = row[position >> 3];
    const unsigned offset = static_cast<unsigned>(position & 7U);
    const unsigned available = 8U - offset;
    const unsigned take = std::min(available, left);
    // The right shift drops bits that belong to the next sample, the mask those of the previous
    // one. For a 4-bit sample at offset 0, eight bits are available and four are taken, so the
    // byte moves right by four.
    value = (value << take) | ((byte >> (available - take)) & ((1U << take) - 1U));
    position += take;
    left -= take;
  }
  return value;
}

// Reinterprets the raw bits instead of converting their integer value. The 16- and 24-bit formats
// have no C++ type here and are built by hand; whatever is not 16, 24 or 32 bits is read as a
// double.
double FloatValue(std::uint64_t raw, unsigned bits) {
  switch (bits) {
    case 16: return HalfToFloat(static_cast<std::uint16_t>(raw));
    case 24: return Float24ToFloat(static_cast<std::uint32_t>(raw));
    case 32: return std::bit_cast<float>(static_cast<std::uint32_t>(raw));
    default: return std::bit_cast<double>(raw);
  }
}

// Read access to the samples of one block by row, column and sample number. It keeps references,
// so the Decoding and the Block have to outlive it, and it sees whatever the block's buffers hold
// at the time of the call.
class Pixels {
 public:
  Pixels(const Decoding& d, const Block& block) : d_(d), block_(block) {}

  std::uint64_t Raw(std::uint32_t row, std::uint32_t x, unsigned s) const {
    // With interleaved samples the index counts across pixels: sample 1 of pixel 2 in a
    // three-sample page is index 7. With separate planes the sample picks the buffer and the pixel
    // is the index.
    if (d_.contig) {
      return ReadBits(block_.planes[0].data() + row * block_.stride,
                      std::uint64_t{x} * d_.samples + s, d_.bits);
    }
    return ReadBits(block_.planes[s].data() + row * block_.stride, x, d_.bits);
  }

  // Integer samples as 0..1 (signed ones offset by half their range); floating-point samples
  // as they are.
  double Value(std::uint32_t row, std::uint32_t x, unsigned s) const {
    const std::uint64_t raw = Raw(row, x, s);
    switch (d_.format) {
      case SAMPLEFORMAT_IEEEFP: return FloatValue(raw, d_.bits);
      case SAMPLEFORMAT_INT:
        // Flipping the top bit moves the signed range onto the unsigned one. At 8 bits, -128 is
        // stored as 0x80 and becomes 0, 0 becomes 128 / 255, and 127 becomes 255 / 255 = 1.
        return static_cast<double>(raw ^ (std::uint64_t{1} << (d_.bits - 1))) / d_.maxValue;
      default: return static_cast<double>(raw) / d_.maxValue;
    }
  }

 private:
  const Decoding& d_;
  const Block& block_;
};

// Grey pixels use `c[0]` alone. The default alpha is opaque, so pages without alpha need not set
// it.
struct Colour {
  double c[3] = {0.0, 0.0, 0.0};
  double alpha = 1.0;
};

// Sample `s` of an integer L*a*b* pixel stored as `raw`: L* 0..100, a* and b* in about
// -128..127.
double LabChannel(const Decoding& d, unsigned s, std::uint64_t raw) {
  return LabSample(s, raw, d.bits, d.icc);
}

// L* 0..100, a* and b* in about -128..127.
void LabValues(const Decoding& d, const Pixels& pixels, std::uint32_t row, std::uint32_t x,
               double lab[3]) {
  // Floating-point samples are taken to be in L*a*b* units already and pass through unscaled.
  if (IsFloat(d)) {
    for (unsigned s = 0; s < 3; ++s) lab[s] = pixels.Value(row, x, s);
    return;
  }
  for (unsigned s = 0; s < 3; ++s) lab[s] = LabChannel(d, s, pixels.Raw(row, x, s));
}

// Colour of one pixel on pages without a transform. Integer samples come out in 0..1, while
// floating-point ones keep their range, which the floating-point targets then store.
Colour PixelColour(const Decoding& d, const Pixels& pixels, std::uint32_t row, std::uint32_t x) {
  Colour out;
  switch (d.model) {
    case Model::kGrey: {
      const double v = pixels.Value(row, x, 0);
      out.c[0] = d.minIsWhite ? 1.0 - v : v;
      break;
    }
    // Runs for indexes deeper than 8 bits, since ConvertBlock copies shallower ones straight into
    // a palette picture. The colours are looked up here because 256 palette entries could not hold
    // them.
    case Model::kPalette: {
      const auto index = static_cast<std::size_t>(pixels.Raw(row, x, 0));
      if (index < d.red.size()) {
        out.c[0] = d.red[index];
        out.c[1] = d.green[index];
        out.c[2] = d.blue[index];
      }
      return out;
    }
    case Model::kRgb:
      for (unsigned s = 0; s < 3; ++s) out.c[s] = pixels.Value(row, x, s);
      break;
    case Model::kCmyk: {
      // Dividing by 255 is undone exactly by To8 when the pixel is written, so the integer
      // formula's result reaches the picture unchanged.
      if (d.cmyk8) {
        const Rgb8 rgb = CmykToRgb8(static_cast<unsigned>(pixels.Raw(row, x, 0)),
                                    static_cast<unsigned>(pixels.Raw(row, x, 1)),
                                    static_cast<unsigned>(pixels.Raw(row, x, 2)),
                                    static_cast<unsigned>(pixels.Raw(row, x, 3)));
        out.c[0] = rgb.red / 255.0;
        out.c[1] = rgb.green / 255.0;
        out.c[2] = rgb.blue / 255.0;
      } else {
        const SrgbColour rgb = CmykToRgb(pixels.Value(row, x, 0), pixels.Value(row, x, 1),
                                         pixels.Value(row, x, 2), pixels.Value(row, x, 3));
        out.c[0] = rgb.red;
        out.c[1] = rgb.green;
        out.c[2] = rgb.blue;
      }
      break;
    }
    case Model::kLab: break;  // always through the colour transform
  }
  if (d.alpha) {
    out.alpha = pixels.Value(row, x, d.colour);
    // Undoes the premultiplication: a stored 0.2 under an alpha of 0.5 becomes 0.4. A pixel with
    // alpha 0 keeps its stored colour, as there is nothing to divide by. Quotients above 1 are
    // clamped later by To8 and To16, but not by ToFloat.
    if (d.associated && out.alpha > 0.0) {
      for (double& c : out.c) c /= out.alpha;
    }
  }
  return out;
}

BYTE To8(double v) { return static_cast<BYTE>(std::lround(std::clamp(v, 0.0, 1.0) * 255.0)); }
WORD To16(double v) { return static_cast<WORD>(std::lround(std::clamp(v, 0.0, 1.0) * 65535.0)); }
float ToFloat(double v) {
  // A NaN or an infinity would make the page's range, and so the whole page, meaningless.
  return std::isfinite(v) && std::abs(v) <= std::numeric_limits<float>::max()
             ? static_cast<float>(v)
             : 0.0F;
}

// `column` counts pixels of the page, not bytes. The line has to come from a picture allocated for
// the same target, because the casts below set the pixel size.
void WritePixel(Target target, BYTE* line, std::uint32_t column, const Colour& colour) {
  const double* c = colour.c;
  switch (target) {
    case Target::kGrey8: line[column] = To8(c[0]); break;
    case Target::kGrey16: reinterpret_cast<WORD*>(line)[column] = To16(c[0]); break;
    case Target::kGreyFloat: reinterpret_cast<float*>(line)[column] = ToFloat(c[0]); break;
    case Target::kPalette8: break;  // written from the raw index
    case Target::kRgb8:
    case Target::kRgba8: {
      const unsigned size = target == Target::kRgb8 ? 3 : 4;
      BYTE* p = line + std::size_t{column} * size;
      // The FI_RGBA offsets follow the byte order FreeImage uses on this platform, blue first on
      // little-endian machines. The 16-bit and floating-point pixels are structs with named fields
      // and need no such offsets.
      p[FI_RGBA_RED] = To8(c[0]);
      p[FI_RGBA_GREEN] = To8(c[1]);
      p[FI_RGBA_BLUE] = To8(c[2]);
      if (size == 4) p[FI_RGBA_ALPHA] = To8(colour.alpha);
      break;
    }
    case Target::kRgb16: {
      FIRGB16& p = reinterpret_cast<FIRGB16*>(line)[column];
      p.red = To16(c[0]);
      p.green = To16(c[1]);
      p.blue = To16(c[2]);
      break;
    }
    case Target::kRgba16: {
      FIRGBA16& p = reinterpret_cast<FIRGBA16*>(line)[column];
      p.red = To16(c[0]);
      p.green = To16(c[1]);
      p.blue = To16(c[2]);
      p.alpha = To16(colour.alpha);
      break;
    }
    case Target::kRgbFloat: {
      FIRGBF& p = reinterpret_cast<FIRGBF*>(line)[column];
      p.red = ToFloat(c[0]);
      p.green = ToFloat(c[1]);
      p.blue = ToFloat(c[2]);
      break;
    }
    case Target::kRgbaFloat: {
      FIRGBAF& p = reinterpret_cast<FIRGBAF*>(line)[column];
      p.red = ToFloat(c[0]);
      p.green = ToFloat(c[1]);
      p.blue = ToFloat(c[2]);
      p.alpha = ToFloat(colour.alpha);
      break;
    }
  }
}

// The colour samples of row `r` of the block, as the transform reads them.
const void* TransformSamples(const Decoding& d, const Block& block, const Pixels& pixels,
                             std::uint32_t r, std::vector<std::uint8_t>& in8,
                             std::vector<std::uint16_t>& in16) {
  // The result points either into the block or into the caller's buffer. In the second case the
  // next row overwrites it, so it has to go through the transform before the next call with the
  // same buffers.
  switch (d.transformInput) {
    case TransformInput::kCmyk8:
      // Four interleaved bytes a pixel are already the layout the transform reads, so the row is
      // used without copying. An extra sample or separate planes force the gathering loop below.
      if (d.contig && d.samples == 4) return block.planes[0].data() + r * block.stride;
      for (std::uint32_t x = 0; x < block.width; ++x) {
        for (unsigned s = 0; s < 4; ++s) {
          in8[std::size_t{x} * 4 + s] = static_cast<std::uint8_t>(pixels.Raw(r, x, s));
        }
      }
      return in8.data();
    case TransformInput::kCmyk16:
      // 16-bit unsigned samples are already what To16(Value) would give back.
      if (d.bits == 16 && d.format == SAMPLEFORMAT_UINT) {
        for (std::uint32_t x = 0; x < block.width; ++x) {
          for (unsigned s = 0; s < 4; ++s) {
            in16[std::size_t{x} * 4 + s] = static_cast<std::uint16_t>(pixels.Raw(r, x, s));
          }
        }
        return in16.data();
      }
      for (std::uint32_t x = 0; x < block.width; ++x) {
        // Other depths are stretched to the full 16-bit range: a 12-bit 4095 becomes 1.0 and then
        // 65535. Signed samples are shifted to start at 0 and floating-point ones clamped to 0..1
        // on the way.
        for (unsigned s = 0; s < 4; ++s) in16[std::size_t{x} * 4 + s] = To16(pixels.Value(r, x, s));
      }
      return in16.data();
    case TransformInput::kLab16:
      if (!d.labEncoded.empty() && d.bits == 8) {
        // The common case read straight from the block: one byte a sample.
        const std::uint16_t* table = d.labEncoded.data();
        // One pass for each channel, moving on by the 256 entries an 8-bit channel has in the
        // table.
        for (unsigned s = 0; s < 3; ++s, table += 256) {
          const std::uint8_t* in = d.contig ? block.planes[0].data() + r * block.stride + s
                                            : block.planes[s].data() + r * block.stride;
          // Interleaved pixels are `samples` bytes apart, not three, so that alpha or other extra
          // samples are stepped over.
          const std::size_t step = d.contig ? d.samples : 1;
          for (std::uint32_t x = 0; x < block.width; ++x)
            in16[std::size_t{x} * 3 + s] = table[in[x * step]];
        }
        return in16.data();
      }
      if (!d.labEncoded.empty()) {
        const std::size_t entries = std::size_t{1} << d.bits;
        for (std::uint32_t x = 0; x < block.width; ++x) {
          for (unsigned s = 0; s < 3; ++s) {
            // The three channel tables lie end to end. At 16 bits, a raw a* value of 10 is found
            // at 65536 + 10.
            in16[std::size_t{x} * 3 + s] = d.labEncoded[s * entries + pixels.Raw(r, x, s)];
          }
        }
        return in16.data();
      }
      // Without a table each pixel is encoded on its own: floating-point pages, unusual depths,
      // and pages with too few pixels to repay building one.
      for (std::uint32_t x = 0; x < block.width; ++x) {
        double lab[3];
        LabValues(d, pixels, r, x, lab);
        EncodeLab16(lab[0], lab[1], lab[2], &in16[std::size_t{x} * 3]);
      }
      return in16.data();
  }
  return nullptr;
}

// Transforms a block row by row. Rows do not depend on each other and each goes to its own scan
// line, so threads can share them: the block and the Decoding are only read, and all scratch space
// is in the `rows` entry picked by the part index.
void ConvertBlockThroughTransform(const Decoding& d, const Block& block, FIBITMAP* picture,
                                  unsigned height) {
  const Pixels pixels(d, block);
  // Has to match the output depth PrepareTransform asked for. Both follow from more than 8 bits a
  // sample; if they differed, Apply would write 16-bit samples into the 8-bit buffer or the
  // reverse.
  const bool deep = d.target == Target::kRgb16 || d.target == Target::kRgba16;
  // Rows in and out of the transform, one set for each thread that shares the block.
  struct Rows {
    std::vector<std::uint8_t> in8, out8;
    std::vector<std::uint16_t> in16, out16;
  };
  // One entry more than the helpers, for the calling thread. It is sized before any row is handed
  // out and not resized afterwards, so the references taken in `convert` stay valid.
  std::vector<Rows> rows(d.team != nullptr ? d.team->Helpers() + 1 : 1);
  for (Rows& part : rows) {
    // Just the buffers this page needs get a size; the others stay empty. The 16-bit input has
    // room for four samples a pixel, of which L*a*b* uses three.
    part.in8.resize(d.transformInput == TransformInput::kCmyk8 ? block.width * 4 : 0);
    part.in16.resize(d.transformInput == TransformInput::kCmyk8 ? 0 : block.width * 4);
    part.out8.resize(deep ? 0 : block.width * 3);
    part.out16.resize(deep ? block.width * 3 : 0);
  }
  const auto convert = [&](unsigned partIndex, std::uint32_t first, std::uint32_t end) {
    Rows& part = rows[partIndex];
    for (std::uint32_t r = first; r < end; ++r) {
      const void* in = TransformSamples(d, block, pixels, r, part.in8, part.in16);
      if (deep) {
        d.transform.Apply(in, part.out16.data(), block.width);
      } else {
        d.transform.Apply(in, part.out8.data(), block.width);
      }
      BYTE* line = FreeImage_GetScanLine(picture, static_cast<int>(height - 1 - (block.y0 + r)));
      // Without alpha the transform's samples are the picture's (through /255 and To8, or
      // /65535 and To16, they come back as they were), in the picture's order.
      if (d.target == Target::kRgb8) {
        BYTE* p = line + std::size_t{block.x0} * 3;
        for (std::uint32_t x = 0; x < block.width; ++x, p += 3) {
          const std::uint8_t* q = &part.out8[std::size_t{x} * 3];
          p[FI_RGBA_RED] = q[0];
          p[FI_RGBA_GREEN] = q[1];
          p[FI_RGBA_BLUE] = q[2];
        }
        continue;
      }
      if (d.target == Target::kRgb16) {
        FIRGB16* p = reinterpret_cast<FIRGB16*>(line) + block.x0;
        for (std::uint32_t x = 0; x < block.width; ++x, ++p) {
          const std::uint16_t* q = &part.out16[std::size_t{x} * 3];
          p->red = q[0];
          p->green = q[1];
          p->blue = q[2];
        }
        continue;
      }
      for (std::uint32_t x = 0; x < block.width; ++x) {
        Colour colour;
        for (unsigned s = 0; s < 3; ++s) {
          colour.c[s] = deep ? part.out16[std::size_t{x} * 3 + s] / 65535.0
                             : part.out8[std::size_t{x} * 3 + s] / 255.0;
        }
        // Alpha does not pass through the transform. It is read from the block, where it is the
        // sample right after the colour samples.
        if (d.alpha) colour.alpha = pixels.Value(r, x, d.colour);
        WritePixel(d.target, line, block.x0 + x, colour);
      }
    }
  };
  if (d.team != nullptr) {
    d.team->ForRows(block.rows, block.width, convert);
  } else {
    // Without a team this thread takes the whole block with the first set of buffers.
    convert(0, 0, block.rows);
  }
}

// Writes one decoded block to its place in the picture. All planes of the block have to be read
// before this is called, since one pixel may draw on each of them.
void ConvertBlock(const Decoding& d, const Block& block, FIBITMAP* picture, unsigned height) {
  if (d.transform) {
    ConvertBlockThroughTransform(d, block, picture, height);
    return;
  }
  const Pixels pixels(d, block);
  for (std::uint32_t r = 0; r < block.rows; ++r) {
    // FreeImage keeps the bottom row first.
    BYTE* line = FreeImage_GetScanLine(picture, static_cast<int>(height - 1 - (block.y0 + r)));
    for (std::uint32_t x = 0; x < block.width; ++x) {
      const std::uint32_t column = block.x0 + x;
      if (d.target == Target::kPalette8) {
        // The index itself is stored, widened to a byte if it was packed, and the picture's
        // palette supplies the colour.
        line[column] = static_cast<BYTE>(pixels.Raw(r, x, 0));
      } else {
        WritePixel(d.target, line, column, PixelColour(d, pixels, r, x));
      }
    }
  }
}

// Photometrics not named here count as grey. Min-is-white is among them and differs from
// min-is-black just through `minIsWhite`, which inverts the value in PixelColour.
Model ModelOf(std::uint16_t photometric) {
  switch (photometric) {
    case PHOTOMETRIC_PALETTE: return Model::kPalette;
    case PHOTOMETRIC_RGB: return Model::kRgb;
    case PHOTOMETRIC_SEPARATED: return Model::kCmyk;
    case PHOTOMETRIC_CIELAB:
    case PHOTOMETRIC_ICCLAB: return Model::kLab;
    default: return Model::kGrey;
  }
}

// Also the position of the first extra sample: a CMYK page with alpha has it at sample 4, an RGB
// page at sample 3.
unsigned ColourSamplesOf(Model model) {
  switch (model) {
    case Model::kGrey:
    case Model::kPalette: return 1;
    case Model::kCmyk: return 4;
    default: return 3;
  }
}

// Needs the transform and the alpha flag already settled. The transform changes the answer: a
// 32-bit floating-point CMYK page becomes 16-bit RGB with one and floating-point RGB without.
Target TargetOf(const Decoding& d) {
  const bool deep = d.bits > 8;
  if (d.transform && (d.model == Model::kCmyk || d.model == Model::kLab)) {
    if (deep) return d.alpha ? Target::kRgba16 : Target::kRgb16;
    return d.alpha ? Target::kRgba8 : Target::kRgb8;
  }
  switch (d.model) {
    case Model::kGrey:
      return IsFloat(d) ? Target::kGreyFloat : deep ? Target::kGrey16 : Target::kGrey8;
    // A palette picture has 256 entries, so a deeper index cannot be kept and its colour is
    // written out as RGB.
    case Model::kPalette: return deep ? Target::kRgb8 : Target::kPalette8;
    case Model::kLab: return d.alpha ? Target::kRgba8 : Target::kRgb8;  // no transform made
    default:
      if (IsFloat(d)) return d.alpha ? Target::kRgbaFloat : Target::kRgbFloat;
      if (deep) return d.alpha ? Target::kRgba16 : Target::kRgb16;
      return d.alpha ? Target::kRgba8 : Target::kRgb8;
  }
}

// Copies the colour map into `d`, scaled to 0..1, so nothing later depends on the arrays libtiff
// lent out.
bool ReadPalette(TIFF* tiff, Decoding& d) {
  std::uint16_t *red = nullptr, *green = nullptr, *blue = nullptr;
  if (TIFFGetField(tiff, TIFFTAG_COLORMAP, &red, &green, &blue) != 1 || red == nullptr ||
      green == nullptr || blue == nullptr) {
    FailPage("the palette page has no colour map");
    return false;
  }
  // The map has one entry for each possible index, 16 for a 4-bit page, so a raw index is always
  // within the copied table.
  const std::size_t entries = std::size_t{1} << d.bits;
  // Some writers store 8-bit colours in the 16-bit table.
  bool eightBit = true;
  // One entry of 256 or more in any channel proves the table to be 16-bit and ends the search.
  for (std::size_t i = 0; i < entries && eightBit; ++i) {
    eightBit = red[i] < 256 && green[i] < 256 && blue[i] < 256;
  }
  // With the 8-bit scale an entry of 255 becomes full intensity; divided by 65535 it would be
  // nearly black.
  const double scale = eightBit ? 255.0 : 65535.0;
  d.red.resize(entries);
  d.green.resize(entries);
  d.blue.resize(entries);
  for (std::size_t i = 0; i < entries; ++i) {
    d.red[i] = red[i] / scale;
    d.green[i] = green[i] / scale;
    d.blue[i] = blue[i] / scale;
  }
  return true;
}

// Allocates the picture and, for the one-byte targets, fills its palette. An empty Bitmap is
// returned if FreeImage cannot allocate, and the caller reports that.
Bitmap AllocatePicture(const Decoding& d, std::uint32_t width, std::uint32_t height) {
  const TargetType& type = TypeOf(d.target);
  Bitmap picture(FreeImage_AllocateT(type.type, static_cast<int>(width), static_cast<int>(height),
                                     type.bitsPerPixel));
  if (!picture) return picture;
  // Both of these targets are 8-bit FIT_BITMAP pictures and differ in their palette alone: a ramp
  // from black to white for grey, the page's own colours otherwise.
  if (d.target == Target::kGrey8 || d.target == Target::kPalette8) {
    RGBQUAD* palette = FreeImage_GetPalette(picture.get());
    for (unsigned i = 0; i < 256; ++i) {
      if (d.target == Target::kGrey8) {
        palette[i].rgbRed = palette[i].rgbGreen = palette[i].rgbBlue = static_cast<BYTE>(i);
      } else if (i < d.red.size()) {
        palette[i].rgbRed = To8(d.red[i]);
        palette[i].rgbGreen = To8(d.green[i]);
        palette[i].rgbBlue = To8(d.blue[i]);
      } else {
        // Entries beyond the page's own map, from 16 upwards on a 4-bit page, are zeroed. No pixel
        // refers to them.
        palette[i] = RGBQUAD{};
      }
    }
  }
  return picture;
}

// Room for one strip or tile in every plane, within the page's memory allowance.
bool AllocateBlock(Block& block, std::size_t planes, std::uint64_t bytes, std::uint64_t maxBytes) {
  // Dividing the limit instead of multiplying the size keeps the comparison from overflowing. With
  // three planes and a limit of 300 bytes, each plane may take 100. `planes` has to be at least 1.
  if (bytes == 0 || bytes > maxBytes / planes) {
    FailPage("a strip or tile of the page would need more memory than the limit allows");
    return false;
  }
  try {
    block.planes.assign(planes, std::vector<std::uint8_t>(static_cast<std::size_t>(bytes)));
  } catch (const std::bad_alloc&) {
    FailPage("out of memory for a strip or tile of the page");
    return false;
  }
  return true;
}

// CMYK pages with a profile lcms2 can use, and every L*a*b* page, get their transform to sRGB;
// 16-bit and deeper samples are transformed at 16 bits. False when a transform that is needed
// cannot be made.
bool PrepareTransform(TIFF* tiff, const PageLayout& layout, Decoding& d) {
  // True here means that no transform is needed; `d.transform` stays empty and pixels take the
  // plain path.
  if (!DecoderConvertsToSrgb(layout.photometric, layout.iccProfile)) return true;
  std::string why;
  if (d.model == Model::kCmyk) {
    const bool eightBit = d.bits == 8 && d.format == SAMPLEFORMAT_UINT;
    d.transformInput = eightBit ? TransformInput::kCmyk8 : TransformInput::kCmyk16;
    // The output depth has to follow the same rule as TargetOf, more than 8 bits giving 16-bit
    // output, because the row buffers are sized from the target.
    d.transform = CmykToSrgb(layout.iccProfile, d.transformInput,
                             d.bits > 8 ? TransformOutput::kRgb16 : TransformOutput::kRgb8, why);
  } else if (d.model == Model::kLab) {
    d.transformInput = TransformInput::kLab16;
    d.transform =
        LabPageToSrgb(tiff, d.bits > 8 ? TransformOutput::kRgb16 : TransformOutput::kRgb8, why);
    const bool integer = d.format != SAMPLEFORMAT_IEEEFP && (d.bits == 8 || d.bits == 16);
    const std::size_t entries = std::size_t{1} << d.bits;
    // A table has 2^bits entries a channel, so it is built just when the page has more pixels than
    // that: over 256 at 8 bits, over 65536 at 16. Smaller pages are cheaper to encode pixel by
    // pixel.
    if (d.transform && integer && std::uint64_t{layout.width} * layout.height > entries) {
      d.labEncoded = LabEncodingTable(d.bits, d.icc);
    }
  } else {
    return true;
  }
  if (d.transform) return true;
  // L*a*b* has no other way to RGB here, as PixelColour leaves it black, so the page fails. CMYK
  // can fall back on the plain formula and needs no more than a note.
  if (d.model == Model::kLab) {
    FailPage("the page's colours cannot be converted: " + why);
    return false;
  }
  NotePage("the page's ICC profile is not used (" + why +
           "); its CMYK colours are converted by the plain formula");
  return true;
}

// Reads the page from top to bottom into one reused block. False, after FailPage, as soon as one
// strip cannot be read; the picture is then partly filled.
bool ReadStrips(TIFF* tiff, const Decoding& d, std::uint32_t width, std::uint32_t height,
                std::uint64_t maxBytes, FIBITMAP* picture) {
  std::uint32_t rowsPerStrip = 0;
  TIFFGetFieldDefaulted(tiff, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
  // libtiff's default for a missing tag is a huge number meaning one strip for the whole page.
  // Capping it at the height keeps the buffer to rows that exist.
  if (rowsPerStrip == 0 || rowsPerStrip > height) rowsPerStrip = height;
  Block block;
  block.stride = TIFFScanlineSize64(tiff);
  const std::size_t planes = d.contig ? 1 : d.samples;
  // Checked by division so that the product passed to AllocateBlock below cannot overflow. The
  // divisor is not zero because DecodeSamples has already refused pages without height.
  if (block.stride == 0 || block.stride > maxBytes / rowsPerStrip) {
    FailPage("the page's strips would need more memory than the limit allows");
    return false;
  }
  if (!AllocateBlock(block, planes, block.stride * rowsPerStrip, maxBytes)) return false;
  block.width = width;
  for (std::uint32_t y = 0; y < height; y += rowsPerStrip) {
    block.y0 = y;
    // The last strip may be short: 100 rows in strips of 32 end with one of 4, and fewer bytes are
    // then asked for.
    block.rows = std::min(rowsPerStrip, height - y);
    const auto wanted = static_cast<tmsize_t>(block.stride * block.rows);
    for (std::size_t p = 0; p < planes; ++p) {
      const std::uint32_t strip = TIFFComputeStrip(tiff, y, static_cast<std::uint16_t>(p));
      // A short read counts as a failure too; otherwise rows left in the reused buffer by the
      // strip before would be converted as part of this one.
      if (TIFFReadEncodedStrip(tiff, strip, block.planes[p].data(), wanted) != wanted) {
        FailPage("strip " + std::to_string(strip) + " of the page cannot be decoded");
        return false;
      }
    }
    ConvertBlock(d, block, picture, height);
  }
  return true;
}

// Reads the tiles row by row, left to right, into one reused block, and stops at the first that
// fails, like ReadStrips.
bool ReadTiles(TIFF* tiff, const Decoding& d, std::uint32_t width, std::uint32_t height,
               std::uint64_t maxBytes, FIBITMAP* picture) {
  std::uint32_t tileWidth = 0, tileLength = 0;
  if (TIFFGetField(tiff, TIFFTAG_TILEWIDTH, &tileWidth) != 1 ||
      TIFFGetField(tiff, TIFFTAG_TILELENGTH, &tileLength) != 1 || tileWidth == 0 ||
      tileLength == 0) {
    FailPage("the page's tiles have no size");
    return false;
  }
  Block block;
  block.stride = TIFFTileRowSize64(tiff);
  const std::uint64_t tileBytes = TIFFTileSize64(tiff);
  const std::size_t planes = d.contig ? 1 : d.samples;
  // Rows are addressed by stride up to the tile's length, so a tile smaller than that product
  // would be read past its end.
  if (block.stride == 0 || tileBytes < block.stride * tileLength) {
    FailPage("the page's tiles have an impossible size");
    return false;
  }
  if (!AllocateBlock(block, planes, tileBytes, maxBytes)) return false;
  // TIFF stores edge tiles at full size with padding, so the byte count is the same for each tile,
  // unlike the last strip.
  const auto wanted = static_cast<tmsize_t>(tileBytes);
  for (std::uint32_t y = 0; y < height; y += tileLength) {
    for (std::uint32_t x = 0; x < width; x += tileWidth) {
      block.x0 = x;
      block.y0 = y;
      // Leaves the padding out of the picture. On a page 300 pixels wide, the second 256-pixel
      // tile gives 44 pixels a row, while the stride still spans 256.
      block.width = std::min(tileWidth, width - x);
      block.rows = std::min(tileLength, height - y);
      for (std::size_t p = 0; p < planes; ++p) {
        const std::uint32_t tile = TIFFComputeTile(tiff, x, y, 0, static_cast<std::uint16_t>(p));
        if (TIFFReadEncodedTile(tiff, tile, block.planes[p].data(), wanted) != wanted) {
          FailPage("tile " + std::to_string(tile) + " of the page cannot be decoded");
          return false;
        }
      }
      ConvertBlock(d, block, picture, height);
    }
  }
  return true;
}

}  // namespace

// Expands a 16-bit float. For 0x3C00 the exponent is 15 and the mantissa 0, giving 1024 * 2^(15 -
// 25) = 1. The sign is applied last, so negative zero and negative infinity come out right.
float HalfToFloat(std::uint16_t bits) {
  const bool negative = (bits & 0x8000U) != 0;
  const unsigned exponent = (bits >> 10) & 0x1FU;
  const unsigned mantissa = bits & 0x3FFU;
  float value = 0.0F;
  if (exponent == 0) {
    // Exponent 0 has no implicit leading bit: the mantissa counts steps of 2^-24, and zero falls
    // out of the same formula.
    value = std::ldexp(static_cast<float>(mantissa), -24);
  } else if (exponent == 31) {
    value = mantissa == 0 ? std::numeric_limits<float>::infinity()
                          : std::numeric_limits<float>::quiet_NaN();
  } else {
    // Adding 1024 restores the implicit leading bit. The 25 is the bias of 15 plus the 10 mantissa
    // bits that make the mantissa an integer.
    value = std::ldexp(static_cast<float>(mantissa + 1024U), static_cast<int>(exponent) - 25);
  }
  return negative ? -value : value;
}

// Same scheme as HalfToFloat with wider fields: 0x3F0000 has exponent 63 and mantissa 0, giving
// 65536 * 2^(63 - 63 - 16) = 1.
float Float24ToFloat(std::uint32_t bits) {
  // Sign, 7 exponent bits with a bias of 63, 16 mantissa bits.
  const bool negative = (bits & 0x800000U) != 0;
  const unsigned exponent = (bits >> 16) & 0x7FU;
  const unsigned mantissa = bits & 0xFFFFU;
  float value = 0.0F;
  if (exponent == 0) {
    // Without the implicit bit the exponent counts as 1, not 0, so the values continue evenly
    // below the smallest normal number, in steps of 2^-78.
    value = std::ldexp(static_cast<float>(mantissa), 1 - 63 - 16);
  } else if (exponent == 127) {
    value = mantissa == 0 ? std::numeric_limits<float>::infinity()
                          : std::numeric_limits<float>::quiet_NaN();
  } else {
    value = std::ldexp(static_cast<float>(mantissa + 65536U), static_cast<int>(exponent) - 63 - 16);
  }
  return negative ? -value : value;
}

Bitmap DecodeSamples(TIFF* tiff, const PageLayout& layout, std::uint64_t maxBytes,
                     PageColour* colour) {
  // Set before anything can fail, so the caller finds a defined value even when no picture comes
  // back.
  if (colour != nullptr) *colour = PageColour::kAsStored;
  if (tiff == nullptr || !SamplesDecodable(layout)) {
    FailPage("the page's sample layout is not supported");
    return {};
  }
  Decoding d;
  d.model = ModelOf(layout.photometric);
  d.bits = layout.bitsPerSample;
  // Samples of undefined format are read as unsigned integers. Palette indexes are too, whatever
  // the page declares.
  d.format = layout.sampleFormat == SAMPLEFORMAT_VOID ? SAMPLEFORMAT_UINT : layout.sampleFormat;
  if (d.model == Model::kPalette) d.format = SAMPLEFORMAT_UINT;
  d.samples = layout.samplesPerPixel;
  d.colour = ColourSamplesOf(d.model);
  // With a single sample the two arrangements are the same, so it is treated as interleaved and
  // needs one buffer.
  d.contig = layout.planar != PLANARCONFIG_SEPARATE || d.samples == 1;
  d.minIsWhite = layout.photometric == PHOTOMETRIC_MINISWHITE;
  d.icc = layout.photometric == PHOTOMETRIC_ICCLAB;
  // Shifting by 64 would be undefined, so 64-bit samples get a divisor of 1; floating-point
  // samples do not use it.
  d.maxValue = d.bits >= 64 ? 1.0 : static_cast<double>((std::uint64_t{1} << d.bits) - 1);
  // Just the first extra sample is considered for alpha. The sample count is compared as well,
  // since PixelColour reads sample number `colour`, which has to exist within the pixel.
  const bool extraAlpha = layout.extraSamples > 0 && d.samples > d.colour &&
                          (layout.firstExtraType == EXTRASAMPLE_ASSOCALPHA ||
                           layout.firstExtraType == EXTRASAMPLE_UNASSALPHA);
  d.associated = extraAlpha && layout.firstExtraType == EXTRASAMPLE_ASSOCALPHA;
  d.alpha = extraAlpha && d.model != Model::kPalette;
  if (d.model == Model::kPalette && !ReadPalette(tiff, d)) return {};
  if (!PrepareTransform(tiff, layout, d)) return {};
  // Declared here so that the team outlives the reading of all blocks; `d.team` merely points at
  // it. Pages without a transform start no team.
  std::optional<RowTeam> team;
  if (d.transform) d.team = &team.emplace(kMaxColourHelpers);
  // Has to follow PrepareTransform, as a CMYK page whose profile proved unusable may need a
  // different format.
  d.target = TargetOf(d);
  d.cmyk8 = d.model == Model::kCmyk && d.bits == 8 && d.format == SAMPLEFORMAT_UINT &&
            d.samples == 4 && !d.alpha;
  // Grey pages keep no alpha: it is only read to divide it out of associated ones.
  if (d.model == Model::kGrey) d.alpha = d.associated;

  const std::uint32_t width = layout.width, height = layout.height;
  // Computed in 64 bits from the target's pixel size, not the file's: 1000 by 500 pixels of 16-bit
  // RGBA need 4,000,000 bytes. The check comes before the allocation, so an oversized page costs
  // nothing.
  const std::uint64_t pictureBytes =
      std::uint64_t{width} * height * (static_cast<unsigned>(TypeOf(d.target).bitsPerPixel) / 8);
  if (width == 0 || height == 0 || pictureBytes > maxBytes) {
    FailPage("the page would need more memory than the limit allows");
    return {};
  }
  Bitmap picture = AllocatePicture(d, width, height);
  if (!picture) {
    FailPage("out of memory for the page");
    return {};
  }
  // The strip or tile buffers have an allowance of their own, as FreeImage's reader needs one
  // strip beside its picture too.
  const bool done = layout.tiled ? ReadTiles(tiff, d, width, height, maxBytes, picture.get())
                                 : ReadStrips(tiff, d, width, height, maxBytes, picture.get());
  // A page that fails midway yields no picture at all, not the part decoded so far.
  if (!done) return {};
  // Reported just for pages that went through the transform. CMYK converted by the plain formula
  // stays marked as stored.
  if (colour != nullptr && d.transform) *colour = PageColour::kSrgb;
  return picture;
}

}  // namespace quarlin::engine
