#include "engine/decode/loading.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <random>
#include <vector>

#include "engine/decode/grey_stretch.h"
#include "engine/decode/libtiff_decode.h"
#include "engine/decode/page_colour.h"
#include "engine/decode/page_messages.h"
#include "engine/decode/sample_decode.h"
#include "engine/decode/strip_decode.h"
#include "engine/job.h"
#include "platform/file_descriptor.h"
#include "settings/settings.h"

namespace quarlin::engine {

LoadLimits g_loadLimits;

void ResetLoadLimits() { g_loadLimits = LoadLimits{}; }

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

// FreeImage keeps resolutions in dots per metre; a page without resolution tags, or with a
// resolution no picture has (one that does not even fit the dots-per-metre field), counts as
// 300 dpi, as FreeImage's reader makes it.
void CopyResolution(TIFF* tiff, FIBITMAP* picture) {
  float x = 300.0F, y = 300.0F;
  std::uint16_t unit = RESUNIT_INCH;
  TIFFGetFieldDefaulted(tiff, TIFFTAG_RESOLUTIONUNIT, &unit);
  const bool haveX = TIFFGetField(tiff, TIFFTAG_XRESOLUTION, &x) == 1;
  const bool haveY = TIFFGetField(tiff, TIFFTAG_YRESOLUTION, &y) == 1;
  const double perMetre = unit == RESUNIT_CENTIMETER ? 100.0 : 100.0 / 2.54;
  double dx = static_cast<double>(x) * perMetre, dy = static_cast<double>(y) * perMetre;
  constexpr double kLargest = 4.0e9;  // below the 32-bit field's limit
  if (!haveX || !haveY || unit == RESUNIT_NONE || !(dx >= 1.0 && dx < kLargest) ||
      !(dy >= 1.0 && dy < kLargest)) {
    dx = dy = 300.0 * 100.0 / 2.54;
  }
  FreeImage_SetDotsPerMeterX(picture, static_cast<unsigned>(dx + 0.5));
  FreeImage_SetDotsPerMeterY(picture, static_cast<unsigned>(dy + 0.5));
}

Bitmap DecodeOwn(InputHandle& input, PageDecoder decoder) {
  Bitmap picture = decoder == PageDecoder::kSamples
                       ? DecodeSamples(input.tiff.get(), input.layout,
                                       g_loadLimits.maxDecodedPageBytes, &input.colour)
                       : DecodeWithLibtiff(input.tiff.get(), input.layout);
  if (picture) CopyResolution(input.tiff.get(), picture.get());
  return picture;
}

bool SameSizeEitherWay(FIBITMAP* a, FIBITMAP* b) {
  const unsigned aw = FreeImage_GetWidth(a), ah = FreeImage_GetHeight(a);
  const unsigned bw = FreeImage_GetWidth(b), bh = FreeImage_GetHeight(b);
  return (aw == bw && ah == bh) || (aw == bh && ah == bw);
}

}  // namespace

InputHandle OpenInput(const std::string& path) {
  InstallLibraryMessageHandlers();
  BeginPageReport();
  InputHandle input;
  input.path = path;
  input.tiff = OpenTiffReadOnly(path);
  input.multi.reset(FreeImage_OpenMultiBitmap(FIF_TIFF, path.c_str(), FALSE, TRUE, TRUE, 0));
  if (input.multi) {
    input.pageCount = std::max(0, FreeImage_GetPageCount(input.multi.get()));
  } else if (input.tiff) {
    // The page is loaded by TakePage, after its layout has been checked.
    input.single = true;
    input.pageCount = 1;
  }
  return input;
}

PageSpan PageRange(int pageCount) {
  const int n = std::max(1, pageCount);
  switch (settings::g_settings.tiffFrameLoading) {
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

Bitmap TakePage(InputHandle& input, int index) {
  BeginPageReport();
  if (index < 0 || index >= input.pageCount) {
    FailPage("the file has no page " + std::to_string(index + 1));
    return {};
  }
  input.colour = PageColour::kAsStored;
  if (!ReadPageLayout(input.tiff.get(), index, input.layout)) {
    FailPage("the page's directory cannot be read");
    return {};
  }
  NoteUnusableProfile(input.layout);
  const std::uint32_t maxSide = g_job.output.formatCode == FIF_JPEG ? g_loadLimits.maxJpegSide : 0;
  if (const std::string refusal =
          RefusalReason(input.layout, g_loadLimits.maxDecodedPageBytes, maxSide);
      !refusal.empty()) {
    FailPage(refusal);
    return {};
  }
  if (const PageDecoder decoder = ChooseDecoder(input.layout); decoder != PageDecoder::kFreeImage) {
    Bitmap own = DecodeOwn(input, decoder);
    if (!own) FailPage("the page cannot be decoded");
    return own;
  }

  if (PlainStripsDecodable(input.tiff.get(), input.layout)) {
    Bitmap plain = DecodePlainStrips(input.tiff.get(), input.layout);
    if (plain && !CurrentPageReport().failed) {
      CopyResolution(input.tiff.get(), plain.get());
      return plain;
    }
    // Whatever went wrong goes FreeImage's way again, so a damaged page ends as it always has.
    BeginPageReport();
  }

  Bitmap picture;
  if (input.multi) {
    // Copied out and unlocked at once, so the file's cache never holds a changed page.
    const LockedPage locked(input.multi.get(), index);
    if (locked.get() != nullptr) picture.reset(FreeImage_Clone(locked.get()));
  } else if (input.single) {
    picture.reset(FreeImage_Load(FIF_TIFF, input.path.c_str(), 0));
  }
  if (picture) return picture;

  // Should FreeImage's reader give up on a page after all, libtiff may still decode it.
  const PageReport readerReport = CurrentPageReport();
  BeginPageReport();
  picture = DecodeOwn(input, PageDecoder::kLibtiffRgba);
  if (!picture) {
    RestorePageReport(readerReport);
    FailPage("the page cannot be decoded");
  }
  return picture;
}

Bitmap FixOldJpegPage(Bitmap picture, const InputHandle& input) {
  if (!picture || input.layout.compression != COMPRESSION_OJPEG) return picture;
  if (input.layout.jpegOffset == 0) return picture;

  const platform::FileDescriptor file(::open(input.path.c_str(), O_RDONLY | O_CLOEXEC));
  struct stat info {};
  if (file.get() < 0 || ::fstat(file.get(), &info) != 0) return picture;
  const auto size = static_cast<std::uint64_t>(info.st_size);
  const std::uint64_t offset = input.layout.jpegOffset;
  if (offset >= size) return picture;
  // Without a length the stream runs to its end-of-image marker, somewhere before the end of
  // the file.
  std::uint64_t length = input.layout.jpegLength;
  if (length == 0 || length > size - offset) length = size - offset;
  if (length > g_loadLimits.maxDecodedPageBytes || length > 0xFFFFFFFFU) return picture;

  std::vector<BYTE> stream;
  try {
    stream.resize(static_cast<std::size_t>(length));
  } catch (const std::bad_alloc&) {
    return picture;
  }
  if (!ReadExactly(file.get(), offset, stream)) return picture;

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
  input.multi.reset();
  input.tiff.reset();
  input.single = false;
  input.pageCount = 0;
}

}  // namespace quarlin::engine
