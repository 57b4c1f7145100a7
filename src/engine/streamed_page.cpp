#include "engine/streamed_page.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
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
#include "engine/decode/tiff_probe.h"
#include "engine/output/jpeg_row_writer.h"
#include "engine/output/metadata_blocks.h"

namespace quarlin::engine {

namespace {

// Row bands in flight between the decoder and the encoder: enough for neither to wait on the
// other, few enough that the page's memory stays a few megabytes whatever its size.
constexpr std::size_t kBands = 4;
constexpr std::size_t kBandBytes = std::size_t{1} << 20;
constexpr unsigned kMaxRowsPerBand = 64;
// Pages from this many pixels on have a second decoding thread: decoding takes longer than
// encoding, so two decoders taking turns keep the encoder busy.
constexpr std::uint64_t kTwoDecoderPixels = std::uint64_t{1} << 20;

struct Band {
  std::vector<std::uint8_t> rows;
  unsigned count = 0;  // rows filled
};

// Bands handed from the decoding threads to the encoding one and back, in page order. Band
// number i always goes through slot i % kBands: a decoder waits only for the encoder to be
// done with band i - kBands, and the encoder only for band i itself, however many decoders
// take turns. Any thread can stop the others (a decoding error, a failed write).
class BandRing {
 public:
  explicit BandRing(std::vector<Band>& bands) : bands_(bands), next_(bands.size()) {
    for (std::size_t s = 0; s < next_.size(); ++s) next_[s] = s;
  }

  // The slot band `index` is decoded into; null once stopped.
  Band* TakeFree(std::size_t index) {
    const std::size_t s = index % bands_.size();
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return stopped_ || next_[s] == index; });
    return stopped_ ? nullptr : &bands_[s];
  }
  void PutFilled(std::size_t index) {
    {
      const std::lock_guard lock(mutex_);
      filled_[index % bands_.size()] = true;
    }
    changed_.notify_all();
  }
  // Band `index`, decoded; null once stopped.
  Band* TakeFilled(std::size_t index) {
    const std::size_t s = index % bands_.size();
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return stopped_ || (next_[s] == index && filled_[s]); });
    return stopped_ ? nullptr : &bands_[s];
  }
  // The encoder is done with band `index`: its slot takes band index + kBands.
  void PutFree(std::size_t index) {
    {
      const std::lock_guard lock(mutex_);
      const std::size_t s = index % bands_.size();
      filled_[s] = false;
      next_[s] = index + bands_.size();
    }
    changed_.notify_all();
  }
  void Stop() {
    {
      const std::lock_guard lock(mutex_);
      stopped_ = true;
    }
    changed_.notify_all();
  }

 private:
  std::vector<Band>& bands_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::size_t> next_;  // per slot: the band it holds or takes next
  std::vector<bool> filled_ = std::vector<bool>(bands_.size(), false);
  bool stopped_ = false;
};

// The encoder's header for the page: the profile and resolution the whole-page path puts on
// the page's picture, found by the same steps on a one-pixel picture of the same kind, so
// both paths keep the very same rules.
bool PageHeader(TIFF* tiff, const PageLayout& layout, int bitDepth, int flags, int iccHandling,
                int metadata, PageColour colour, JpegPageHeader& header) {
  const bool grey = bitDepth == 8;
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
  AttachMetadata(probe.get(), metadata == kMetadataNone ? PageExif{} : ReadPageExif(tiff), metadata,
                 layout.width, layout.height);
  if (!JpegHeaderFromPicture(probe.get(), flags, header)) return false;
  header.width = layout.width;
  header.height = layout.height;
  return true;
}

// How the bands of a page are shared out: `decoders` threads take turns, band by band.
struct BandPlan {
  std::size_t rowBytes = 0;
  std::uint32_t rowsPerBand = 0;
  std::size_t bandCount = 0;
  std::size_t decoders = 1;
};

// Decodes bands first, first + decoders, ... of the page; the decoding report of this thread
// is left in `report`. A failure stops the ring, and so the encoder and the other decoder.
void DecodeBands(RowSource& source, const PageLayout& layout, const BandPlan& plan,
                 std::size_t first, const ColourTransform& toSrgb, BandRing& ring,
                 PageReport& report) {
  BeginPageReport();
  bool ok = source.Prepare();
  for (std::size_t index = first; ok && index < plan.bandCount; index += plan.decoders) {
    Band* band = ring.TakeFree(index);
    if (band == nullptr) break;  // another thread gave up
    const auto top = static_cast<std::uint32_t>(index * plan.rowsPerBand);
    const unsigned count = std::min(plan.rowsPerBand, layout.height - top);
    band->count = 0;
    for (unsigned r = 0; r < count && ok; ++r) {
      std::uint8_t* line = band->rows.data() + r * plan.rowBytes;
      ok = source.Row(top + r, line);
      if (ok && toSrgb) toSrgb.Apply(line, line, layout.width);
    }
    band->count = count;
    if (ok) ring.PutFilled(index);
  }
  if (!ok) ring.Stop();
  report = CurrentPageReport();
}

