// The metadata the console writes into its JPEG files, read back with exiftool.

#include <gtest/gtest.h>
#include <tiffio.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "engine/iptc_fixtures.h"
#include "engine/output/metadata_codec.h"
#include "engine/output/page_exif.h"
#include "engine/tiff_fixtures.h"
#include "support/test_support.h"

namespace quarlin::console {
namespace {

namespace fs = std::filesystem;

constexpr std::uint32_t kWidth = 24;
constexpr std::uint32_t kHeight = 16;

// The defaults describe a page with everything but an XMP packet, so a test changes only the field
// it is about. An empty xmp or iptc leaves that tag out of the page altogether.
struct Tags {
  std::string description = "A harbour at dawn";
  std::string xmp;           // an XMP packet, or none
  std::size_t longText = 0;  // an ImageDescription of this many bytes instead
  bool exif = true;
  bool gps = true;
  std::vector<std::uint8_t> iptc = test::IptcBlock(test::HarbourDatasets());
};

// An RGB page with the descriptive tags, Orientation 6, and EXIF and GPS directories, all
// written with libtiff.
void WritePage(const std::string& path, const Tags& tags) {
  // ASSERT_ macros return from this function only, so after a failure here the calling test still
  // goes on. The page is built in three steps: the main directory with its pixels, then the GPS
  // and EXIF directories, which libtiff writes apart from it, and last the main directory again
  // with the offsets of those two.
  TIFF* tif = TIFFOpen(path.c_str(), "w");
  ASSERT_NE(tif, nullptr);
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, kWidth);
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, kHeight);
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
  TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, kHeight);
  TIFFSetField(tif, TIFFTAG_ORIENTATION, ORIENTATION_RIGHTTOP);
  // The terminating NUL counts in the TIFF tag, so a longText of 70000 gives a tag of 70001 bytes,
  // the number the warning is expected to name.
  const std::string description =
      tags.longText > 0 ? std::string(tags.longText, 'x') : tags.description;
  TIFFSetField(tif, TIFFTAG_IMAGEDESCRIPTION, description.c_str());
  TIFFSetField(tif, TIFFTAG_MAKE, "Quarlin Optics");
  TIFFSetField(tif, TIFFTAG_MODEL, "QS-1");
  TIFFSetField(tif, TIFFTAG_SOFTWARE, "ScanStation 4.2");
  TIFFSetField(tif, TIFFTAG_DATETIME, "2024:05:06 07:08:09");
  TIFFSetField(tif, TIFFTAG_ARTIST, "Jane Doe");
  TIFFSetField(tif, TIFFTAG_COPYRIGHT, "(c) 2024 Jane Doe");
  // XMLPACKET takes a byte count and a pointer, as the packet is a run of bytes and not a C
  // string.
  if (!tags.xmp.empty()) {
    TIFFSetField(tif, TIFFTAG_XMLPACKET, static_cast<std::uint32_t>(tags.xmp.size()),
                 tags.xmp.data());
  }
  if (!tags.iptc.empty()) {
    TIFFSetField(tif, TIFFTAG_RICHTIFFIPTC, static_cast<std::uint32_t>(tags.iptc.size()),
                 tags.iptc.data());
  }
  // The offsets are not known until the two directories have been written, so zero holds their
  // place; the last step of this function puts in the real values.
  if (tags.exif) TIFFSetField(tif, TIFFTAG_EXIFIFD, std::uint64_t{0});
  if (tags.gps) TIFFSetField(tif, TIFFTAG_GPSIFD, std::uint64_t{0});
  std::vector<unsigned char> row(kWidth * 3);
  for (std::uint32_t y = 0; y < kHeight; ++y) {
    // The sample is cut to one byte, so the pattern wraps at 256: sample 40 of row 0 is 280 and is
    // stored as 24.
    for (std::uint32_t x = 0; x < kWidth * 3; ++x) row[x] = static_cast<unsigned char>(x * 7 + y);
    ASSERT_EQ(TIFFWriteScanline(tif, row.data(), y, 0), 1);
  }
  // The page's own directory has to be in the file before a custom one is created, because
  // creating one replaces the directory libtiff holds in memory.
  ASSERT_EQ(TIFFWriteDirectory(tif), 1);
  std::uint64_t exifOffset = 0, gpsOffset = 0;
  if (tags.gps) {
    // Creating a directory reports success with 0, while writing one reports it with 1; the two
    // checks differ for that reason.
    ASSERT_EQ(TIFFCreateGPSDirectory(tif), 0);
    const std::uint8_t version[4] = {2, 3, 0, 0};
    TIFFSetField(tif, GPSTAG_VERSIONID, version);
    TIFFSetField(tif, GPSTAG_LATITUDEREF, "N");
    // Degrees, minutes and seconds: 52 + 22/60 + 30.5/3600 is about 52.37514 degrees, the form in
    // which exiftool gives it back.
    const double latitude[3] = {52.0, 22.0, 30.5};
    TIFFSetField(tif, GPSTAG_LATITUDE, latitude);
    TIFFSetField(tif, GPSTAG_LONGITUDEREF, "E");
    const double longitude[3] = {4.0, 53.0, 12.25};
    TIFFSetField(tif, GPSTAG_LONGITUDE, longitude);
    ASSERT_EQ(TIFFWriteCustomDirectory(tif, &gpsOffset), 1);
    TIFFFreeDirectory(tif);  // else libtiff loses the values of one custom directory
  }
  if (tags.exif) {
    ASSERT_EQ(TIFFCreateEXIFDirectory(tif), 0);
    TIFFSetField(tif, EXIFTAG_EXPOSURETIME, 1.0 / 125.0);
    TIFFSetField(tif, EXIFTAG_FNUMBER, 2.8);
    TIFFSetField(tif, EXIFTAG_DATETIMEORIGINAL, "2024:05:06 07:08:00");
    const std::uint16_t iso = 200;
    // This tag can hold several values, so libtiff wants a count and then a pointer, even for one.
    TIFFSetField(tif, EXIFTAG_ISOSPEEDRATINGS, 1, &iso);
    // Unlike the page's real width of 24, so that a value copied from the source can be told from
    // the one the converter works out for the JPEG.
    TIFFSetField(tif, EXIFTAG_PIXELXDIMENSION, std::uint32_t{6000});
    ASSERT_EQ(TIFFWriteCustomDirectory(tif, &exifOffset), 1);
    TIFFFreeDirectory(tif);  // else libtiff loses the values of one custom directory
  }
  if (tags.exif || tags.gps) {
    // The custom directories took the place of the page's directory in memory. It is read back
    // first so that the rewrite keeps its other tags, with only the two offsets changed.
    ASSERT_EQ(TIFFSetDirectory(tif, 0), 1);
    if (tags.exif) TIFFSetField(tif, TIFFTAG_EXIFIFD, exifOffset);
    if (tags.gps) TIFFSetField(tif, TIFFTAG_GPSIFD, gpsOffset);
    ASSERT_EQ(TIFFRewriteDirectory(tif), 1);
  }
  TIFFClose(tif);
}

