/*
 * Delivers a page's rows one at a time for encoding, without a whole-page picture in between.
 * RowKindOf first decides whether the layout qualifies and sets up the JPEG codec; a RowSource of
 * that kind then needs a successful Prepare before the first Row. Most kinds are read scanline by
 * scanline, pages in separate planes come from a cached band of strips, and deep grey is read
 * completely in Prepare, on several threads if large, because its stretch depends on the whole
 * page's range. Failures return false and leave their reason in the calling thread's page report.
 */
#include "engine/decode/row_source.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>
#include <string>
#include <system_error>
#include <thread>

#include "engine/decode/cmyk.h"
#include "engine/decode/colour_transform.h"
#include "engine/decode/page_messages.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace quarlin::engine {

namespace {

bool OneOf(const PageLayout& layout, std::uint16_t photometric, unsigned samples, unsigned bits) {
  return layout.photometric == photometric && layout.samplesPerPixel == samples &&
         layout.bitsPerSample == bits;
}

unsigned SampleBytes(RowKind kind) { return kind == RowKind::kDeepGrey ? 2 : 1; }

// With a single sample per pixel, separate and contiguous storage are the same, so such a page
// takes the ordinary path.
bool Separate(const PageLayout& layout) {
  return layout.planar == PLANARCONFIG_SEPARATE && layout.samplesPerPixel > 1;
}

// A page in separate planes is read a strip of every plane at a time: beyond this, a strip is
// better read into the whole page.
constexpr std::uint64_t kMaxSeparateStripBytes = std::uint64_t{4} << 20;

}  // namespace

