#include "engine/streamed_page.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <new>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

#include "engine/decode/loading.h"
#include "engine/decode/page_colour.h"
#include "engine/decode/page_messages.h"
#include "engine/decode/page_metadata.h"
#include "engine/decode/rgb_memo.h"
#include "engine/decode/tiff_probe.h"
#include "engine/output/jpeg_row_writer.h"
#include "engine/output/metadata_blocks.h"
#include "engine/output/page_iptc.h"
#include "engine/page_budget.h"

namespace quarlin::engine {

namespace {

// Row bands in flight between the decoder and the encoder: enough for neither to wait on the
// other, few enough that the page's memory stays a few megabytes whatever its size. A page
// converted to sRGB has one more band for each thread converting them.
constexpr std::size_t kBands = 4;
constexpr std::size_t kBandBytes = std::size_t{1} << 20;
constexpr unsigned kMaxRowsPerBand = 64;
// Threads converting bands to sRGB beside the decoder's and the encoder's: one of the page's
// own, and as many of the run's free slots as are free up to this. lcms2 takes about as long
// for a row as libtiff and libjpeg together, so three keep it off the page's critical path.
constexpr unsigned kMaxBorrowedConverters = 2;

struct Band {
  std::vector<std::uint8_t> rows;       // as decoded
  std::vector<std::uint8_t> converted;  // when conversion changes the row's size (CMYK to RGB)
  unsigned count = 0;                   // rows filled
  bool ready = false;                   // converted, or needing no conversion

  // The rows the encoder takes.
  const std::uint8_t* Written() const { return converted.empty() ? rows.data() : converted.data(); }
};

// The rows of a page's bands: pixels, and bytes of a row as decoded and as written; the two
// differ for CMYK rows, converted to RGB beside them rather than in place.
struct RowShape {
  unsigned width = 0;
  std::size_t decodedBytes = 0;
  std::size_t writtenBytes = 0;

  bool InPlace() const { return decodedBytes == writtenBytes; }
};

// Bands handed from the decoding thread through the converting ones (when the page is
// converted to sRGB) to the encoding one and back. The encoder takes them in page order
// whichever converter finished first. Either end can stop the other: the decoder by closing
// (no more bands), the encoder by cancelling.
class BandQueue {
 public:
  explicit BandQueue(std::vector<Band>& bands) {
    for (Band& band : bands) free_.push_back(&band);
  }

  Band* TakeFree() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return cancelled_ || !free_.empty(); });
    if (cancelled_) return nullptr;
    Band* band = free_.front();
    free_.pop_front();
    return band;
  }
  // A decoded band, in page order; one not `ready` waits for a converter.
  void PutDecoded(Band* band, bool ready) {
    {
      const std::lock_guard lock(mutex_);
      band->ready = ready;
      inOrder_.push_back(band);
      if (!ready) unconverted_.push_back(band);
    }
    changed_.notify_all();
  }
  // The next band to convert, or none once the encoder gave up or the decoder closed the
  // queue and every band was taken.
  Band* TakeUnconverted() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return cancelled_ || closed_ || !unconverted_.empty(); });
    if (cancelled_ || unconverted_.empty()) return nullptr;
    Band* band = unconverted_.front();
    unconverted_.pop_front();
    return band;
  }
  void PutConverted(Band* band) {
    {
      const std::lock_guard lock(mutex_);
      band->ready = true;
    }
    changed_.notify_all();
  }
  // The next band in page order once it is ready, or none once the decoder closed the queue
  // and all were taken.
  Band* TakeReady() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return inOrder_.empty() ? closed_ : inOrder_.front()->ready; });
    if (inOrder_.empty()) return nullptr;
    Band* band = inOrder_.front();
    inOrder_.pop_front();
    return band;
  }
  void PutFree(Band* band) {
    {
      const std::lock_guard lock(mutex_);
      free_.push_back(band);
    }
    changed_.notify_all();
  }
  void Close() {
    {
      const std::lock_guard lock(mutex_);
      closed_ = true;
    }
    changed_.notify_all();
  }
  void Cancel() {
    {
      const std::lock_guard lock(mutex_);
      cancelled_ = true;
    }
    changed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Band*> free_;
  std::deque<Band*> inOrder_;      // decoded, for the encoder
  std::deque<Band*> unconverted_;  // decoded, for a converter
  bool closed_ = false;
  bool cancelled_ = false;
};