// Bands of whole strips, so that a second decoder starting on a band starts on a strip.
BandPlan PlanBands(TIFF* tiff, const PageLayout& layout, int components) {
  BandPlan plan;
  plan.rowBytes = std::size_t{layout.width} * static_cast<unsigned>(components);
  plan.rowsPerBand = static_cast<std::uint32_t>(
      std::clamp<std::size_t>(kBandBytes / plan.rowBytes, 1, kMaxRowsPerBand));
  std::uint32_t rowsPerStrip = 0;
  TIFFGetFieldDefaulted(tiff, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
  const bool wholeStrips = rowsPerStrip > 0 && rowsPerStrip <= plan.rowsPerBand;
  if (wholeStrips) plan.rowsPerBand -= plan.rowsPerBand % rowsPerStrip;
  plan.bandCount = (layout.height - 1) / plan.rowsPerBand + 1;
  const bool large = std::uint64_t{layout.width} * layout.height >= kTwoDecoderPixels;
  if (wholeStrips && large && plan.bandCount > 1) plan.decoders = 2;
  return plan;
}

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
  // Converted to sRGB row by row when that is asked and the page's profile allows it; CMYK
  // pages keep their colours as the plain formula gives them, and deep grey pages are left
  // to the whole-page path for it.
  ColourTransform toSrgb;
  const bool eightBitRows = kind == RowKind::kAsStored || kind == RowKind::kJpegRgb;
  if (iccHandling == kIccSrgb && !layout.iccProfile.empty() && eightBitRows) {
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
  BandPlan plan = PlanBands(tiff, layout, components);
  // Deep grey is read whole by its own two threads first; a colour transform is one thread's.
  TiffHandle second;
  RowKind secondKind{};
  if (plan.decoders == 2 && kind != RowKind::kDeepGrey && !toSrgb) second = ReopenPage(tiff);
  if (!second || !RowKindOf(second.get(), layout, secondKind) || secondKind != kind) {
    plan.decoders = 1;
  }
  std::vector<Band> bands(kBands);
  try {
    for (Band& band : bands) band.rows.resize(plan.rowBytes * plan.rowsPerBand);
  } catch (const std::bad_alloc&) {
    problem = "the page would need more memory than is available";
    return false;
  }

  PageReport decoding[2];
  std::string encoding;
  const bool saved = SaveThrough(
      request,
      [&](std::FILE* out) {
        BandRing ring(bands);
        JpegRowWriter writer(out);
        RowSource source(tiff, layout, kind, components);
        std::optional<RowSource> secondSource;
        std::vector<std::thread> decoders;
        try {
          decoders.emplace_back(DecodeBands, std::ref(source), std::cref(layout), std::cref(plan),
                                0, std::cref(toSrgb), std::ref(ring), std::ref(decoding[0]));
          if (plan.decoders == 2) {
            secondSource.emplace(second.get(), layout, kind, components);
            decoders.emplace_back(DecodeBands, std::ref(*secondSource), std::cref(layout),
                                  std::cref(plan), 1, std::cref(toSrgb), std::ref(ring),
                                  std::ref(decoding[1]));
          }
        } catch (const std::system_error&) {
          ring.Stop();
          for (std::thread& decoder : decoders) decoder.join();
          encoding = "no thread could be started to decode the page";
          return false;
        }
        bool encoded = writer.Start(header);
        std::uint32_t rows = 0;
        for (std::size_t index = 0; encoded && index < plan.bandCount; ++index) {
          Band* band = ring.TakeFilled(index);
          if (band == nullptr) break;
          encoded = writer.WriteRows(band->rows.data(), band->count, plan.rowBytes);
          rows += band->count;
          ring.PutFree(index);
        }
        if (!encoded) ring.Stop();
        for (std::thread& decoder : decoders) decoder.join();
        const bool decoded = rows == layout.height && !decoding[0].failed && !decoding[1].failed;
        if (encoded && decoded) encoded = writer.Finish();
        if (!encoded) encoding = writer.Problem();
        return encoded && decoded;
      },
      problem);
  // The decoders' messages belong to this page, whichever thread heard them.
  for (const PageReport& report : decoding) {
    if (report.failed) {
      FailPage(report.reason.empty() ? std::string("the page cannot be decoded") : report.reason);
    }
  }
  if (!saved && problem.empty()) problem = encoding;
  return saved;
}

}  // namespace quarlin::engine
