/*
 * Encodes a JPEG through libjpeg from rows handed over in portions, following FreeImage's save
 * flags. A JpegPageHeader is filled first, from a picture or from plain values; false there means
 * that this writer does not take the page. One JpegRowWriter then goes through Start, WriteRows as
 * often as needed, and Finish, in that order. An error inside libjpeg jumps back into the method
 * in progress, which records the message and returns false, and later calls return false at once.
 */
#include "engine/output/jpeg_row_writer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/output/iptc_segment.h"

namespace quarlin::engine {

namespace {

// Marker payload limits and signatures as JPEG readers expect them.
constexpr unsigned kMaxMarkerBytes = 65533;  // a marker's payload
// The 12 signature bytes plus one byte each for number and count.
constexpr unsigned kIccHeaderBytes = 14;     // "ICC_PROFILE\0", sequence number, count
// 65519 + 14 header bytes fill a marker exactly to 65533.
constexpr unsigned kIccChunkBytes = 65519;   // profile bytes per APP2 segment
// The signature takes 29 bytes with its end mark, and 65504 + 29 is again 65533.
constexpr unsigned kXmpChunkBytes = 65504;   // packet bytes per APP1 segment
constexpr unsigned kExifChunkBytes = 65504;
constexpr unsigned char kIccSignature[12] = {'I', 'C', 'C', '_', 'P', 'R',
                                             'O', 'F', 'I', 'L', 'E', 0};
constexpr char kXmpSignature[] = "http://ns.adobe.com/xap/1.0/";  // written with its end mark
constexpr unsigned char kExifSignature[6] = {'E', 'x', 'i', 'f', 0, 0};

// The quality FreeImage reads from its save flags: the named levels first, else the low
// seven bits, 75 when they are 0.
int QualityOf(int flags) {
  if ((flags & JPEG_QUALITYBAD) == JPEG_QUALITYBAD) return 10;
  if ((flags & JPEG_QUALITYAVERAGE) == JPEG_QUALITYAVERAGE) return 25;
  if ((flags & JPEG_QUALITYNORMAL) == JPEG_QUALITYNORMAL) return 50;
  if ((flags & JPEG_QUALITYGOOD) == JPEG_QUALITYGOOD) return 75;
  if ((flags & JPEG_QUALITYSUPERB) == JPEG_QUALITYSUPERB) return 100;
  return (flags & 0x7F) == 0 ? 75 : (flags & 0x7F);
}

// Sampling factors of the luma channel, against 1 by 1 for both chroma channels: 2 by 2 stores
// chroma at half the width and half the height, 4 by 1 at a quarter of the width.
struct Sampling {
  int flag;
  int lumaH, lumaV;
};
// clang-format off
constexpr Sampling kSamplings[] = {
  {JPEG_SUBSAMPLING_411, 4, 1},
  {JPEG_SUBSAMPLING_420, 2, 2},
  {JPEG_SUBSAMPLING_422, 2, 1},
  {JPEG_SUBSAMPLING_444, 1, 1},
};
// clang-format on

void SetSampling(jpeg_compress_struct& info, int flags) {
  // Grey pictures have a single component, so there is no chroma to sample.
  if (info.in_color_space != JCS_RGB) return;
  // The first flag found wins; with none set, the factors from jpeg_set_defaults stay.
  for (const Sampling& s : kSamplings) {
    if ((flags & s.flag) != s.flag) continue;
    info.comp_info[0].h_samp_factor = s.lumaH;
    info.comp_info[0].v_samp_factor = s.lumaV;
    for (int c = 1; c < 3; ++c) {
      info.comp_info[c].h_samp_factor = 1;
      info.comp_info[c].v_samp_factor = 1;
    }
    return;
  }
}

// An inch is 0.0254 m. Rounding matters as the metric value is a whole number: 11811 dots per
// metre give 299.9994, which must become 300 and not 299.
unsigned DensityOf(unsigned dotsPerMetre) {
  return static_cast<std::uint16_t>(std::lround(0.0254 * dotsPerMetre));
}

// FreeImage counts one segment too many for a profile of whole segments; such a rare profile is
// left to FreeImage's writer rather than copied with its mistake.
bool ProfileFitsWriter(std::size_t size) { return size % kIccChunkBytes != 0; }

// Copies the bytes, so a header stays valid after its picture is changed or freed.
std::vector<std::uint8_t> BytesOf(const void* data, std::size_t size) {
  const auto* begin = static_cast<const std::uint8_t*>(data);
  return {begin, begin + size};
}

}  // namespace

// Takes 24-bit RGB and 8-bit grey with black as 0; other pictures give false. The header is filled
// as the checks go on, so its content counts only when the result is true.
bool JpegHeaderFromPicture(FIBITMAP* picture, int flags, JpegPageHeader& header) {
  if (picture == nullptr || FreeImage_GetImageType(picture) != FIT_BITMAP) return false;
  const unsigned bpp = FreeImage_GetBPP(picture);
  const FREE_IMAGE_COLOR_TYPE colour = FreeImage_GetColorType(picture);
  if (bpp == 24 && colour == FIC_RGB) {
    header.components = 3;
  } else if (bpp == 8 && colour == FIC_MINISBLACK) {
    header.components = 1;
  } else {
    return false;
  }
  // WriteMarkers has no step for a thumbnail or for FreeImage's own IPTC tags, so a picture with
  // either is declined rather than written without them. The segment from IptcSegmentOf is kept
  // elsewhere and does not count here.
  if (FreeImage_GetThumbnail(picture) != nullptr ||
      FreeImage_GetMetadataCount(FIMD_IPTC, picture) != 0) {
    return false;
  }
  header.width = FreeImage_GetWidth(picture);
  header.height = FreeImage_GetHeight(picture);
  header.flags = flags;
  header.dotsPerMetreX = FreeImage_GetDotsPerMeterX(picture);
  header.dotsPerMetreY = FreeImage_GetDotsPerMeterY(picture);

  FITAG* tag = nullptr;
  header.comment.clear();
  if (FreeImage_GetMetadata(FIMD_COMMENTS, picture, "Comment", &tag) && tag != nullptr &&
      FreeImage_GetTagValue(tag) != nullptr) {
    header.comment = static_cast<const char*>(FreeImage_GetTagValue(tag));
  }
  header.iccProfile.clear();
  if (const FIICCPROFILE* icc = FreeImage_GetICCProfile(picture);
      icc != nullptr && icc->size != 0 && icc->data != nullptr) {
    if (!ProfileFitsWriter(static_cast<std::size_t>(icc->size))) return false;
    header.iccProfile = BytesOf(icc->data, icc->size);
  }
  header.xmp.clear();
  tag = nullptr;
  if (FreeImage_GetMetadata(FIMD_XMP, picture, "XMLPacket", &tag) && tag != nullptr &&
      FreeImage_GetTagValue(tag) != nullptr) {
    header.xmp = BytesOf(FreeImage_GetTagValue(tag), FreeImage_GetTagLength(tag));
  }
  header.exifRaw.clear();
  tag = nullptr;
  if (FreeImage_GetMetadata(FIMD_EXIF_RAW, picture, "ExifRaw", &tag) && tag != nullptr &&
      FreeImage_GetTagValue(tag) != nullptr) {
    header.exifRaw = BytesOf(FreeImage_GetTagValue(tag), FreeImage_GetTagLength(tag));
  }
  header.iptc = IptcSegmentOf(picture);
  return true;
}

// For a page with no picture to ask: the header gets no comment, XMP, EXIF or IPTC. A null or
// empty profile means none. Both checks come before the header is reset, so false leaves it as it
// was.
bool PlainJpegHeader(unsigned width, unsigned height, int components, int flags,
                     unsigned dotsPerMetreX, unsigned dotsPerMetreY,
                     const std::vector<std::uint8_t>* profile, JpegPageHeader& header) {
  if (components != 1 && components != 3) return false;
  if (profile != nullptr && !profile->empty() && !ProfileFitsWriter(profile->size())) return false;
  header = JpegPageHeader{};
  header.width = width;
  header.height = height;
  header.components = components;
  header.flags = flags;
  header.dotsPerMetreX = dotsPerMetreX;
  header.dotsPerMetreY = dotsPerMetreY;
  if (profile != nullptr) header.iccProfile = *profile;
  return true;
}

// The error manager must be in place before jpeg_create_compress, which can itself report an
// error. The stream stays the caller's: nothing here closes it, and it must stay open until
// Finish.
JpegRowWriter::JpegRowWriter(std::FILE* out) {
  info_.err = jpeg_std_error(&errors_.pub);
  // libjpeg's default handler ends the process; this one jumps back instead.
  errors_.pub.error_exit = &JpegRowWriter::ErrorExit;
  // Warnings (corrupt-data notes and the like) are not errors of the encoder.
  errors_.pub.output_message = [](j_common_ptr) {};
  if (setjmp(errors_.jump)) {
    Fail();
    return;
  }
  jpeg_create_compress(&info_);
  // Set only after creation succeeded, as the destructor must not destroy a struct that was never
  // set up.
  created_ = true;
  jpeg_stdio_dest(&info_, out);
}

JpegRowWriter::~JpegRowWriter() {
  if (created_) jpeg_destroy_compress(&info_);
}

// libjpeg requires that this does not return. The cast needs `pub` to be the first member of
// ErrorManager. The jump runs no destructors, so functions between setjmp and a libjpeg call must
// hold no object that needs one.
void JpegRowWriter::ErrorExit(j_common_ptr info) {
  auto* errors = reinterpret_cast<ErrorManager*>(info->err);
  (*info->err->format_message)(info, errors->message);
  std::longjmp(errors->jump, 1);
}

// Keeps the first message, since that names the cause.
void JpegRowWriter::Fail() {
  failed_ = true;
  if (problem_.empty()) problem_ = std::string("the JPEG encoder failed: ") + errors_.message;
}

bool JpegRowWriter::Start(const JpegPageHeader& header) {
  if (failed_) return false;
  if (header.components != 1 && header.components != 3) {
    failed_ = true;
    problem_ = "the JPEG encoder takes grey or RGB rows only";
    return false;
  }
  // Marker segments are built in a buffer made before libjpeg may jump out of the calls.
  segment_.assign(kMaxMarkerBytes, 0);
  // A jump target is valid only while the function that called setjmp is running, so every method
  // that calls into libjpeg sets its own.
  if (setjmp(errors_.jump)) {
    Fail();
    return false;
  }
  return StartUnguarded(header);
}

// Runs under the setjmp of Start and keeps only plain values in its frame, which a jump may drop.
// The order is libjpeg's: size and colour space first, then the defaults derived from them, then
// the changes to those defaults, then the start.
bool JpegRowWriter::StartUnguarded(const JpegPageHeader& header) {
  info_.image_width = header.width;
  info_.image_height = header.height;
  info_.input_components = header.components;
  info_.in_color_space = header.components == 1 ? JCS_GRAYSCALE : JCS_RGB;
  jpeg_set_defaults(&info_);
  const int flags = header.flags;
  if ((flags & JPEG_PROGRESSIVE) == JPEG_PROGRESSIVE) jpeg_simple_progression(&info_);
  if ((flags & JPEG_OPTIMIZE) == JPEG_OPTIMIZE) info_.optimize_coding = TRUE;
  info_.X_density = static_cast<UINT16>(DensityOf(header.dotsPerMetreX));
  info_.Y_density = static_cast<UINT16>(DensityOf(header.dotsPerMetreY));
  info_.density_unit = 1;  // dots per inch
  const bool baseline = (flags & JPEG_BASELINE) == JPEG_BASELINE;
  // Has to follow jpeg_set_defaults, which would switch the JFIF header on again.
  if (baseline) {
    info_.write_JFIF_header = FALSE;
    info_.write_Adobe_marker = FALSE;
  }
  SetSampling(info_, flags);
  // TRUE holds the quantisation values to 255, the limit of baseline JPEG, even at low quality.
  jpeg_set_quality(&info_, QualityOf(flags), TRUE);
  // Extra markers are accepted only between this call and the first row, and the settings above
  // can no longer change after it.
  jpeg_start_compress(&info_, TRUE);
  // A baseline file is the bare picture: no markers at all.
  if (!baseline) WriteMarkers(header);
  return true;
}

void JpegRowWriter::WriteMarkers(const JpegPageHeader& header) {
  const auto* comment = reinterpret_cast<const JOCTET*>(header.comment.data());
  // A comment longer than one marker is spread over several: 70000 bytes give one of 65533 and one
  // of 4467. An empty comment writes none.
  for (std::size_t i = 0; i < header.comment.size(); i += kMaxMarkerBytes) {
    const auto length =
        static_cast<unsigned>(std::min<std::size_t>(header.comment.size() - i, kMaxMarkerBytes));
    jpeg_write_marker(&info_, JPEG_COM, comment + i, length);
  }

  const std::vector<std::uint8_t>& icc = header.iccProfile;
  if (!icc.empty()) {
    JOCTET* segment = segment_.data();
    std::memcpy(segment, kIccSignature, sizeof kIccSignature);
    // The +1 counts the partly filled last segment: 70000 bytes give 2, holding 65519 and 4481. It
    // relies on both header builders turning away profiles that are a multiple of 65519.
    const auto count = static_cast<JOCTET>(icc.size() / kIccChunkBytes + 1);
    for (std::size_t i = 0; i < icc.size(); i += kIccChunkBytes) {
      const auto length =
          static_cast<unsigned>(std::min<std::size_t>(icc.size() - i, kIccChunkBytes));
      // Segments are numbered from 1, so a reader can put the profile together again with the
      // count beside it.
      segment[12] = static_cast<JOCTET>(i / kIccChunkBytes + 1);
      segment[13] = count;
      std::memcpy(segment + kIccHeaderBytes, icc.data() + i, length);
      jpeg_write_marker(&info_, JPEG_APP0 + 2, segment, length + kIccHeaderBytes);
    }
  }

  const std::vector<std::uint8_t>& xmp = header.xmp;
  if (!xmp.empty()) {
    constexpr unsigned kSignatureBytes = sizeof kXmpSignature;  // with its end mark
    JOCTET* segment = segment_.data();
    // The buffer is shared with the profile above, so the signature overwrites what that left; the
    // loop then changes only the bytes behind it.
    std::memcpy(segment, kXmpSignature, kSignatureBytes);
    for (std::size_t i = 0; i < xmp.size(); i += kXmpChunkBytes) {
      const auto length =
          static_cast<unsigned>(std::min<std::size_t>(xmp.size() - i, kXmpChunkBytes));
      std::memcpy(segment + kSignatureBytes, xmp.data() + i, length);
      jpeg_write_marker(&info_, JPEG_APP0 + 1, segment, length + kSignatureBytes);
    }
  }

  const std::vector<std::uint8_t>& exif = header.exifRaw;
  // The size is tested first so that the comparison cannot read past a short block. Data without
  // the signature is left out, and as the signature is part of the data, none is added here.
  if (exif.size() >= sizeof kExifSignature &&
      std::memcmp(exif.data(), kExifSignature, sizeof kExifSignature) == 0) {
    for (std::size_t i = 0; i < exif.size(); i += kExifChunkBytes) {
      const auto length =
          static_cast<unsigned>(std::min<std::size_t>(exif.size() - i, kExifChunkBytes));
      jpeg_write_marker(&info_, JPEG_APP0 + 1, exif.data() + i, length);
    }
  }

  // An IPTC payload is not split: one above 65533 bytes is left out and the file is still written.
  if (!header.iptc.empty() && header.iptc.size() <= kMaxMarkerBytes) {
    jpeg_write_marker(&info_, kIptcMarker, header.iptc.data(),
                      static_cast<unsigned>(header.iptc.size()));
  }
}

// Takes rows from the top of the picture down, continuing where the last call ended. `stride` is
// the distance between row starts and may include padding: row 2 begins at rows + 2 * stride.
// Across all calls the rows must add up to the header's height.
bool JpegRowWriter::WriteRows(const std::uint8_t* rows, unsigned count, std::size_t stride) {
  if (failed_) return false;
  if (setjmp(errors_.jump)) {
    Fail();
    return false;
  }
  for (unsigned i = 0; i < count; ++i) {
    auto* row = const_cast<JSAMPROW>(rows + i * stride);  // libjpeg only reads it
    // The stdio destination does not suspend, so a call takes its row or ends in the error jump;
    // the returned count needs no check.
    jpeg_write_scanlines(&info_, &row, 1);
  }
  return true;
}

// Writes what libjpeg still buffers and the end marker, so a full disk may show only here and the
// file is complete only after true. Too few rows are an error of libjpeg and also end in false.
bool JpegRowWriter::Finish() {
  if (failed_) return false;
  if (setjmp(errors_.jump)) {
    Fail();
    return false;
  }
  jpeg_finish_compress(&info_);
  return true;
}

}  // namespace quarlin::engine
