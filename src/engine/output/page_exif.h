#pragma once
// The EXIF block of a page's JPEG, built from what the TIFF page says about its picture: the
// descriptive tags of the page's own directory (Artist, Copyright, ImageDescription, Make,
// Model, Software, DateTime), its Orientation, and its EXIF and GPS directories as stored.
// The pixels stay as stored; the Orientation tells viewers how to turn them.

#include <tiffio.h>

#include <cstdint>
#include <string>
#include <vector>

namespace quarlin::engine {

// One tag as the JPEG's EXIF block will hold it.
struct ExifField {
  enum class Directory : std::uint8_t { kImage, kPhoto, kGps };
  Directory directory = Directory::kImage;
  std::uint16_t tag = 0;
  std::uint16_t type = 0;  // the TIFF field type, which EXIF shares
  std::uint32_t count = 0;
  std::vector<std::uint8_t> bytes;  // the values in little-endian TIFF form
};

struct PageExif {
  std::vector<ExifField> fields;
  std::vector<std::uint8_t> iptc;  // the page's IPTC block as stored (page_iptc.h)
};

// Reads the tags of the directory `tiff` stands on, its IPTC block, and the tags of its EXIF
// and GPS directories; libtiff is back on that directory afterwards. A damaged directory, or tags
// that cannot be read, are left out with a note in the page report: they never fail the page.
PageExif ReadPageExif(TIFF* tiff);

// The Metadata setting.
enum MetadataChoice : int { kMetadataAll = 0, kMetadataNoGps = 1, kMetadataNone = 2 };

// What the written page is, for the tags that describe it rather than the scan.
struct WrittenPage {
  unsigned width = 0;
  unsigned height = 0;
  double dpiX = 0.0;  // 0: unknown
  double dpiY = 0.0;
  bool srgb = true;  // the JPEG carries no profile, or the sRGB one
};

// The APP1 payload ("Exif\0\0" and a TIFF structure) for `page`, or nothing when the page has
// no tag to carry or the setting writes none. With kMetadataNoGps the GPS directory is left out.
// The block also gets what a JPEG's EXIF needs (versions, colour space, the written size and
// resolution). A tag that does not fit the one JPEG segment EXIF has is left out, never cut,
// with a note in the page report.
std::vector<std::uint8_t> BuildExifBlock(const PageExif& exif, int metadata,
                                         const WrittenPage& page);

// The most bytes one JPEG marker segment carries after its length field.
inline constexpr std::size_t kJpegSegmentPayload = 65533;

}  // namespace quarlin::engine