// A 1x1 page as converters write it: 8-bit RGB, 72 dpi and Orientation 1.
void WriteTinyPage(const std::string& path) {
  test::FixturePage page = test::RgbPage(1, 1, 8, [](unsigned, unsigned, unsigned) { return 128; });
  page.compression = COMPRESSION_LZW;
  page.orientation = ORIENTATION_TOPLEFT;
  ASSERT_TRUE(test::WriteTiff(path, {page})) << path;
}

// Takes the EXIF segment's payload out of a JPEG file's bytes; empty when it has none.
std::string TakeExifSegment(std::string& jpeg) {
  // The first two bytes are the start-of-image marker, which has no length. From there each turn
  // of the loop steps over one whole segment, and it stops at a byte that is not 0xFF or when
  // fewer than four bytes are left.
  std::size_t at = 2;
  while (at + 4 <= jpeg.size() && static_cast<unsigned char>(jpeg[at]) == 0xFF) {
    const auto marker = static_cast<unsigned char>(jpeg[at + 1]);
    if (marker == 0xDA) break;  // the pixels follow
    // The length is big-endian and counts its own two bytes but not the two of the marker. Bytes
    // 01 10 give 272: the payload is 270 bytes, and the next segment begins 274 bytes after this
    // one.
    const std::size_t length =
        static_cast<unsigned char>(jpeg[at + 2]) * 256U + static_cast<unsigned char>(jpeg[at + 3]);
    // XMP packets travel in 0xE1 segments too, so the identifier decides. The explicit length of 6
    // keeps the two NULs in the string; without it the comparison text would end after "Exif".
    if (marker == 0xE1 && jpeg.compare(at + 4, 6, std::string("Exif\0\0", 6)) == 0) {
      // The payload keeps its "Exif" identifier and NULs, while the erase below also removes the
      // marker and length. What stays in jpeg is the file as it would be had the segment never
      // been written.
      std::string payload = jpeg.substr(at + 4, length - 2);
      jpeg.erase(at, length + 2);
      return payload;
    }
    at += length + 2;
  }
  return {};
}