// `kind` may already be set when a later check returns false, so it means something only after
// true.
bool RowKindOf(TIFF* tiff, const PageLayout& layout, RowKind& kind) {
  if (layout.tiled) return false;
  const PageDecoder decoder = ChooseDecoder(layout);
  const bool lab =
      layout.photometric == PHOTOMETRIC_CIELAB || layout.photometric == PHOTOMETRIC_ICCLAB;
  if (decoder == PageDecoder::kPlain &&
      (OneOf(layout, PHOTOMETRIC_RGB, 3, 8) || OneOf(layout, PHOTOMETRIC_MINISBLACK, 1, 8))) {
    kind = RowKind::kAsStored;
  } else if (decoder == PageDecoder::kPlain && layout.photometric == PHOTOMETRIC_YCBCR) {
    kind = RowKind::kJpegRgb;
  } else if (decoder == PageDecoder::kPlain && OneOf(layout, PHOTOMETRIC_MINISBLACK, 1, 16)) {
    kind = RowKind::kDeepGrey;
  } else if (decoder == PageDecoder::kSamples && OneOf(layout, PHOTOMETRIC_SEPARATED, 4, 8) &&
             layout.inkSet == INKSET_CMYK && layout.extraSamples == 0 &&
             (layout.sampleFormat == SAMPLEFORMAT_UINT ||
              layout.sampleFormat == SAMPLEFORMAT_VOID)) {
    kind = DecoderConvertsToSrgb(layout.photometric, layout.iccProfile) ? RowKind::kCmykProfiled
                                                                        : RowKind::kCmyk;
  } else if (decoder == PageDecoder::kSamples && lab && layout.samplesPerPixel == 3 &&
             layout.bitsPerSample == 8 && layout.extraSamples == 0 &&
             (layout.sampleFormat == SAMPLEFORMAT_UINT ||
              layout.sampleFormat == SAMPLEFORMAT_VOID)) {
    kind = RowKind::kLab;
  } else {
    return false;
  }
  const bool separate = Separate(layout);
  // Row hands pages in separate planes to SeparateRow before it looks at the kind, and that only
  // copies samples. Kinds that need converting there, such as plain CMYK or deep grey, would come
  // out unconverted.
  if (separate && kind != RowKind::kAsStored && kind != RowKind::kLab) return false;
  // The JPEG codec upsamples and converts YCbCr itself, as the whole-page decoder asks it to.
  if (kind == RowKind::kJpegRgb &&
      TIFFSetField(tiff, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB) != 1) {
    return false;
  }
  const std::uint64_t planeRowBytes =
      std::uint64_t{layout.width} * (separate ? 1U : layout.samplesPerPixel) * SampleBytes(kind);
  // Row lets libtiff write a scanline straight into a buffer of this size, so any other size is
  // refused. For JPEG pages the colour mode has to be set before this, since it changes the
  // scanline size libtiff reports.
  if (static_cast<std::uint64_t>(TIFFScanlineSize64(tiff)) != planeRowBytes) return false;
  if (!separate) return true;
  std::uint32_t rowsPerStrip = 0;
  TIFFGetFieldDefaulted(tiff, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
  // Without the tag, libtiff's default is the largest 32-bit number, meaning one strip for the
  // page; the minimum brings it down to the height.
  const std::uint32_t stripRows =
      rowsPerStrip == 0 ? layout.height : std::min(rowsPerStrip, layout.height);
  // RGB 2000 pixels wide in strips of 64 rows needs 384,000 bytes and passes; the same page as one
  // strip of 3000 rows needs 18,000,000 and does not.
  return planeRowBytes * stripRows * layout.samplesPerPixel <= kMaxSeparateStripBytes;
}

int DecodedDepth(RowKind kind, const PageLayout& layout) {
  switch (kind) {
    case RowKind::kAsStored: return 8 * layout.samplesPerPixel;
    case RowKind::kDeepGrey: return 16;
    case RowKind::kJpegRgb:
    case RowKind::kCmyk:
    case RowKind::kCmykProfiled:
    case RowKind::kLab: break;
  }
  return 24;
}

// The decoded depth of 16 is not accepted for deep grey, because Row turns its samples into 8-bit
// levels.
bool WritableDepth(RowKind kind, const PageLayout& layout, int depth) {
  return kind == RowKind::kDeepGrey ? depth == 8 || depth == 24
                                    : depth == DecodedDepth(kind, layout);
}

// The width is widened first so that the product is formed in 64 bits: 5000 by 7000 pixels hold
// 70,000,000 bytes.
std::uint64_t HeldPageBytes(RowKind kind, const PageLayout& layout) {
  return kind == RowKind::kDeepGrey ? std::uint64_t{layout.width} * layout.height * 2 : 0;
}

// Sets up only what Row will use for this page. A non-null planes_ is also what later sends Row to
// SeparateRow.
bool RowSource::Prepare() {
  if (Separate(layout_)) {
    planes_ = std::make_unique<BandReader>(tiff_, layout_,
                                           std::size_t{layout_.width} * layout_.samplesPerPixel);
    return planes_->Prepare();
  }
  switch (kind_) {
    case RowKind::kCmyk: stored_.resize(std::size_t{layout_.width} * 4); return true;
    case RowKind::kDeepGrey: return ReadDeepGrey();
    default: return true;
  }
}

// Keeps the last band read, so rows asked for in order read each band once. A failed read leaves
// band_ null, and the next call tries again.
bool RowSource::SeparateRow(std::uint32_t y, std::uint8_t* out) {
  if (band_ == nullptr || y < bandTop_ || y >= bandTop_ + bandCount_) {
    const std::uint32_t rows = planes_->BandRows();
    // Bands start at multiples of the band height. With 64 rows a band and a page of 150, row 130
    // lies in the band from 128, which holds the last 22 rows.
    bandTop_ = y - y % rows;
    bandCount_ = std::min(rows, layout_.height - bandTop_);
    band_ = planes_->Read(bandTop_, bandCount_);
    if (band_ == nullptr) return false;  // the reader said why
  }
  const std::size_t rowBytes = std::size_t{layout_.width} * layout_.samplesPerPixel;
  std::memcpy(out, band_ + (y - bandTop_) * rowBytes, rowBytes);
  return true;
}

namespace {

// Widens [low, high] to the range of `count` samples.
void WidenRange(const std::uint16_t* samples, std::size_t count, std::uint16_t& low,
                std::uint16_t& high) {
  // `low` and `high` are both input and output, so a range can grow over many calls; callers start
  // it at 65535 and 0, which the first sample replaces.
  std::size_t i = 0;
#if defined(__SSE2__)
  // Eight samples a step: the range is found while the encoder waits for it.
  if (count >= 8) {
    __m128i lows = _mm_set1_epi16(static_cast<short>(low));
    __m128i highs = _mm_set1_epi16(static_cast<short>(high));
    for (; i + 8 <= count; i += 8) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(samples + i));
      // SSE2 has no unsigned 16-bit minimum or maximum: a saturating difference gives them.
      lows = _mm_sub_epi16(lows, _mm_subs_epu16(lows, v));
      // For a high of 100, a sample of 300 adds 200 and gives 300, while a sample of 50 saturates
      // to 0 and leaves 100.
      highs = _mm_add_epi16(highs, _mm_subs_epu16(v, highs));
    }
    alignas(16) std::uint16_t laneLows[8], laneHighs[8];
    _mm_store_si128(reinterpret_cast<__m128i*>(laneLows), lows);
    _mm_store_si128(reinterpret_cast<__m128i*>(laneHighs), highs);
    // Each lane has its own extremes of every eighth sample; these are folded into one range.
    for (int k = 0; k < 8; ++k) {
      low = std::min(low, laneLows[k]);
      high = std::max(high, laneHighs[k]);
    }
  }
#endif
  // Takes what the steps of eight leave, such as the last 3 of 19 samples, or all of them without
  // SSE2.
  for (; i < count; ++i) {
    low = std::min(low, samples[i]);
    high = std::max(high, samples[i]);
  }
}