// The encoder's header for the page: the profile, resolution and metadata blocks the
// whole-page path puts on the page's picture, found by the same steps (on a one-pixel picture
// of the same kind where an XMP packet needs FreeImage's metadata model), so both paths keep
// the very same rules.
bool PageHeader(TIFF* tiff, const PageLayout& layout, int bitDepth, int flags, int iccHandling,
                int metadata, PageColour colour, JpegPageHeader& header) {
  const bool grey = bitDepth == 8;
  const PageExif exif = metadata == kMetadataNone ? PageExif{} : ReadPageExif(tiff);
  if (metadata == kMetadataNone || !HasXmpPacket(tiff)) {
    // Without an XMP packet the probe would carry the resolution, the profile and the IPTC
    // and EXIF blocks, none of which needs a picture: a run of such pages never has to load
    // FreeImage.
    const DotsPerMetre resolution = PageResolution(tiff);
    const std::vector<std::uint8_t>* profile = OutputProfileFor(layout, colour, iccHandling, grey);
    if (!PlainJpegHeader(layout.width, layout.height, grey ? 1 : 3, flags, resolution.x,
                         resolution.y, profile, header)) {
      return false;
    }
    // In the order the picture path builds them, so their notes come in the same order.
    if (metadata != kMetadataNone) header.iptc = BuildIptcSegment(exif.iptc, metadata);
    const bool hasProfile = profile != nullptr;
    header.exifRaw = BuildExifBlock(
        exif, metadata,
        WrittenPageOf(layout.width, layout.height, resolution.x, resolution.y,
                      hasProfile ? profile->data() : nullptr, hasProfile ? profile->size() : 0));
    return true;
  }
  Bitmap probe(FreeImage_Allocate(1, 1, grey ? 8 : 24));
  if (!probe) return false;
  if (grey) {
    RGBQUAD* palette = FreeImage_GetPalette(probe.get());
    for (unsigned i = 0; i < 256; ++i) {
      const auto v = static_cast<BYTE>(i);
      palette[i] = RGBQUAD{v, v, v, 0};
    }
  }
  CopyResolution(tiff, probe.get());
  CopyXmpPacket(tiff, probe.get());
  AttachOutputProfile(probe.get(), layout, colour, iccHandling);
  AttachMetadata(probe.get(), exif, metadata, layout.width, layout.height);
  if (!JpegHeaderFromPicture(probe.get(), flags, header)) return false;
  header.width = layout.width;
  header.height = layout.height;
  return true;
}

// Converts rows to sRGB in place; RGB rows through a memo of the colours seen last. One for
// each thread that converts.
class RowConverter {
 public:
  RowConverter(const ColourTransform& toSrgb, const RowShape& shape)
      : toSrgb_(toSrgb), width_(shape.width) {
    if (!shape.InPlace() || shape.writtenBytes != std::size_t{shape.width} * 3) return;
    try {
      memo_.emplace(toSrgb);
    } catch (const std::bad_alloc&) {
      // Without the memo every pixel goes to lcms2: slower, the same pixels.
    }
  }

  // Row `r` of `band`, into its converted rows when they are apart.
  void Apply(Band& band, unsigned r, const RowShape& shape) {
    std::uint8_t* line = band.rows.data() + r * shape.decodedBytes;
    if (memo_) {
      memo_->Apply(line, width_);
    } else if (shape.InPlace()) {
      toSrgb_.Apply(line, line, width_);
    } else {
      toSrgb_.Apply(line, band.converted.data() + r * shape.writtenBytes, width_);
    }
  }

 private:
  const ColourTransform& toSrgb_;
  unsigned width_;
  std::optional<RgbMemo> memo_;
};

