#include "engine/streamed_page.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <future>
#include <memory>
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

// Row bands in flight between the decoders and the encoder: enough for neither to wait on the
// other, few enough that the page's memory stays a few megabytes whatever its size. A page
// converted to sRGB has one more band for each thread converting them.
constexpr std::size_t kBands = 4;
constexpr std::size_t kBandBytes = std::size_t{1} << 20;
constexpr unsigned kMaxRowsPerBand = 64;
// Pages from this many pixels on have a second decoding thread: decoding takes longer than
// encoding, so two decoders taking turns keep the encoder busy.
constexpr std::uint64_t kTwoDecoderPixels = std::uint64_t{1} << 20;
// Threads converting bands to sRGB beside the decoder's and the encoder's: one of the page's
// own, and as many of the run's free slots as are free up to this. lcms2 takes about as long
// for a row as libtiff and libjpeg together, so three keep it off the page's critical path.
constexpr unsigned kMaxBorrowedConverters = 2;
// Threads reading a deep grey page beside the decoder's and the encoder's (which has nothing to
// do until the page is read whole): as many of the run's free slots as are free up to this.
constexpr unsigned kMaxBorrowedDeepReaders = 2;

// The rows are left uninitialised: every row is written before it is read, and zeroing them
// would touch the bands' megabytes on the page's critical path (about 8 ms for a CMYK page
// converted through its profile), where untouched they come from the system as the decoders
// fill them.
struct Band {
  std::unique_ptr<std::uint8_t[]> rows;       // as decoded
  std::unique_ptr<std::uint8_t[]> converted;  // when conversion changes the row's size (CMYK)
  unsigned count = 0;                         // rows filled
  std::size_t index = 0;                      // of the band in the page

  // The rows the encoder takes.
  const std::uint8_t* Written() const { return converted ? converted.get() : rows.get(); }
};

// Bands handed from the decoding threads through the converting ones (when the page is
// converted to sRGB) to the encoding one and back, in page order. Band number i always goes
// through slot i % slots: a decoder waits only for the encoder to be done with the band that
// many places back, and the encoder only for band i itself, however many decoders take turns
// and whichever converter finishes first. Any thread can stop the others (a decoding error, a
// failed write, the end of the page).
class BandRing {
 public:
  explicit BandRing(std::vector<Band>& bands)
      : bands_(bands), next_(bands.size()), state_(bands.size(), State::kFree) {
    for (std::size_t s = 0; s < next_.size(); ++s) next_[s] = s;
  }