// Deep grey strips [first, end) of the page `tiff` stands on into `page`, widening the range
// [low, high] to theirs; false with the reason in this thread's page report.
bool ReadDeepStrips(TIFF* tiff, const PageLayout& layout, std::uint32_t rowsPerStrip,
                    std::uint32_t first, std::uint32_t end, std::uint16_t* page, std::uint16_t& low,
                    std::uint16_t& high) {
  // Each strip lands at its own place in `page`, so callers with disjoint strip ranges and
  // separate handles can fill the same page at once.
  const std::uint32_t width = layout.width, height = layout.height;
  for (std::uint32_t strip = first; strip < end; ++strip) {
    const std::uint32_t y = strip * rowsPerStrip;
    // The last strip may be short: at 32 rows a strip, strip 3 of a 100-row page starts at row 96
    // and has 4 rows.
    const std::size_t count = std::size_t{width} * std::min(rowsPerStrip, height - y);
    std::uint16_t* samples = page + std::size_t{width} * y;
    const auto wanted = static_cast<tmsize_t>(count * 2);
    const tmsize_t got = TIFFReadEncodedStrip(tiff, strip, samples, wanted);
    // A short strip fails as well as an undecodable one, since the page buffer is not zeroed and
    // the rest would be whatever the memory held.
    if (got != wanted) {
      FailPage("strip " + std::to_string(strip) + " of the page " +
               (got < 0 ? std::string("cannot be decoded")
                        : "holds " + std::to_string(got) + " bytes where the page needs " +
                              std::to_string(wanted)));
      return false;
    }
    WidenRange(samples, count, low, high);  // while the strip is still in the cache
  }
  return true;
}

// Pages from this many pixels on are decoded in shares side by side.
constexpr std::uint64_t kSplitPixels = std::uint64_t{1} << 20;

}  // namespace

namespace {

// One share of a deep grey page's strips, decoded on a thread of its own.
struct DeepShare {
  // The share's thread fills in the range, `read` and the report; the thread that started it looks
  // at them only after joining.
  TiffHandle handle;
  std::uint32_t first = 0, end = 0;
  std::uint16_t low = std::numeric_limits<std::uint16_t>::max(), high = 0;
  bool read = false;
  PageReport report;
  std::thread thread;
};

}  // namespace