// Decodes every row of the page into bands, in order; the decoding report of this thread is
// left in `report`. The rows are converted to sRGB here through `here` when it is given, or
// left for the converter threads when `forConverters`.
void DecodeRows(RowSource& source, const PageLayout& layout, const RowShape& shape,
                unsigned rowsPerBand, const ColourTransform* here, bool forConverters,
                BandQueue& queue, PageReport& report) {
  BeginPageReport();
  std::optional<RowConverter> converter;
  if (here != nullptr) converter.emplace(*here, shape);
  std::uint32_t row = 0;
  if (!source.Prepare()) row = layout.height;
  while (row < layout.height && !CurrentPageReport().failed) {
    Band* band = queue.TakeFree();
    if (band == nullptr) break;  // the encoder gave up
    const unsigned count = std::min<std::uint32_t>(rowsPerBand, layout.height - row);
    band->count = 0;
    for (unsigned r = 0; r < count; ++r, ++row) {
      if (!source.Row(row, band->rows.data() + r * shape.decodedBytes)) break;
      if (converter) converter->Apply(*band, r, shape);
      ++band->count;
    }
    queue.PutDecoded(band, !forConverters);
  }
  report = CurrentPageReport();
  queue.Close();
}

// Converts decoded bands to sRGB until the queue has no more.
void ConvertBands(const ColourTransform& toSrgb, const RowShape& shape, BandQueue& queue) {
  RowConverter converter(toSrgb, shape);
  while (Band* band = queue.TakeUnconverted()) {
    for (unsigned r = 0; r < band->count; ++r) converter.Apply(*band, r, shape);
    queue.PutConverted(band);
  }
}

// The threads converting a page's bands; joined when the object goes, after the queue was
// closed or cancelled.
class Converters {
 public:
  Converters(const ColourTransform& toSrgb, const RowShape& shape, unsigned wanted,
             BandQueue& queue) {
    for (unsigned i = 0; i < wanted; ++i) {
      try {
        threads_.emplace_back(ConvertBands, std::cref(toSrgb), std::cref(shape), std::ref(queue));
      } catch (const std::system_error&) {
        break;  // fewer converters, or the decoder converts
      }
    }
  }
  ~Converters() {
    for (std::thread& thread : threads_) thread.join();
  }
  Converters(const Converters&) = delete;
  Converters& operator=(const Converters&) = delete;

  bool Running() const noexcept { return !threads_.empty(); }

 private:
  std::vector<std::thread> threads_;
};

}  // namespace

bool PipelineKeepsPixels(const settings::Settings& s, int formatCode, int bitDepth) {
  const bool rotates = s.doImageRotation != 0 && s.imageRotation % 360 != 0;
  return formatCode == FIF_JPEG && !rotates && s.doImageResize == 0 &&
         s.doImageFlipHorizontal == 0 && s.doImageFlipVertical == 0 &&
         s.doImageColorCorrection == 0 && s.doImageGreyscale == 0 && s.doImageThreshold == 0 &&
         s.doImageDither == 0 && s.doFrame == 0 && s.doWatermark == 0 &&
         (bitDepth == 0 || bitDepth == 24 || bitDepth == 8);
}

bool StreamableLayout(TIFF* tiff, const PageLayout& layout, RowKind& kind) {
  if (layout.width == 0 || layout.height == 0 || layout.width > 65500 || layout.height > 65500) {
    return false;
  }
  // A page with a sub-directory or an EXIF directory may bring a thumbnail along, which only
  // the whole-page writer stores.
  std::uint64_t exif = 0;
  std::uint16_t subCount = 0;
  std::uint64_t* subOffsets = nullptr;
  if (TIFFGetField(tiff, TIFFTAG_EXIFIFD, &exif) == 1 ||
      TIFFGetField(tiff, TIFFTAG_SUBIFD, &subCount, &subOffsets) == 1) {
    return false;
  }
  // A page with a short strip is the whole-page path's to refuse, with its reason.
  return !layout.tiled && ShortStoredBlock(tiff, layout).empty() && RowKindOf(tiff, layout, kind);
}

