// The plain EXIF writer against exiv2, the reference it stands in for: for every page it takes,
// the very bytes exiv2 writes; every page it does not take is left to exiv2.

#include "engine/output/plain_exif.h"

#include <gtest/gtest.h>
#include <tiffio.h>

#include <string>
#include <vector>

#include "engine/output/metadata_codec.h"

namespace quarlin::engine {
namespace {

using Directory = ExifField::Directory;

// One SHORT with its low byte first, as the fields here are given in little-endian order:
// orientation 6 becomes 06 00.
ExifField Orientation(std::uint16_t value) {
  return {Directory::kImage,
          TIFFTAG_ORIENTATION,
          TIFF_SHORT,
          1,
          {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8)}};
}

// A text tag as libtiff hands it over: the characters and their end mark.
ExifField Text(std::uint16_t tag, const std::string& text) {
  // The count is left at 0 until the end mark is added, because it includes that mark: "abc" gives
  // four bytes and a count of 4.
  ExifField field{Directory::kImage, tag, TIFF_ASCII, 0, {text.begin(), text.end()}};
  field.bytes.push_back(0);
  field.count = static_cast<std::uint32_t>(field.bytes.size());
  return field;
}

WrittenPage Page(unsigned width, unsigned height, double dpiX, double dpiY, bool srgb) {
  return WrittenPage{width, height, dpiX, dpiY, srgb};
}

// The pointers lead into `fields`, which must outlive them and must not grow while they are in
// use.
std::vector<const ExifField*> Pointers(const std::vector<ExifField>& fields) {
  std::vector<const ExifField*> pointers;
  for (const ExifField& field : fields) pointers.push_back(&field);
  return pointers;
}

TEST(PlainExifTest, WritesTheBytesExiv2WritesForEveryPlainPage) {
  const WrittenPage small = Page(1, 1, 72, 72, true);
  struct Case {
    std::string name;
    std::vector<ExifField> fields;
    WrittenPage page;
  };
  std::vector<Case> cases;
  for (std::uint16_t orientation = 1; orientation <= 8; ++orientation) {
    cases.push_back(
        {"orientation " + std::to_string(orientation), {Orientation(orientation)}, small});
  }
  // Edge values for sizes and resolutions: 0 stands for an unknown resolution, 65500 pixels is the
  // largest JPEG side tested, and 4294967295 is the largest number 32 bits hold.
  const std::vector<std::pair<std::string, WrittenPage>> pages = {
      {"no resolution", Page(1, 1, 0, 0, true)},
      {"one resolution unknown", Page(1, 1, 300, 0, true)},
      {"odd resolution", Page(17, 3, 299, 299, true)},
      {"anisotropic resolution", Page(640, 480, 204, 98, true)},
      {"large resolution", Page(2, 2, 108000000, 1, true)},
      {"largest JPEG", Page(65500, 65500, 600, 600, true)},
      {"largest sizes", Page(4294967295U, 4294967295U, 72, 72, true)},
      {"not sRGB", Page(1, 1, 72, 72, false)},
  };
  for (const auto& [name, page] : pages) cases.push_back({name, {Orientation(1)}, page});
  for (const std::uint16_t tag :
       {TIFFTAG_IMAGEDESCRIPTION, TIFFTAG_MAKE, TIFFTAG_MODEL, TIFFTAG_SOFTWARE, TIFFTAG_DATETIME,
        TIFFTAG_ARTIST, TIFFTAG_COPYRIGHT}) {
    const std::string name = "tag " + std::to_string(tag);
    // A TIFF entry keeps up to four bytes in place and points to longer data. With the end mark
    // the texts take 1, 4, 5 and 20 bytes, so they cover both sides of that limit and both odd and
    // even lengths outside the entry.
    cases.push_back({name + " empty", {Text(tag, "")}, small});
    cases.push_back({name + " fits its entry", {Text(tag, "abc")}, small});
    cases.push_back({name + " odd length", {Text(tag, "abcd")}, small});
    cases.push_back({name + " even length", {Text(tag, "2024:05:06 07:08:09")}, small});
  }
  cases.push_back(
      {"every tag, out of order",
       {Text(TIFFTAG_COPYRIGHT, "(c) 2024 Jane Doe"), Text(TIFFTAG_ARTIST, "Jane Doe"),
        Orientation(6), Text(TIFFTAG_IMAGEDESCRIPTION, "Harbour at dawn"),
        Text(TIFFTAG_MAKE, "Quarlin Optics"), Text(TIFFTAG_MODEL, "QS-1"),
        Text(TIFFTAG_SOFTWARE, "ScanStation 4.2"), Text(TIFFTAG_DATETIME, "2024:05:06 07:08:09")},
       Page(2480, 3508, 300, 300, false)});
  cases.push_back({"long text", {Text(TIFFTAG_IMAGEDESCRIPTION, std::string(40001, 'x'))}, small});
  cases.push_back(
      {"text of other bytes", {Text(TIFFTAG_ARTIST, "J\xc3\xb6rg \x01\x7f\xff")}, small});
  // Five characters and a count of 5 with no zero at the end; the result must still be the one
  // exiv2 gives.
  ExifField unended{Directory::kImage, TIFFTAG_MAKE, TIFF_ASCII, 5, {'Q', 'S', '-', '1', '!'}};
  cases.push_back({"text without its end mark", {unended}, small});
  // With no fields the block comes from the page's values alone.
  cases.push_back({"no tags", {}, small});

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<const ExifField*> fields = Pointers(c.fields);
    std::string problem;
    const std::vector<std::uint8_t> reference = Metadata().encodeExif(fields, c.page, problem);
    // PlainExifBlock returns an empty block for a page it leaves to exiv2, so an empty reference
    // would make a refusal look like a match.
    ASSERT_FALSE(reference.empty()) << problem;
    EXPECT_EQ(PlainExifBlock(fields, c.page), reference);
  }
}