// exiftool's reading of a file: group:tag -> value, numbers as numbers.
std::map<std::string, std::string> ExifTool(const std::string& path) {
  // With -args each tag comes as a line such as "-IFD0:Artist=Jane Doe". -G1 names the exact
  // group, such as ExifIFD or XMP-dc, -n gives plain numbers instead of worded values, and -a
  // lists repeated tags too.
  const test::RunResult run = test::RunProgram({"exiftool", "-a", "-args", "-G1", "-n", path});
  // ASSERT_ cannot be used in a function that returns a value, so a failed run is recorded and the
  // lines it did print are still read.
  EXPECT_EQ(run.exitStatus, 0) << run.errors;
  std::map<std::string, std::string> tags;
  for (const std::string& line : test::Lines(run.output)) {
    // The split is at the first equals sign, so a value may contain more of them. Where a key
    // comes twice the later line wins.
    const auto equals = line.find('=');
    if (line.size() < 2 || line[0] != '-' || equals == std::string::npos) continue;
    tags[line.substr(1, equals - 1)] = line.substr(equals + 1);
  }
  return tags;
}

// The colon is part of the prefix, so "XMP" does not match "XMP-dc:Title"; a caller has to give
// the full group name. Position 0 as the start for rfind makes it a test of the key's beginning
// only.
bool HasGroup(const std::map<std::string, std::string>& tags, const std::string& group) {
  for (const auto& [key, value] : tags) {
    if (key.rfind(group + ":", 0) == 0) return true;
  }
  return false;
}

// A packet with two pieces of place data, the city and the latitude, beside a title that says
// nothing of the place, so the nogps test can see the first two go and the third stay. Its closing
// "<?xpacket end" is also where the oversize test puts in padding.
const char kXmp[] =
    "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>"
    "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF "
    "xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
    "<rdf:Description rdf:about=\"\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\" "
    "xmlns:photoshop=\"http://ns.adobe.com/photoshop/1.0/\" "
    "xmlns:exif=\"http://ns.adobe.com/exif/1.0/\" photoshop:City=\"Haarlem\" "
    "exif:GPSLatitude=\"52,22.5N\"><dc:title><rdf:Alt><rdf:li xml:lang=\"x-default\">Harbour"
    "</rdf:li></rdf:Alt></dc:title></rdf:Description></rdf:RDF></x:xmpmeta>"
    "<?xpacket end=\"w\"?>";