bool StreamPage(TIFF* tiff, const PageLayout& layout, RowKind kind, int bitDepth,
                const SaveRequest& request, int iccHandling, int metadata, std::string& problem) {
  // Converted to sRGB row by row when that is asked and the page's profile allows it, and
  // CMYK pages with a profile to use always (without, the plain formula gives their colours);
  // deep grey pages are left to the whole-page path for it.
  ColourTransform toSrgb;
  const bool eightBitRows = kind == RowKind::kAsStored || kind == RowKind::kJpegRgb;
  if (kind == RowKind::kCmykProfiled) {
    std::string why;
    toSrgb = CmykToSrgb(layout.iccProfile, TransformInput::kCmyk8, TransformOutput::kRgb8, why);
    if (!toSrgb) {
      NotePage("the page's ICC profile is not used (" + why +
               "); its CMYK colours are converted by the plain formula");
      kind = RowKind::kCmyk;
    }
  } else if (iccHandling == kIccSrgb && !layout.iccProfile.empty() && eightBitRows) {
    std::string why;
    toSrgb = RowsToSrgb(layout.iccProfile, layout.samplesPerPixel == 1, why);
  }
  const PageColour colour = toSrgb ? PageColour::kSrgb : PageColour::kAsStored;
  JpegPageHeader header;
  if (!PageHeader(tiff, layout, bitDepth, request.flags, iccHandling, metadata, colour, header)) {
    problem = "the page could not be prepared for saving";
    return false;
  }
  const int components = bitDepth == 8 ? 1 : 3;
  const std::size_t rowBytes = std::size_t{layout.width} * components;
  RowShape shape{layout.width, rowBytes, rowBytes};
  if (kind == RowKind::kCmykProfiled) shape.decodedBytes = std::size_t{layout.width} * 4;
  const auto rowsPerBand = static_cast<unsigned>(
      std::clamp<std::size_t>(kBandBytes / shape.decodedBytes, 1, kMaxRowsPerBand));
  // The conversion is as slow as decoding and encoding together: it gets threads of its own.
  const BorrowedSlots helpers(toSrgb ? kMaxBorrowedConverters : 0);
  const unsigned converters = toSrgb ? 1 + helpers.Count() : 0;
  std::vector<Band> bands(kBands + converters);
  try {
    for (Band& band : bands) {
      band.rows.resize(shape.decodedBytes * rowsPerBand);
      if (!shape.InPlace()) band.converted.resize(shape.writtenBytes * rowsPerBand);
    }
  } catch (const std::bad_alloc&) {
    problem = "the page would need more memory than is available";
    return false;
  }

  PageReport decoding;
  std::string encoding;
  const bool saved = SaveThrough(
      request,
      [&](std::FILE* out) {
        BandQueue queue(bands);
        JpegRowWriter writer(out);
        RowSource source(tiff, layout, kind, components);
        std::uint32_t rows = 0;
        bool encoded = false;
        {
          const Converters converting(toSrgb, shape, converters, queue);
          const ColourTransform* here = toSrgb && !converting.Running() ? &toSrgb : nullptr;
          std::thread decoder;
          try {
            decoder = std::thread(DecodeRows, std::ref(source), std::cref(layout), std::cref(shape),
                                  rowsPerBand, here, converting.Running(), std::ref(queue),
                                  std::ref(decoding));
          } catch (const std::system_error&) {
            queue.Cancel();
            encoding = "no thread could be started to decode the page";
            return false;
          }
          encoded = writer.Start(header);
          while (Band* band = queue.TakeReady()) {
            if (encoded) encoded = writer.WriteRows(band->Written(), band->count, rowBytes);
            rows += band->count;
            if (!encoded) {
              queue.Cancel();
              break;
            }
            queue.PutFree(band);
          }
          decoder.join();
          // Converters still waiting for bands learn there are none.
          queue.Cancel();
        }
        if (encoded && rows == layout.height && !decoding.failed) encoded = writer.Finish();
        if (!encoded && encoding.empty()) encoding = writer.Problem();
        return encoded && rows == layout.height && !decoding.failed;
      },
      problem);
  // The decoder's messages belong to this page, whichever thread heard them.
  if (decoding.failed) {
    FailPage(decoding.reason.empty() ? std::string("the page cannot be decoded") : decoding.reason);
  }
  if (!saved && problem.empty()) problem = encoding;
  return saved;
}

}  // namespace quarlin::engine