  // The slot band `index` is decoded into; null once stopped.
  Band* TakeFree(std::size_t index) {
    const std::size_t s = index % bands_.size();
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return stopped_ || next_[s] == index; });
    if (stopped_) return nullptr;
    bands_[s].index = index;
    return &bands_[s];
  }
  // A decoded band; one not `ready` waits for a converter.
  void PutDecoded(Band* band, bool ready) {
    {
      const std::lock_guard lock(mutex_);
      state_[band->index % bands_.size()] = ready ? State::kReady : State::kDecoded;
      if (!ready) unconverted_.push_back(band);
    }
    changed_.notify_all();
  }
  // The next band to convert; null once stopped.
  Band* TakeUnconverted() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return stopped_ || !unconverted_.empty(); });
    if (stopped_) return nullptr;
    Band* band = unconverted_.front();
    unconverted_.pop_front();
    return band;
  }
  void PutConverted(Band* band) {
    {
      const std::lock_guard lock(mutex_);
      state_[band->index % bands_.size()] = State::kReady;
    }
    changed_.notify_all();
  }
  // Band `index` once decoded and converted; null once stopped.
  Band* TakeReady(std::size_t index) {
    const std::size_t s = index % bands_.size();
    std::unique_lock lock(mutex_);
    changed_.wait(lock,
                  [&] { return stopped_ || (next_[s] == index && state_[s] == State::kReady); });
    return stopped_ ? nullptr : &bands_[s];
  }
  // The encoder is done with band `index`: its slot takes the band `slots` places on.
  void PutFree(std::size_t index) {
    {
      const std::lock_guard lock(mutex_);
      const std::size_t s = index % bands_.size();
      state_[s] = State::kFree;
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
  enum class State { kFree, kDecoded, kReady };

  std::vector<Band>& bands_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::size_t> next_;  // per slot: the band it holds or takes next
  std::vector<State> state_;
  std::deque<Band*> unconverted_;  // decoded, for a converter
  bool stopped_ = false;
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

// How the bands of a page are shared out: `decoders` threads take turns, band by band. A row
// has `rowBytes` as written and `decodedBytes` as decoded; they differ for CMYK rows, which are
// converted to RGB beside them rather than in place.
struct BandPlan {
  unsigned width = 0;
  std::size_t rowBytes = 0;
  std::size_t decodedBytes = 0;
  std::uint32_t rowsPerBand = 0;
  std::size_t bandCount = 0;
  std::size_t decoders = 1;

  bool InPlace() const { return decodedBytes == rowBytes; }
};

// How a page's rows become sRGB: through `transform`, and for stored L*a*b* rows first through
// `labEncoding` (LabEncodingTable), which gives each sample the encoding the transform takes.
// lcms2 takes 5 to 13 ms to make a transform, which the encoder would wait for before its first
// row, so it may be made on a thread of its own while the first bands decode: then `made`
// becomes ready when both are set (the transform still empty if it could not be made), and
// every thread waits for it through a copy of its own before it reads them.
struct RowColour {
  ColourTransform transform;
  std::vector<std::uint16_t> labEncoding;
  std::shared_future<void> made;

  explicit operator bool() const noexcept { return static_cast<bool>(transform); }
  const std::uint16_t* Encoding() const {
    return labEncoding.empty() ? nullptr : labEncoding.data();
  }
};

// Converts rows to sRGB through a memo of the colours seen last: RGB and L*a*b* rows in place,
// CMYK rows into the RGB rows beside them. One for each thread that converts.
class RowConverter {
 public:
  RowConverter(const RowColour& toSrgb, const BandPlan& plan) : toSrgb_(toSrgb), plan_(plan) {
    const std::size_t inBytes = plan.decodedBytes / plan.width;
    if (plan.rowBytes != std::size_t{plan.width} * 3 || (inBytes != 3 && inBytes != 4)) return;
    try {
      memo_.emplace(toSrgb.transform, static_cast<unsigned>(inBytes), toSrgb.Encoding());
    } catch (const std::bad_alloc&) {
      // Without the memo every pixel goes to lcms2: slower, the same pixels.
    }
  }

  // Row `r` of `band`, into its converted rows when they are apart.
  void Apply(Band& band, unsigned r) {
    std::uint8_t* line = band.rows.get() + r * plan_.decodedBytes;
    std::uint8_t* out = plan_.InPlace() ? line : band.converted.get() + r * plan_.rowBytes;
    if (memo_) {
      memo_->Apply(line, out, plan_.width);
    } else if (const std::uint16_t* encoding = toSrgb_.Encoding()) {
      encoded_.resize(std::size_t{plan_.width} * 3);
      for (std::size_t i = 0; i < encoded_.size(); ++i) {
        encoded_[i] = encoding[(i % 3) * 256 + line[i]];
      }
      toSrgb_.transform.Apply(encoded_.data(), out, plan_.width);
    } else {
      toSrgb_.transform.Apply(line, out, plan_.width);
    }
  }

 private:
  const RowColour& toSrgb_;
  const BandPlan& plan_;
  std::optional<RgbMemo> memo_;
  std::vector<std::uint16_t> encoded_;  // without the memo, a row of L*a*b* for lcms2
};

// Decodes bands first, first + decoders, ... of the page; the decoding report of this thread
// is left in `report`. The rows are converted to sRGB here through `here` when it is given, or
// left for the converter threads when `forConverters`. A failure stops the ring, and so the
// encoder and the other threads.
void DecodeBands(RowSource& source, const PageLayout& layout, const BandPlan& plan,
                 std::size_t first, const RowColour* here, const std::shared_future<void>& made,
                 bool forConverters, BandRing& ring, PageReport& report) {
  BeginPageReport();
  std::optional<RowConverter> converter;
  if (here != nullptr) {
    if (made.valid()) made.wait();
    if (!*here) {
      ring.Stop();  // the page is tried again without the transform made beside it
      report = CurrentPageReport();
      return;
    }
    converter.emplace(*here, plan);
  }
  bool ok = source.Prepare();
  for (std::size_t index = first; ok && index < plan.bandCount; index += plan.decoders) {
    Band* band = ring.TakeFree(index);
    if (band == nullptr) break;  // another thread gave up
    const auto top = static_cast<std::uint32_t>(index * plan.rowsPerBand);
    const unsigned count = std::min(plan.rowsPerBand, layout.height - top);
    for (unsigned r = 0; r < count && ok; ++r) {
      ok = source.Row(top + r, band->rows.get() + r * plan.decodedBytes);
      if (ok && converter) converter->Apply(*band, r);
    }
    band->count = count;
    if (ok) ring.PutDecoded(band, !forConverters);
  }
  if (!ok) ring.Stop();
  report = CurrentPageReport();
}

// Converts decoded bands to sRGB until the ring stops; stops it at once when the transform
// made beside the decoders could not be made.
void ConvertBands(const RowColour& toSrgb, const std::shared_future<void>& made,
                  const BandPlan& plan, BandRing& ring) {
  if (made.valid()) made.wait();
  if (!toSrgb) {
    ring.Stop();
    return;
  }
  RowConverter converter(toSrgb, plan);
  while (Band* band = ring.TakeUnconverted()) {
    for (unsigned r = 0; r < band->count; ++r) converter.Apply(*band, r);
    ring.PutConverted(band);
  }
}

// The threads converting a page's bands; joined when the object goes, after the ring was
// stopped.
class Converters {
 public:
  Converters(const RowColour& toSrgb, const BandPlan& plan, unsigned wanted, BandRing& ring) {
    for (unsigned i = 0; i < wanted; ++i) {
      try {
        threads_.emplace_back(ConvertBands, std::cref(toSrgb), toSrgb.made, std::cref(plan),
                              std::ref(ring));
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

// Bands of whole strips, so that a second decoder starting on a band starts on a strip.
BandPlan PlanBands(TIFF* tiff, const PageLayout& layout, int components, RowKind kind) {
  BandPlan plan;
  plan.width = layout.width;
  plan.rowBytes = std::size_t{layout.width} * static_cast<unsigned>(components);
  plan.decodedBytes =
      kind == RowKind::kCmykProfiled ? std::size_t{layout.width} * 4 : plan.rowBytes;
  plan.rowsPerBand = static_cast<std::uint32_t>(
      std::clamp<std::size_t>(kBandBytes / plan.decodedBytes, 1, kMaxRowsPerBand));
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

namespace {

// Makes toSrgb's transform with `make` on a thread of its own; false when no thread could be
// started.
template <typename Make>
bool MakeBeside(RowColour& toSrgb, Make make) {
  try {
    toSrgb.made = std::async(std::launch::async, make).share();
  } catch (const std::system_error&) {
    return false;
  }
  return true;
}

// StreamPage; `mayMakeBeside`: the transform may be made while the first bands decode.
bool StreamPageWith(TIFF* tiff, const PageLayout& layout, RowKind kind, int bitDepth,
                    const SaveRequest& request, int iccHandling, int metadata, bool mayMakeBeside,
                    std::string& problem) {
  // Converted to sRGB row by row when that is asked and the page's profile allows it, and
  // CMYK pages with a profile to use always (without, the plain formula gives their colours);
  // deep grey pages are left to the whole-page path for it.
  std::string why;  // of a transform that could not be made; outlives the thread making it
  RowColour toSrgb;
  bool converting = false;
  const bool eightBitRows = kind == RowKind::kAsStored || kind == RowKind::kJpegRgb;
  const PageReport reportBefore = CurrentPageReport();
  if (kind == RowKind::kLab) {
    // L*a*b* is always converted, as the whole-page decoder does.
    double whiteX = 0.0, whiteY = 0.0;
    LabWhitePoint(tiff, whiteX, whiteY);
    const bool icc = layout.photometric == PHOTOMETRIC_ICCLAB;
    const auto make = [&toSrgb, &why, whiteX, whiteY, icc] {
      toSrgb.transform = LabToSrgb(whiteX, whiteY, TransformOutput::kRgb8, why);
      if (toSrgb.transform) toSrgb.labEncoding = LabEncodingTable(8, icc);
    };
    if (!mayMakeBeside || !MakeBeside(toSrgb, make)) {
      make();
      if (!toSrgb) {
        FailPage("the page's colours cannot be converted: " + why);
        problem = "the page's colours cannot be converted";
        return false;
      }
    }
    converting = true;
  } else if (kind == RowKind::kCmykProfiled) {
    toSrgb.transform =
        CmykToSrgb(layout.iccProfile, TransformInput::kCmyk8, TransformOutput::kRgb8, why);
    if (!toSrgb) {
      NotePage("the page's ICC profile is not used (" + why +
               "); its CMYK colours are converted by the plain formula");
      kind = RowKind::kCmyk;
    }
    converting = static_cast<bool>(toSrgb);
  } else if (iccHandling == kIccSrgb && !layout.iccProfile.empty() && eightBitRows) {
    const bool grey = layout.samplesPerPixel == 1;
    const auto make = [&toSrgb, &why, &layout, grey] {
      toSrgb.transform = RowsToSrgb(layout.iccProfile, grey, why);
    };
    // A profile lcms2 refuses gives no transform, whichever thread would make it; one it reads
    // almost always gives one, and when it does not, the page is tried again with none.
    const bool readable =
        ProfileProblem(layout.iccProfile, grey ? ProfileSpace::kGrey : ProfileSpace::kRgb).empty();
    if (readable && mayMakeBeside && MakeBeside(toSrgb, make)) {
      converting = true;
    } else if (readable) {
      make();
      converting = static_cast<bool>(toSrgb);
    }
  }
  const PageColour colour = converting ? PageColour::kSrgb : PageColour::kAsStored;
  JpegPageHeader header;
  if (!PageHeader(tiff, layout, bitDepth, request.flags, iccHandling, metadata, colour, header)) {
    problem = "the page could not be prepared for saving";
    return false;
  }
  const int components = bitDepth == 8 ? 1 : 3;
  BandPlan plan = PlanBands(tiff, layout, components, kind);
  // The conversion gets threads of its own; with the memo of recent colours it no longer
  // outweighs decoding, so a large page keeps its second decoder too.
  const BorrowedSlots helpers(converting ? kMaxBorrowedConverters : 0);
  const unsigned converters = converting ? 1 + helpers.Count() : 0;
  // A second decoder is a third busy thread: it takes one of the run's free slots. Deep grey
  // is read whole first, by the decoder, a thread standing in for the idle encoder and up to
  // two more that take free slots.
  const bool secondWanted = plan.decoders == 2 && kind != RowKind::kDeepGrey;
  const BorrowedSlots secondSlot(secondWanted ? 1 : 0);
  const BorrowedSlots deepReaders(kind == RowKind::kDeepGrey ? kMaxBorrowedDeepReaders : 0);
  TiffHandle second;
  RowKind secondKind{};
  if (secondSlot.Count() == 1) second = ReopenPage(tiff);
  if (!second || !RowKindOf(second.get(), layout, secondKind) || secondKind != kind) {
    plan.decoders = 1;
  }
  std::vector<Band> bands(kBands + converters);
  try {
    for (Band& band : bands) {
      band.rows =
          std::make_unique_for_overwrite<std::uint8_t[]>(plan.decodedBytes * plan.rowsPerBand);
      if (!plan.InPlace()) {
        band.converted =
            std::make_unique_for_overwrite<std::uint8_t[]>(plan.rowBytes * plan.rowsPerBand);
      }
    }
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
        RowSource source(tiff, layout, kind, components, 2 + deepReaders.Count());
        std::optional<RowSource> secondSource;
        std::uint32_t rows = 0;
        bool encoded = false;
        {
          const Converters converterThreads(toSrgb, plan, converters, ring);
          const RowColour* here = converting && !converterThreads.Running() ? &toSrgb : nullptr;
          const bool forConverters = converterThreads.Running();
          std::vector<std::thread> decoders;
          // A page of one band is decoded whole before its first row can be encoded, so a
          // decoding thread would only make this one wait: it is decoded here, its messages
          // kept apart from this thread's page as a decoder's would be.
          const bool decodeHere = plan.bandCount == 1 && plan.decoders == 1 && !forConverters;
          if (decodeHere) {
            const PageReport pageSoFar = CurrentPageReport();
            DecodeBands(source, layout, plan, 0, here, toSrgb.made, false, ring, decoding[0]);
            RestorePageReport(pageSoFar);
          }
          try {
            if (!decodeHere) {
              decoders.emplace_back(DecodeBands, std::ref(source), std::cref(layout),
                                    std::cref(plan), 0, here, toSrgb.made, forConverters,
                                    std::ref(ring), std::ref(decoding[0]));
            }
            if (plan.decoders == 2) {
              secondSource.emplace(second.get(), layout, kind, components);
              decoders.emplace_back(DecodeBands, std::ref(*secondSource), std::cref(layout),
                                    std::cref(plan), 1, here, toSrgb.made, forConverters,
                                    std::ref(ring), std::ref(decoding[1]));
            }
          } catch (const std::system_error&) {
            ring.Stop();
            for (std::thread& decoder : decoders) decoder.join();
            encoding = "no thread could be started to decode the page";
            return false;
          }
          encoded = writer.Start(header);
          for (std::size_t index = 0; encoded && index < plan.bandCount; ++index) {
            Band* band = ring.TakeReady(index);
            if (band == nullptr) break;
            encoded = writer.WriteRows(band->Written(), band->count, plan.rowBytes);
            rows += band->count;
            ring.PutFree(index);
          }
          // Decoders and converters still waiting for bands learn there are none.
          ring.Stop();
          for (std::thread& decoder : decoders) decoder.join();
        }
        // An error libtiff raised on this thread, while it read the page's directory or its
        // tags, damages the page as much as one a decoder heard.
        const bool decoded = rows == layout.height && !decoding[0].failed && !decoding[1].failed &&
                             !CurrentPageReport().failed;
        if (encoded && decoded) encoded = writer.Finish();
        if (!encoded && encoding.empty()) encoding = writer.Problem();
        return encoded && decoded;
      },
      problem);
  if (toSrgb.made.valid()) {
    toSrgb.made.wait();
    if (!toSrgb) {
      // The transform made beside the decoders could not be made: what was heard of the page
      // meanwhile is dropped, and it goes as it would have with the transform made first.
      RestorePageReport(reportBefore);
      problem.clear();
      if (kind == RowKind::kLab) {
        FailPage("the page's colours cannot be converted: " + why);
        problem = "the page's colours cannot be converted";
        return false;
      }
      return StreamPageWith(tiff, layout, kind, bitDepth, request, iccHandling, metadata, false,
                            problem);
    }
  }
  // The decoders' messages belong to this page, whichever thread heard them.
  for (const PageReport& report : decoding) {
    if (report.failed) {
      FailPage(report.reason.empty() ? std::string("the page cannot be decoded") : report.reason);
    }
  }
  if (!saved && problem.empty()) problem = encoding;
  return saved;
}

}  // namespace

bool StreamPage(TIFF* tiff, const PageLayout& layout, RowKind kind, int bitDepth,
                const SaveRequest& request, int iccHandling, int metadata, std::string& problem) {
  return StreamPageWith(tiff, layout, kind, bitDepth, request, iccHandling, metadata, true,
                        problem);
}

}  // namespace quarlin::engine