// Googletest builds a new fixture for each test, so each has its own dir_ and no test reads a page
// or JPEG left there by another.
class MetadataRunTest : public ::testing::Test {
 protected:
  void SetUp() override { fs::create_directories(dir_.path() / "out"); }
  // Writes the page, runs the console on it and reads the JPEG back; result, if given, receives
  // the run for tests that look for warnings. Calls within one test share page.tif and
  // out/page.jpg, so the second result is of the second run only because the console replaces its
  // earlier output.
  std::map<std::string, std::string> Convert(const Tags& tags, std::vector<std::string> options,
                                             test::RunResult* result = nullptr) {
    WritePage(dir_ / "page.tif", tags);
    std::vector<std::string> args = {"-i", dir_ / "page.tif", "-o", dir_ / "out", "-d"};
    args.insert(args.end(), options.begin(), options.end());
    const test::RunResult run = test::RunQuarlin(args);
    EXPECT_EQ(run.exitStatus, 0) << run.output << run.errors;
    if (result != nullptr) *result = run;
    return ExifTool(dir_ / "out/page.jpg");
  }
  test::TempDir dir_;
};

// No metadata option is given, so this holds the default to keeping everything. It covers the four
// carriers in one page: plain TIFF tags, the EXIF and GPS directories, the XMP packet and the IPTC
// block.
TEST_F(MetadataRunTest, EveryTiffTagReachesTheExifBlockWithItsValue) {
  Tags tags;
  tags.xmp = kXmp;
  const auto exif = Convert(tags, {});
  // clang-format off
  const std::map<std::string, std::string> expected = {
    {"IFD0:ImageDescription", "A harbour at dawn"},
    {"IFD0:Make",             "Quarlin Optics"},
    {"IFD0:Model",            "QS-1"},
    {"IFD0:Software",         "ScanStation 4.2"},
    {"IFD0:ModifyDate",       "2024:05:06 07:08:09"},
    {"IFD0:Artist",           "Jane Doe"},
    {"IFD0:Copyright",        "(c) 2024 Jane Doe"},
    {"IFD0:Orientation",      "6"},
    {"ExifIFD:ExposureTime",  "0.008"},
    {"ExifIFD:FNumber",       "2.8"},
    {"ExifIFD:DateTimeOriginal", "2024:05:06 07:08:00"},
    {"ExifIFD:ISO",           "200"},
    // The written page's size, not the 6000 the scanner claimed.
    {"ExifIFD:ExifImageWidth",  "24"},
    {"ExifIFD:ExifImageHeight", "16"},
    {"GPS:GPSVersionID",      "2 3 0 0"},
    {"GPS:GPSLatitudeRef",    "N"},
    {"GPS:GPSLongitudeRef",   "E"},
    {"XMP-photoshop:City",    "Haarlem"},
    {"XMP-dc:Title",          "Harbour"},
    {"IPTC:Keywords",         "harbour, dawn"},
    {"IPTC:Caption-Abstract", "Boats at the quay"},
    {"IPTC:By-line",          "Jane Doe"},
    {"IPTC:City",             "Haarlem"},
    {"IPTC:Country-PrimaryLocationName", "Netherlands"},
  };
  // clang-format on
  for (const auto& [key, value] : expected) {
    // The key has to be there before at() is called, which would throw and end the test without
    // naming the tag.
    ASSERT_TRUE(exif.count(key)) << key;
    EXPECT_EQ(exif.at(key), value) << key;
  }
  // The coordinates pass through fractions and printed decimals, so they are compared within
  // 0.00001 degree and not as text.
  EXPECT_NEAR(std::stod(exif.at("GPS:GPSLatitude")), 52.0 + 22.0 / 60 + 30.5 / 3600, 1e-5);
  EXPECT_NEAR(std::stod(exif.at("GPS:GPSLongitude")), 4.0 + 53.0 / 60 + 12.25 / 3600, 1e-5);
  // The pixels stay as stored: the viewer turns them.
  EXPECT_EQ(exif.at("File:ImageWidth"), "24");
  EXPECT_EQ(exif.at("File:ImageHeight"), "16");
}

