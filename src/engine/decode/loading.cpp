#include "engine/decode/loading.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <random>
#include <vector>

#include "engine/decode/grey_stretch.h"
#include "engine/decode/libtiff_decode.h"
#include "engine/decode/logluv_decode.h"
#include "engine/decode/page_colour.h"
#include "engine/decode/page_memory.h"
#include "engine/decode/page_messages.h"
#include "engine/decode/page_metadata.h"
#include "engine/decode/plain_decode.h"
#include "engine/decode/sample_decode.h"
#include "engine/run_context.h"
#include "settings/settings.h"

namespace quarlin::engine {

namespace {

constexpr int kJpegAccurateExifRotate = JPEG_ACCURATE | JPEG_EXIFROTATE;

bool ReadExactly(int fd, std::uint64_t offset, std::vector<BYTE>& buffer) {
  std::size_t done = 0;
  while (done < buffer.size()) {
    const ssize_t got =
        ::pread(fd, buffer.data() + done, buffer.size() - done, static_cast<off_t>(offset + done));
    if (got <= 0) return false;
    done += static_cast<std::size_t>(got);
  }
  return true;
}

}  // namespace

std::uint64_t PageMemoryNeeded(TIFF* tiff, const PageLayout& layout, const RunContext& run) {
  PageSteps steps;
  steps.rotates = run.settings.doImageRotation != 0 && run.settings.imageRotation % 360 != 0;
  steps.progressive = run.output.formatCode == FIF_JPEG &&
                      (run.output.saveFlags & JPEG_PROGRESSIVE) == JPEG_PROGRESSIVE;
  return PageWorkingSet(tiff, layout, ChooseDecoder(layout), steps);
}

namespace {

// The page libtiff stands on, decoded with its resolution and XMP packet; `colour`, when
// given, says whether the decoder converted it to sRGB.
Bitmap DecodeDirectory(TIFF* tiff, PageLayout& layout, const RunContext& run,
                       PageColour* colour = nullptr) {
  ReadPageLayout(tiff, layout);
  const LoadLimits& limits = run.limits;
  const std::uint32_t maxSide = run.output.formatCode == FIF_JPEG ? limits.maxJpegSide : 0;
  if (const std::string refusal = RefusalReason(layout, maxSide); !refusal.empty()) {
    FailPage(refusal);
    return {};
  }
  const PageDecoder decoder = ChooseDecoder(layout);
  if (const std::uint64_t needed = PageMemoryNeeded(tiff, layout, run);
      needed > limits.maxDecodedPageBytes) {
    FailPage(MemoryRefusal(layout, needed, limits.maxDecodedPageBytes));
    return {};
  }
  // Decoding such a page would fill it with whatever follows the block in the file.
  if (const std::string shortBlock = ShortStoredBlock(tiff, layout); !shortBlock.empty()) {
    FailPage(shortBlock);
    return {};
  }
  Bitmap picture;
  switch (decoder) {
    case PageDecoder::kPlain:
      // A deep RGB page's rows become sRGB while the rows after them decode (the decoder takes
      // the request only for such pages); a thumbnail, taken without `colour`, keeps its own.
      picture = DecodePlain(
          tiff, layout,
          colour != nullptr && ProfileConvertsToSrgb(layout, run.settings.iccHandling) ? colour
                                                                                       : nullptr);
      break;
    case PageDecoder::kSamples:
      picture = DecodeSamples(tiff, layout, limits.maxDecodedPageBytes, colour);
      break;
    case PageDecoder::kLogLuv: picture = DecodeLogLuv(tiff, layout); break;
    case PageDecoder::kLibtiffRgba: picture = DecodeWithLibtiff(tiff, layout); break;
  }
  if (!picture) return picture;
  CopyResolution(tiff, picture.get());
  CopyXmpPacket(tiff, picture.get());
  return picture;
}

// A thumbnail the JPEG writer stores beside the page: the page's first sub-directory, or,
// for a page with an EXIF directory that is not the last page, the file's second page. A
// thumbnail that cannot be decoded is left out; it never fails the page.
void AttachThumbnail(InputHandle& input, FIBITMAP* picture, const RunContext& run) {
  TIFF* tiff = input.tiff.get();
  std::uint64_t exif = 0;
  std::uint16_t subCount = 0;
  std::uint64_t* subOffsets = nullptr;
  std::uint64_t where = 0;
  if (TIFFGetField(tiff, TIFFTAG_EXIFIFD, &exif) == 1 && TIFFLastDirectory(tiff) == 0 &&
      input.pageOffsets.size() > 1) {
    where = input.pageOffsets[1];
  } else if (TIFFGetField(tiff, TIFFTAG_SUBIFD, &subCount, &subOffsets) == 1 && subCount > 0 &&
             subOffsets != nullptr) {
    where = subOffsets[0];
  }
  if (where == 0) return;
  const PageReport pageReport = CurrentPageReport();
  input.currentPage = -1;
  if (TIFFSetSubDirectory(tiff, where) == 1) {
    PageLayout layout;
    const Bitmap thumbnail = DecodeDirectory(tiff, layout, run);
    if (thumbnail) FreeImage_SetThumbnail(picture, thumbnail.get());
  }
  RestorePageReport(pageReport);
}

bool SameSizeEitherWay(FIBITMAP* a, FIBITMAP* b) {
  const unsigned aw = FreeImage_GetWidth(a), ah = FreeImage_GetHeight(a);
  const unsigned bw = FreeImage_GetWidth(b), bh = FreeImage_GetHeight(b);
  return (aw == bw && ah == bh) || (aw == bh && ah == bw);
}

}  // namespace

bool SelectPage(InputHandle& input, int index) {
  TIFF* tiff = input.tiff.get();
  if (input.currentPage == index) {
    // libtiff says what is wrong with a directory only while it reads it: a page looked at
    // before (for its memory, or to see whether it streams) keeps what was said then.
    if (!input.directoryError.empty()) FailPage(input.directoryError);
    return true;
  }
  const std::uint64_t offset = input.pageOffsets[static_cast<std::size_t>(index)];
  PageReport report = CurrentPageReport();
  BeginPageReport();
  bool ok = false;
  if (input.currentPage >= 0 && index == input.currentPage + 1) {
    ok = TIFFReadDirectory(tiff) == 1 && TIFFCurrentDirOffset(tiff) == offset;
  } else {
    ok = TIFFSetSubDirectory(tiff, offset) == 1;
  }
  const PageReport& reading = CurrentPageReport();
  input.currentPage = ok ? index : -1;
  input.directoryError = reading.failed ? reading.reason : std::string();
  report.warnings += reading.warnings;
  if (reading.failed && !report.failed) {
    report.failed = true;
    report.reason = reading.reason;
  }
  RestorePageReport(report);
  return ok;
}

InputHandle OpenInput(const std::string& path) {
  InstallLibraryMessageHandlers();
  BeginPageReport();
  InputHandle input;
  input.path = path;
  input.tiff = OpenTiffInput(path, input.problem);
  if (!input.tiff) return input;
  TIFF* tiff = input.tiff.get();
  // libtiff refuses a directory it has read before, so a looping chain ends here too.
  do {
    input.pageOffsets.push_back(TIFFCurrentDirOffset(tiff));
  } while (TIFFReadDirectory(tiff) == 1);
  input.pageCount = static_cast<int>(input.pageOffsets.size());
  BeginPageReport();
  return input;
}

PageSpan PageRange(int pageCount, const settings::Settings& settings) {
  const int n = std::max(1, pageCount);
  switch (settings.tiffFrameLoading) {
    case 1: return {0, 0};
    case 2: {
      const int middle = (n + 1) / 2;
      return {middle - 1, middle - 1};
    }
    case 3: return {n - 1, n - 1};
    case 4: {
      thread_local std::mt19937 generator{std::random_device{}()};
      const int chosen = std::uniform_int_distribution<int>(1, n)(generator);
      return {chosen - 1, chosen - 1};
    }
    default: return {0, n - 1};
  }
}

TakenPage TakePage(InputHandle& input, int index, const RunContext& run) {
  BeginPageReport();
  TakenPage taken;
  if (index < 0 || index >= input.pageCount) {
    FailPage("the file has no page " + std::to_string(index + 1));
    return taken;
  }
  if (!SelectPage(input, index)) {
    FailPage("the page's directory cannot be read");
    return taken;
  }
  taken.colour = PageColour::kAsStored;
  taken.picture = DecodeDirectory(input.tiff.get(), taken.layout, run, &taken.colour);
  NoteUnusableProfile(taken.layout);
  if (!taken.picture) {
    FailPage("the page cannot be decoded");
    return taken;
  }
  if (run.settings.metadata != kMetadataNone) {
    taken.exif = ReadPageExif(input.tiff.get());
    // Reading the EXIF and GPS directories moved libtiff off the page and back: the next page
    // is found by its offset.
    input.currentPage = -1;
  }
  AttachThumbnail(input, taken.picture.get(), run);
  return taken;
}

Bitmap FixOldJpegPage(Bitmap picture, const InputHandle& input, const PageLayout& layout,
                      const LoadLimits& limits) {
  if (!picture || layout.compression != COMPRESSION_OJPEG) return picture;
  if (layout.jpegOffset == 0) return picture;

  // The stream is read through the input's own descriptor: the file is opened once.
  const int fd = input.tiff ? TIFFFileno(input.tiff.get()) : -1;
  struct stat info {};
  if (fd < 0 || ::fstat(fd, &info) != 0) return picture;
  const auto size = static_cast<std::uint64_t>(info.st_size);
  const std::uint64_t offset = layout.jpegOffset;
  if (offset >= size) return picture;
  // Without a length the stream runs to its end-of-image marker, somewhere before the end of
  // the file.
  std::uint64_t length = layout.jpegLength;
  if (length == 0 || length > size - offset) length = size - offset;
  if (length > limits.maxDecodedPageBytes || length > 0xFFFFFFFFU) return picture;

  std::vector<BYTE> stream;
  try {
    stream.resize(static_cast<std::size_t>(length));
  } catch (const std::bad_alloc&) {
    return picture;
  }
  if (!ReadExactly(fd, offset, stream)) return picture;

  const MemoryStream memory(FreeImage_OpenMemory(stream.data(), static_cast<DWORD>(length)));
  if (!memory || !FreeImage_SeekMemory(memory.get(), 0, SEEK_SET)) return picture;
  const PageReport readerReport = CurrentPageReport();
  BeginPageReport();
  Bitmap decoded(FreeImage_LoadFromMemory(FIF_JPEG, memory.get(), kJpegAccurateExifRotate));
  if (!decoded || CurrentPageReport().failed || !SameSizeEitherWay(decoded.get(), picture.get())) {
    // Only a stream of tables, or not this page's picture: keep what the reader made.
    RestorePageReport(readerReport);
    return picture;
  }
  return decoded;
}

Bitmap NormalizePage(Bitmap picture) {
  if (!picture) return picture;
  const FREE_IMAGE_COLOR_TYPE colour = FreeImage_GetColorType(picture.get());
  if (colour == FIC_MINISWHITE || colour == FIC_MINISBLACK) {
    picture = Replace(std::move(picture), [](FIBITMAP* dib) { return StretchGrey(dib).release(); });
  }
  if (!picture || FreeImage_GetBPP(picture.get()) <= 32) return picture;
  switch (FreeImage_GetImageType(picture.get())) {
    // Integer samples are display values already: 16 bits per sample scale down to 8 as they
    // are. Tone mapping would shift their tones and hues.
    case FIT_RGB16: return Replace(std::move(picture), FreeImage_ConvertTo24Bits);
    case FIT_RGBA16: return Replace(std::move(picture), FreeImage_ConvertTo32Bits);
    // Floating-point samples are scene values with no fixed white: they are tone-mapped.
    default:
      return Replace(std::move(picture),
                     [](FIBITMAP* dib) { return FreeImage_TmoDrago03(dib, 1.0, 0.0); });
  }
}

void CloseInput(InputHandle& input) {
  input.tiff.reset();
  input.pageOffsets.clear();
  input.currentPage = -1;
  input.pageCount = 0;
}

}  // namespace quarlin::engine
