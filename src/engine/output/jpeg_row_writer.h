#pragma once
// A JPEG encoder fed row by row, so a page can be written while it is still being decoded
// and never has to be held whole. It writes the very file FreeImage's JPEG writer makes of
// the same picture with the same save flags: the same libjpeg-turbo settings (quality,
// chroma subsampling, progressive and optimised coding, baseline), the same JFIF density and
// the same marker segments in the same order (comment, ICC profile, XMP, raw EXIF, then the
// IPTC segment the save puts after them), so pages written either way are equal to the byte.

// jpeglib.h uses FILE and size_t without including what declares them.
#include <csetjmp>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>
// clang-format off
#include <jpeglib.h>
// clang-format on

#include "engine/bitmap.h"

namespace quarlin::engine {

struct JpegPageHeader {
  unsigned width = 0;
  unsigned height = 0;
  int components = 3;  // 3: RGB rows (red first), 1: grey rows
  int flags = 0;       // FreeImage's JPEG save flags: quality, subsampling, save-as kind
  unsigned dotsPerMetreX = 0;
  unsigned dotsPerMetreY = 0;
  std::string comment;  // FreeImage's "Comment" text, without its end mark
  std::vector<std::uint8_t> iccProfile;
  std::vector<std::uint8_t> xmp;      // the packet as FreeImage's XMP tag holds it
  std::vector<std::uint8_t> exifRaw;  // "Exif\0\0" and the TIFF structure
  std::vector<std::uint8_t> iptc;     // the APP13 payload (iptc_segment.h)
};

// What of a FreeImage picture reaches its JPEG file besides the pixels, as FreeImage's JPEG
// writer would take it; false when the picture carries something this writer does not
// reproduce (IPTC tags FreeImage would rebuild, a thumbnail, a colour type it does not stream),
// so it must be saved whole.
bool JpegHeaderFromPicture(FIBITMAP* picture, int flags, JpegPageHeader& header);

// The header of a picture that carries nothing but its size, resolution and colour profile
// (`profile` may be null), as JpegHeaderFromPicture makes it of such a picture, without one;
// false where that would be false.
bool PlainJpegHeader(unsigned width, unsigned height, int components, int flags,
                     unsigned dotsPerMetreX, unsigned dotsPerMetreY,
                     const std::vector<std::uint8_t>* profile, JpegPageHeader& header);

class JpegRowWriter {
 public:
  // Writes to `out`, which stays the caller's.
  explicit JpegRowWriter(std::FILE* out);
  ~JpegRowWriter();
  JpegRowWriter(const JpegRowWriter&) = delete;
  JpegRowWriter& operator=(const JpegRowWriter&) = delete;

  // Each returns false once libjpeg reported an error; Problem() then says which.
  bool Start(const JpegPageHeader& header);
  // `rows` holds `count` rows from the top down, `stride` bytes apart.
  bool WriteRows(const std::uint8_t* rows, unsigned count, std::size_t stride);
  bool Finish();

  const std::string& Problem() const { return problem_; }

 private:
  struct ErrorManager {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
  };
  static void ErrorExit(j_common_ptr info);

  bool StartUnguarded(const JpegPageHeader& header);
  void WriteMarkers(const JpegPageHeader& header);
  void Fail();

  jpeg_compress_struct info_{};
  ErrorManager errors_{};
  std::vector<JOCTET> segment_;
  bool created_ = false;
  bool failed_ = false;
  std::string problem_;
};

}  // namespace quarlin::engine