// nogps takes away more than the GPS directory: the city in the XMP packet and the place names in
// the IPTC block tell where a picture was taken as well. Author, title, keywords and caption have
// to survive in the same blocks, so a block may not simply be dropped whole.
TEST_F(MetadataRunTest, NoGpsAndNoneLeaveOutWhatTheySay) {
  Tags tags;
  tags.xmp = kXmp;
  const auto noGps = Convert(tags, {"--metadata=nogps"});
  EXPECT_FALSE(HasGroup(noGps, "GPS"));
  EXPECT_FALSE(noGps.count("XMP-photoshop:City"));
  EXPECT_FALSE(noGps.count("XMP-exif:GPSLatitude"));
  EXPECT_EQ(noGps.at("IFD0:Artist"), "Jane Doe");
  EXPECT_EQ(noGps.at("XMP-dc:Title"), "Harbour");
  for (const char* place : {"IPTC:City", "IPTC:Sub-location", "IPTC:Country-PrimaryLocationName"}) {
    EXPECT_FALSE(noGps.count(place)) << place;
  }
  EXPECT_EQ(noGps.at("IPTC:Keywords"), "harbour, dawn");
  EXPECT_EQ(noGps.at("IPTC:Caption-Abstract"), "Boats at the quay");

  const auto none = Convert(tags, {"--metadata=none"});
  for (const char* group : {"IFD0", "ExifIFD", "GPS", "XMP-dc", "XMP-photoshop", "IPTC"}) {
    EXPECT_FALSE(HasGroup(none, group)) << group;
  }
  // Resolution is about the pixels, not the picture: it stays.
  EXPECT_TRUE(none.count("JFIF:XResolution"));
}

// A JPEG segment's length is a 16-bit number, so its content cannot pass 65533 bytes and a
// description of 70001 never fits. The tag is to be dropped whole, not cut short, and the smaller
// tags around it stay.
TEST_F(MetadataRunTest, ATagTooLongForTheSegmentIsLeftOutWholeAndTheRestKept) {
  Tags tags;
  tags.longText = 70000;
  test::RunResult run;
  const auto exif = Convert(tags, {}, &run);
  EXPECT_FALSE(exif.count("IFD0:ImageDescription"));
  EXPECT_EQ(exif.at("IFD0:Artist"), "Jane Doe");
  EXPECT_EQ(exif.at("ExifIFD:ISO"), "200");
  EXPECT_NE(run.output.find("[WARNING] Page 1: the EXIF tag 0x010E of 70001 bytes does not fit"),
            std::string::npos)
      << run.output;
  // Leaving a tag out changes the directory's count and offsets, so exiftool's own validation
  // checks that the block is still well formed.
  const test::RunResult check =
      test::RunProgram({"exiftool", "-validate", "-warning", "-a", dir_ / "out/page.jpg"});
  EXPECT_EQ(check.output.find("Warning"), std::string::npos) << check.output;
}

TEST_F(MetadataRunTest, AnXmpPacketOverOneSegmentIsLeftOutAndThePageConverts) {
  Tags tags;
  std::string packet = kXmp;
  // The blanks go in ahead of the closing instruction, where a packet may carry padding. It thus
  // stays well-formed XMP, and its size is the only ground for leaving it out.
  packet.insert(packet.find("<?xpacket end"), std::string(70000, ' '));
  tags.xmp = packet;
  test::RunResult run;
  const auto exif = Convert(tags, {}, &run);
  EXPECT_FALSE(HasGroup(exif, "XMP-dc"));
  EXPECT_EQ(exif.at("IFD0:Artist"), "Jane Doe");
  EXPECT_NE(run.output.find("the page's XMP packet of"), std::string::npos) << run.output;
}