TEST(PlainExifTest, LeavesEveryOtherPageToExiv2) {
  ExifField exposure{Directory::kPhoto, 0x829A, TIFF_RATIONAL, 1, {1, 0, 0, 0, 125, 0, 0, 0}};
  ExifField latitudeRef{Directory::kGps, 1, TIFF_ASCII, 2, {'N', 0}};
  // Compared with Orientation(1), this field changes the type and the next one the count; either
  // is enough for a refusal.
  ExifField wideOrientation{Directory::kImage, TIFFTAG_ORIENTATION, TIFF_LONG, 1, {1, 0, 0, 0}};
  ExifField twoOrientations{Directory::kImage, TIFFTAG_ORIENTATION, TIFF_SHORT, 2, {1, 0, 1, 0}};
  // 300 as a rational, 300/1 in little-endian bytes. Resolution otherwise reaches the writer
  // through WrittenPage, not as a field.
  ExifField resolution{
      Directory::kImage, TIFFTAG_XRESOLUTION, TIFF_RATIONAL, 1, {44, 1, 0, 0, 1, 0, 0, 0}};
  ExifField textInPhoto = Text(TIFFTAG_ARTIST, "Jane");
  textInPhoto.directory = Directory::kPhoto;
  ExifField numberAsText = Text(TIFFTAG_MAKE, "x");
  numberAsText.type = TIFF_BYTE;
  // One unsuitable field is enough to refuse the whole page: Orientation(1) alone is accepted in
  // the test above, but not beside the exposure field. The last case is refused for length, since
  // 65,500 characters leave too little room for the directory within a segment's 65,533 bytes.
  const struct {
    const char* name;
    std::vector<ExifField> fields;
  } cases[] = {
      {"an EXIF directory tag", {Orientation(1), exposure}},
      {"a GPS tag", {latitudeRef}},
      {"Orientation of another type", {wideOrientation}},
      {"Orientation with two values", {twoOrientations}},
      {"a tag the writer does not know", {resolution}},
      {"a known tag in another directory", {textInPhoto}},
      {"a text tag of another type", {numberAsText}},
      {"a tag twice", {Orientation(1), Orientation(6)}},
      {"more than one segment holds", {Text(TIFFTAG_IMAGEDESCRIPTION, std::string(65500, 'x'))}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(PlainExifBlock(Pointers(c.fields), Page(1, 1, 72, 72, true)).empty());
  }
}

}  // namespace
}  // namespace quarlin::engine