bool RowSource::ReadDeepGrey() {
  const std::uint32_t width = layout_.width, height = layout_.height;
  // Allocated without throwing, so that running out of memory becomes a failed page, and left
  // uninitialised because the strips overwrite all of it.
  page_.reset(new (std::nothrow) std::uint16_t[std::size_t{width} * height]);
  levels_.reset(new (std::nothrow) GreyLevels);
  if (!page_ || !levels_) {
    FailPage("out of memory for the page");
    return false;
  }
  std::uint32_t rowsPerStrip = 0;
  TIFFGetFieldDefaulted(tiff_, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
  if (rowsPerStrip == 0 || rowsPerStrip > height) rowsPerStrip = height;
  // Rounds up: 100 rows at 32 a strip make 99 / 32 + 1 = 4 strips.
  const std::uint32_t strips = (height - 1) / rowsPerStrip + 1;
  // Nothing can be encoded before the page's range is known, so the encoder's share of the
  // machine, and the threads the page was given, decode the other shares of the strips
  // meanwhile, each through a handle of its own.
  const bool large = std::uint64_t{width} * height >= kSplitPixels;
  const unsigned threads = large ? std::min<unsigned>(deepGreyThreads_, strips) : 1;
  std::vector<DeepShare> shares;
  for (unsigned t = 1; t < threads; ++t) {
    TiffHandle handle = ReopenPage(tiff_);
    // Fewer handles only mean fewer shares; the split below counts those that were opened.
    if (!handle) break;
    shares.emplace_back().handle = std::move(handle);
  }
  const auto parts = static_cast<std::uint32_t>(shares.size() + 1);
  for (std::uint32_t k = 0; k < shares.size(); ++k) {
    // This thread keeps the first part. Ten strips in three parts give it 0 to 2, and the shares 3
    // to 5 and 6 to 9, without gap or overlap.
    shares[k].first = strips * (k + 1) / parts;
    shares[k].end = strips * (k + 2) / parts;
  }
  // The threads hold references into `shares`, so the vector must not grow from here on.
  for (DeepShare& share : shares) {
    try {
      share.thread = std::thread([&share, this, rowsPerStrip] {
        // Page reports belong to a thread, so the worker starts its own and copies it into the
        // share before it ends.
        BeginPageReport();
        share.read = ReadDeepStrips(share.handle.get(), layout_, rowsPerStrip, share.first,
                                    share.end, page_.get(), share.low, share.high);
        share.report = CurrentPageReport();
      });
    } catch (const std::system_error&) {
      // This thread reads the share itself, after its own.
    }
  }
  std::uint16_t low = std::numeric_limits<std::uint16_t>::max(), high = 0;
  // A failure here must not return yet: the workers still write into page_, and destroying a
  // joinable std::thread ends the process.
  bool read =
      ReadDeepStrips(tiff_, layout_, rowsPerStrip, 0, strips / parts, page_.get(), low, high);
  for (DeepShare& share : shares) {
    if (share.thread.joinable()) {
      share.thread.join();
    } else if (read) {
      share.read = ReadDeepStrips(tiff_, layout_, rowsPerStrip, share.first, share.end, page_.get(),
                                  share.low, share.high);
    }
  }
  if (!read) return false;
  for (const DeepShare& share : shares) {
    // A share can deliver every byte and still have had an error reported, which fails the page
    // too. Its reason is passed on to this thread's report, the one the caller sees.
    if (!share.read || share.report.failed) {
      FailPage(share.report.reason.empty() ? std::string("the page cannot be decoded")
                                           : share.report.reason);
      return false;
    }
    low = std::min(low, share.low);
    high = std::max(high, share.high);
  }
  // One table is built from the merged range; a table per share would give the same sample
  // different greys in different parts of the page.
  if (!StretchLevels(low, high, *levels_)) {
    FailPage("out of memory for the page");
    return false;
  }
  return true;
}

// Prepare must have succeeded. `out` needs `components_` bytes a pixel, but four for CMYK with a
// profile, which is passed on as stored.
bool RowSource::Row(std::uint32_t y, std::uint8_t* out) {
  const std::uint32_t width = layout_.width;
  const auto failed = [y] {
    FailPage("row " + std::to_string(y + 1) + " of the page cannot be decoded");
    return false;
  };
  if (planes_) return SeparateRow(y, out);
  switch (kind_) {
    case RowKind::kAsStored:
    case RowKind::kJpegRgb:
    case RowKind::kCmykProfiled:
    case RowKind::kLab: return TIFFReadScanline(tiff_, out, y, 0) >= 0 || failed();
    case RowKind::kCmyk: {
      // A stored CMYK row is a third longer than the RGB row made from it, so it is read into a
      // buffer of its own.
      if (TIFFReadScanline(tiff_, stored_.data(), y, 0) < 0) return failed();
      const std::uint8_t* in = stored_.data();
      for (std::uint32_t x = 0; x < width; ++x, in += 4, out += 3) {
        const Rgb8 rgb = CmykToRgb8(in[0], in[1], in[2], in[3]);
        out[0] = rgb.red;
        out[1] = rgb.green;
        out[2] = rgb.blue;
      }
      return true;
    }
    case RowKind::kDeepGrey: {
      // Nothing is decoded here: the row is looked up in the page Prepare read, each sample being
      // an index into the level table.
      const std::uint16_t* in = page_.get() + std::size_t{width} * y;
      const GreyLevels& levels = *levels_;
      if (components_ == 1) {
        for (std::uint32_t x = 0; x < width; ++x) out[x] = levels[in[x]];
      } else {
        for (std::uint32_t x = 0; x < width; ++x, out += 3) {
          out[0] = out[1] = out[2] = levels[in[x]];
        }
      }
      return true;
    }
  }
  return failed();
}

}  // namespace quarlin::engine