TEST_F(MetadataRunTest, ADamagedExifDirectoryIsLeftOutAndThePageConverts) {
  Tags tags;
  // The page is written without either directory, so the bad offset set below is the only EXIF
  // pointer in it.
  tags.exif = tags.gps = false;
  WritePage(dir_ / "page.tif", tags);
  {
    TIFF* tif = TIFFOpen((dir_ / "page.tif").c_str(), "r+");
    ASSERT_NE(tif, nullptr);
    TIFFSetField(tif, TIFFTAG_EXIFIFD, std::uint64_t{0x7FFFFFF0});  // far past the file's end
    ASSERT_EQ(TIFFRewriteDirectory(tif), 1);
    TIFFClose(tif);
  }
  // Convert is not used here, as it would write page.tif anew and lose the damaged offset.
  const test::RunResult run = test::RunQuarlin({"-i", dir_ / "page.tif", "-o", dir_ / "out", "-d"});
  EXPECT_EQ(run.exitStatus, 0) << run.output << run.errors;
  EXPECT_NE(run.output.find("[WARNING] Page 1: the page's EXIF directory cannot be read"),
            std::string::npos)
      << run.output;
  const auto exif = ExifTool(dir_ / "out/page.jpg");
  EXPECT_EQ(exif.at("IFD0:Artist"), "Jane Doe");
  EXPECT_EQ(exif.at("File:ImageWidth"), "24");
}

TEST_F(MetadataRunTest, TheIptcBlockReachesTheJpegWhetherThePageStreamsOrNot) {
  // Without EXIF directories the plain page is written while it is decoded; with them, or
  // with a step that changes pixels, it is converted whole.
  struct Case {
    const char* name;
    bool directories;
    std::vector<std::string> options;
  };
  const Case cases[] = {
      {"streamed", false, {}},
      {"whole, directories", true, {}},
      {"whole, flipped", false, {"--flip-vertical"}},
  };
  for (const Case& c : cases) {
    Tags tags;
    tags.exif = tags.gps = c.directories;
    const auto written = Convert(tags, c.options);
    ASSERT_TRUE(written.count("IPTC:Keywords")) << c.name;
    EXPECT_EQ(written.at("IPTC:Keywords"), "harbour, dawn") << c.name;
    EXPECT_EQ(written.at("IPTC:Caption-Abstract"), "Boats at the quay") << c.name;
    // The lambda is called on the spot to copy the case's options and add one more. Each way of
    // writing the page thus has to both place the block and leave it out when told to.
    const auto none = Convert(tags, [&] {
      auto options = c.options;
      options.push_back("--metadata=none");
      return options;
    }());
    EXPECT_FALSE(HasGroup(none, "IPTC")) << c.name;
  }
}

// Cutting three bytes leaves the earlier datasets whole, yet the block is expected to go as a
// unit, with a warning, while the EXIF tags beside it are kept.
TEST_F(MetadataRunTest, ADamagedIptcBlockIsLeftOutAndThePageConverts) {
  Tags tags;
  tags.iptc.resize(tags.iptc.size() - 3);  // the last dataset runs past the block's end
  test::RunResult run;
  const auto exif = Convert(tags, {}, &run);
  EXPECT_FALSE(HasGroup(exif, "IPTC"));
  EXPECT_EQ(exif.at("IFD0:Artist"), "Jane Doe");
  EXPECT_NE(run.output.find("[WARNING] Page 1: the page's IPTC block of"), std::string::npos)
      << run.output;
}

