// A page's IPTC block: found however the TIFF stores it, kept or thinned as the Metadata
// setting says, and a damaged or oversized one left out without failing the page.

#include "engine/output/page_iptc.h"

#include <gtest/gtest.h>
#include <tiffio.h>

#include <string>
#include <vector>

#include "engine/decode/page_messages.h"
#include "engine/iptc_fixtures.h"
#include "engine/output/page_exif.h"
#include "support/test_support.h"

namespace quarlin::engine {
namespace {

using test::IptcDataset;

// kBytes and kNumbers share the RichTIFFIPTC tag and differ only in the type and count of its
// directory entry; kPhotoshop puts the block inside the resources of the Photoshop tag.
enum class Storage { kBytes, kNumbers, kPhotoshop };

// Appends the low `bytes` bytes of `value`, highest first, because Photoshop's resources are
// big-endian whatever the byte order of the TIFF around them. Put(out, 0x03ED, 2) appends 03 ED.
void Put(std::vector<std::uint8_t>& out, std::uint32_t value, int bytes) {
  for (int i = bytes - 1; i >= 0; --i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// Photoshop's resources: one before the IPTC one, so it must be looked for; without a block,
// that one alone.
std::vector<std::uint8_t> PhotoshopResources(const std::vector<std::uint8_t>& iptc) {
  std::vector<std::uint8_t> resources;
  for (const auto& [id, data] :
       {std::pair{0x03ED, std::vector<std::uint8_t>(16, 7)}, std::pair{0x0404, iptc}}) {
    // An empty `iptc` gets no resource at all, not one of size 0.
    if (data.empty()) continue;
    resources.insert(resources.end(), {'8', 'B', 'I', 'M'});
    Put(resources, static_cast<std::uint32_t>(id), 2);
    Put(resources, 0, 2);  // no name
    Put(resources, static_cast<std::uint32_t>(data.size()), 4);
    resources.insert(resources.end(), data.begin(), data.end());
    // Resource data is padded to an even length, but the size written above stays unpadded: five
    // bytes are stored as size 5 and take up six. A reader that ignored the padding would look for
    // the next resource one byte early.
    if (data.size() % 2 != 0) resources.push_back(0);
  }
  return resources;
}

// A one-pixel page holding `iptc` as `storage` says, in the byte order of `mode`.
void WritePage(const std::string& path, const char* mode, Storage storage,
               const std::vector<std::uint8_t>& iptc) {
  TIFF* tiff = TIFFOpen(path.c_str(), mode);
  ASSERT_NE(tiff, nullptr);
  TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, 1);
  TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, 1);
  TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 1);
  TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
  if (storage == Storage::kPhotoshop) {
    const std::vector<std::uint8_t> resources = PhotoshopResources(iptc);
    TIFFSetField(tiff, TIFFTAG_PHOTOSHOP, static_cast<std::uint32_t>(resources.size()),
                 resources.data());
  } else {
    TIFFSetField(tiff, TIFFTAG_RICHTIFFIPTC, static_cast<std::uint32_t>(iptc.size()), iptc.data());
  }
  std::uint8_t pixel = 9;
  ASSERT_EQ(TIFFWriteScanline(tiff, &pixel, 0, 0), 1);
  // Closing writes the directory to disk, so the patch below can read it only after this.
  TIFFClose(tiff);
  if (storage != Storage::kNumbers) return;
  // libtiff writes the tag as bytes; many writers store it as 32-bit numbers instead. The
  // directory entry is turned into that: type LONG, a quarter of the count.
  std::string file = test::ReadFile(path);
  const bool big = file[0] == 'M';
  // Reads `bytes` bytes as one number, highest byte first. In a little-endian file the bytes 2C 01
  // are taken from the back, 01 and then 2C, which gives 300.
  const auto read = [&](std::size_t at, int bytes) {
    std::uint32_t value = 0;
    for (int i = 0; i < bytes; ++i) {
      // The cast keeps a byte of 0x80 or more from being sign-extended and filling the upper bits.
      const auto byte = static_cast<std::uint8_t>(file[at + (big ? i : bytes - 1 - i)]);
      value = value << 8 | byte;
    }
    return value;
  };
  const auto write = [&](std::size_t at, int bytes, std::uint32_t value) {
    for (int i = 0; i < bytes; ++i) {
      file[at + (big ? bytes - 1 - i : i)] = static_cast<char>(value >> (8 * i));
    }
  };
  const std::uint32_t directory = read(4, 4);
  const std::uint32_t entries = read(directory, 2);
  bool patched = false;
  for (std::uint32_t i = 0; i < entries; ++i) {
    // Each entry takes 12 bytes: tag at 0, type at 2, count at 4, value or offset at 8. With the
    // directory at 100, entry 2 starts at 100 + 2 + 24 = 126.
    const std::size_t entry = directory + 2 + 12 * i;
    if (read(entry, 2) != TIFFTAG_RICHTIFFIPTC) continue;
    write(entry + 2, 2, TIFF_LONG);
    // The division is exact only when the block is a multiple of four bytes long, which the test
    // sees to. The data itself stays as it was, so ReadStoredIptc must return the bytes in file
    // order even where libtiff swaps 32-bit numbers on reading.
    write(entry + 4, 4, read(entry + 4, 4) / 4);
    patched = true;
  }
  // Without this check a page whose entry was not found would pass as a second test of plain
  // bytes.
  ASSERT_TRUE(patched);
  test::WriteFile(path, file);
}

std::vector<std::uint8_t> ReadBack(const std::string& path) {
  TIFF* tiff = TIFFOpen(path.c_str(), "r");
  if (tiff == nullptr) return {};
  std::vector<std::uint8_t> block = ReadStoredIptc(tiff);
  TIFFClose(tiff);
  return block;
}

TEST(PageIptcTest, FindsTheBlockHoweverThePageStoresIt) {
  std::vector<std::uint8_t> block = test::IptcBlock(test::HarbourDatasets());
  // Rounds up to a multiple of four, so 61 bytes become 64, and the padded block serves all three
  // ways of storing.
  block.resize((block.size() + 3) / 4 * 4, 0);  // numbers are stored whole
  struct Case {
    const char* name;
    const char* mode;
    Storage storage;
  };
  // clang-format off
  const Case cases[] = {
    {"bytes, little-endian",      "wl", Storage::kBytes},
    {"bytes, big-endian",         "wb", Storage::kBytes},
    {"numbers, little-endian",    "wl", Storage::kNumbers},
    {"numbers, big-endian",       "wb", Storage::kNumbers},
    {"Photoshop, little-endian",  "wl", Storage::kPhotoshop},
    {"Photoshop, big-endian",     "wb", Storage::kPhotoshop},
  };
  // clang-format on
  test::TempDir dir;
  for (const Case& c : cases) {
    const std::string path = (dir.path() / "page.tif").string();
    WritePage(path, c.mode, c.storage, block);
    EXPECT_EQ(ReadBack(path), block) << c.name;
  }
  // Photoshop's resources without an IPTC one.
  const std::string path = (dir.path() / "plain.tif").string();
  WritePage(path, "w", Storage::kPhotoshop, {});
  EXPECT_TRUE(ReadBack(path).empty());
}

bool HasDataset(const std::vector<IptcDataset>& datasets, int number) {
  for (const IptcDataset& d : datasets) {
    if (d.record == 2 && d.number == number) return true;
  }
  return false;
}

TEST(PageIptcTest, TheSettingKeepsThinsOrDropsTheBlock) {
  const std::vector<IptcDataset> harbour = test::HarbourDatasets();
  const std::vector<std::uint8_t> block = test::IptcBlock(harbour);
  // Begun before the first build, since the last check expects none of the four builds below to
  // have left a note.
  BeginPageReport();

  const std::vector<IptcDataset> all =
      test::IptcDatasetsOfSegment(BuildIptcSegment(block, kMetadataAll));
  EXPECT_EQ(all, harbour);

  const std::vector<IptcDataset> noGps =
      test::IptcDatasetsOfSegment(BuildIptcSegment(block, kMetadataNoGps));
  for (const int place : {90, 92, 101}) EXPECT_FALSE(HasDataset(noGps, place)) << place;
  for (const int kept : {25, 80, 120}) EXPECT_TRUE(HasDataset(noGps, kept)) << kept;
  EXPECT_EQ(noGps.size(), harbour.size() - 3);

  EXPECT_TRUE(BuildIptcSegment(block, kMetadataNone).empty());
  // A block of nothing but places has nothing left to write.
  EXPECT_TRUE(BuildIptcSegment(test::IptcBlock({{2, 90, "Haarlem"}}), kMetadataNoGps).empty());
  EXPECT_TRUE(CurrentPageReport().notes.empty());
}

TEST(PageIptcTest, ADamagedOrOversizedBlockIsLeftOutWithANote) {
  std::vector<std::uint8_t> cut = test::IptcBlock(test::HarbourDatasets());
  cut.resize(cut.size() - 4);  // the last dataset runs past the end
  const std::vector<std::uint8_t> noise(40, 0x5A);
  std::vector<IptcDataset> large;
  // Each dataset stays below 32,768 bytes and so needs no extended length, but three of them pass
  // the 65,533 bytes one JPEG segment can hold.
  for (int i = 0; i < 3; ++i) large.push_back({2, 25, std::string(30000, 'k')});
  struct Case {
    const char* name;
    std::vector<std::uint8_t> block;
    const char* note;
  };
  const Case cases[] = {
      {"cut short", cut, "the page's IPTC block of"},
      {"no datasets", noise, "is damaged"},
      {"over one segment", test::IptcBlock(large), "larger than one JPEG segment"},
  };
  for (const Case& c : cases) {
    // A fresh report for each case lets the test count exactly one note.
    BeginPageReport();
    EXPECT_TRUE(BuildIptcSegment(c.block, kMetadataAll).empty()) << c.name;
    const PageReport& report = CurrentPageReport();
    EXPECT_FALSE(report.failed) << c.name;
    ASSERT_EQ(report.notes.size(), 1U) << c.name;
    EXPECT_NE(report.notes[0].find(c.note), std::string::npos) << c.name << ": " << report.notes[0];
  }
}

}  // namespace
}  // namespace quarlin::engine