// ExifIFD is checked as well as IFD0, because a page with tags has its written size put there; the
// size alone must not bring a block into being.
TEST_F(MetadataRunTest, APageWithoutTagsGetsNoExifBlock) {
  Tags tags;
  tags.exif = tags.gps = false;
  WritePage(dir_ / "page.tif", tags);
  // Only the image's own size tags are left: strip the descriptive ones with libtiff.
  TIFF* tif = TIFFOpen((dir_ / "plain.tif").c_str(), "w");
  ASSERT_NE(tif, nullptr);
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, kWidth);
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, kHeight);
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
  TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, kHeight);
  std::vector<unsigned char> row(kWidth, 90);
  for (std::uint32_t y = 0; y < kHeight; ++y)
    ASSERT_EQ(TIFFWriteScanline(tif, row.data(), y, 0), 1);
  TIFFClose(tif);
  ASSERT_EQ(test::RunQuarlin({"-i", dir_ / "plain.tif", "-o", dir_ / "out"}).exitStatus, 0);
  const auto exif = ExifTool(dir_ / "out/plain.jpg");
  EXPECT_FALSE(HasGroup(exif, "IFD0"));
  EXPECT_FALSE(HasGroup(exif, "ExifIFD"));
}

// A page with only the tags most scanners write gets its EXIF block without exiv2 being loaded:
// the file must be the very one the exiv2 path wrote, that block in the page without metadata.
TEST_F(MetadataRunTest, APageWithPlainTagsGetsTheFileTheExiv2PathWrote) {
  Tags plain;
  plain.exif = plain.gps = false;
  plain.iptc.clear();
  WritePage(dir_ / "tagged.tif", plain);
  WriteTinyPage(dir_ / "tiny.tif");
  fs::create_directories(dir_.path() / "bare");
  // The tiny page has no descriptive tags of its own, the tagged one has them all but no
  // directories or IPTC block. Each is converted twice, with its metadata and without, to give the
  // two files compared at the end.
  for (const std::string name : {"tiny", "tagged"}) {
    SCOPED_TRACE(name);
    const std::string input = dir_ / (name + ".tif");
    ASSERT_EQ(test::RunQuarlin({"-q", "-i", input, "-o", dir_ / "out"}).exitStatus, 0);
    ASSERT_EQ(
        test::RunQuarlin({"-q", "-i", input, "-o", dir_ / "bare", "--metadata=none"}).exitStatus,
        0);
    std::string written = test::ReadFile(dir_.path() / "out" / (name + ".jpg"));
    const std::string bare = test::ReadFile(dir_.path() / "bare" / (name + ".jpg"));

    // The block says what the JPEG says: its size and the density of its JFIF segment.
    TIFF* tif = TIFFOpen(input.c_str(), "r");
    ASSERT_NE(tif, nullptr);
    const engine::PageExif exif = engine::ReadPageExif(tif);
    engine::WrittenPage page;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &page.width);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &page.height);
    TIFFClose(tif);
    // The offsets count from the start of the segment's payload: five bytes of identifier and two
    // of version come first, then the unit at 7 and the two densities at 8 and 10. The size check
    // guards the read of byte 11.
    const auto jfif = test::JpegSegments(written, 0xE0);
    ASSERT_EQ(jfif.size(), 1u);
    ASSERT_GE(jfif[0].size(), 12u);
    ASSERT_EQ(jfif[0][7], 1) << "density in dots per inch";
    // Big-endian pairs: at 72 dpi the bytes are 0 and 72, giving 0 * 256 + 72.
    page.dpiX = jfif[0][8] * 256 + jfif[0][9];
    page.dpiY = jfif[0][10] * 256 + jfif[0][11];
    std::vector<const engine::ExifField*> fields;
    // The encoder is handed pointers into exif.fields, so exif has to stay alive and unchanged
    // until encodeExif returns.
    for (const engine::ExifField& field : exif.fields) fields.push_back(&field);
    std::string problem;
    const std::vector<std::uint8_t> reference =
        engine::Metadata().encodeExif(fields, page, problem);
    ASSERT_FALSE(reference.empty()) << problem;

    // This call also removes the segment from written, so it has to come before the comparison
    // with bare. Together the two checks show that the files differ by that one block and nothing
    // else.
    EXPECT_EQ(TakeExifSegment(written), std::string(reference.begin(), reference.end()));
    EXPECT_EQ(written, bare);
  }
}

}  // namespace
}  // namespace quarlin::console
