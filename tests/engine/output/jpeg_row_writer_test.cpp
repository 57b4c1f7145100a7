// The row-by-row JPEG encoder must write the very file FreeImage's JPEG writer makes of the
// same picture: every save flag, every marker it carries, grey and colour.

#include "engine/output/jpeg_row_writer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/iptc_fixtures.h"
#include "engine/output/iptc_segment.h"
#include "engine/output/page_save.h"
#include "engine/tiff_fixtures.h"

namespace quarlin::engine {
namespace {

// The reference side of the comparisons: FreeImage encodes the whole picture into memory. A failed
// save gives an empty vector, so callers assert that the result is not empty before they compare
// anything with it.
std::vector<std::uint8_t> FreeImageJpeg(FIBITMAP* picture, int flags) {
  FIMEMORY* memory = FreeImage_OpenMemory();
  std::vector<std::uint8_t> bytes;
  if (FreeImage_SaveToMemory(FIF_JPEG, picture, memory, flags)) {
    BYTE* data = nullptr;
    DWORD size = 0;
    // The pointer leads into the memory stream's own buffer, so the bytes must be copied before
    // FreeImage_CloseMemory releases it.
    FreeImage_AcquireMemory(memory, &data, &size);
    bytes.assign(data, data + size);
  }
  FreeImage_CloseMemory(memory);
  return bytes;
}

// The picture's rows from the top, red first, fed to the row writer a few at a time.
std::vector<std::uint8_t> RowWriterJpeg(FIBITMAP* picture, int flags) {
  JpegPageHeader header;
  // A picture the header step declines gives an empty result, which a comparison with a real file
  // then reports as a mismatch.
  if (!JpegHeaderFromPicture(picture, flags, header)) return {};
  char* data = nullptr;
  std::size_t size = 0;
  // open_memstream brings data and size up to date on a flush or close, so neither is read until
  // fclose has run. The inner block ends the writer's life while its stream is still open.
  std::FILE* out = open_memstream(&data, &size);
  bool written = false;
  {
    JpegRowWriter writer(out);
    const unsigned width = header.width, height = header.height;
    const std::size_t stride = std::size_t{width} * static_cast<unsigned>(header.components);
    // Bands of five rows fit none of the test heights evenly, so the last call passes a short
    // band: 37 rows end with 2, 29 with 4 and 16 with 1.
    std::vector<std::uint8_t> band(stride * 5);
    written = writer.Start(header);
    for (unsigned y = 0; written && y < height; y += 5) {
      const unsigned rows = std::min(5U, height - y);
      for (unsigned r = 0; r < rows; ++r) {
        const BYTE* source = FreeImage_GetScanLine(picture, static_cast<int>(height - 1 - y - r));
        std::uint8_t* target = band.data() + r * stride;
        for (unsigned x = 0; x < width; ++x) {
          if (header.components == 1) {
            target[x] = source[x];
          } else {
            // FreeImage's channel order depends on the platform. The FI_RGBA constants pick the
            // right byte, and the target is red, green, blue everywhere.
            target[3 * x] = source[3 * x + FI_RGBA_RED];
            target[3 * x + 1] = source[3 * x + FI_RGBA_GREEN];
            target[3 * x + 2] = source[3 * x + FI_RGBA_BLUE];
          }
        }
      }
      written = writer.WriteRows(band.data(), rows, stride);
    }
    written = written && writer.Finish();
  }
  std::fclose(out);
  std::vector<std::uint8_t> bytes;
  // Bytes from an encoder that failed part way are dropped, so a broken file cannot pass for a
  // result.
  if (written) bytes.assign(data, data + size);
  std::free(data);
  return bytes;
}

// Stores the packet under FreeImage's XMP key. Length and count are the text's size without a
// terminating zero. The picture keeps its own copy of the tag, so this one is deleted here.
void AttachXmp(FIBITMAP* picture, const std::string& packet) {
  FITAG* tag = FreeImage_CreateTag();
  FreeImage_SetTagKey(tag, "XMLPacket");
  FreeImage_SetTagType(tag, FIDT_ASCII);
  FreeImage_SetTagLength(tag, static_cast<DWORD>(packet.size()));
  FreeImage_SetTagCount(tag, static_cast<DWORD>(packet.size()));
  FreeImage_SetTagValue(tag, packet.data());
  FreeImage_SetMetadata(FIMD_XMP, picture, "XMLPacket", tag);
  FreeImage_DeleteTag(tag);
}

// A fixed hash of the coordinates: the same pixel gets the same value in each run, so a mismatch
// can be reproduced. The arithmetic is unsigned and may wrap.
std::uint32_t Noise(unsigned x, unsigned y) {
  std::uint32_t h = x * 73856093U ^ y * 19349663U;
  h ^= h >> 13;
  return h * 0x5bd1e995U;
}

struct FlagCase {
  const char* name;
  int flags;
};

TEST(JpegRowWriterTest, WritesFreeImagesFileForEverySaveFlag) {
  // clang-format off
  const FlagCase cases[] = {
    {"quality 95, 4:4:4",   95 | JPEG_SUBSAMPLING_444},
    {"default",             0},
    {"quality 10, 4:2:0",   10 | JPEG_SUBSAMPLING_420},
    {"4:2:2",               80 | JPEG_SUBSAMPLING_422},
    {"4:1:1",               80 | JPEG_SUBSAMPLING_411},
    {"superb",              JPEG_QUALITYSUPERB},
    {"progressive",         90 | JPEG_PROGRESSIVE | JPEG_SUBSAMPLING_444},
    {"optimised",           90 | JPEG_OPTIMIZE},
    {"baseline",            90 | JPEG_BASELINE},
  };
  // clang-format on
  const Bitmap rgb = test::MakeRgbPicture(61, 37, [](unsigned x, unsigned y) {
    // The shifted parts stay within a byte: 60 * 4 = 240 and 36 * 6 = 216. A size of 61 by 37 is
    // no multiple of 8 or 16, so the encoder must also fill incomplete blocks at the right and
    // bottom edges.
    return (x * 4) << 16 | (y * 6) << 8 | (Noise(x, y) & 0xFF);
  });
  const Bitmap grey =
      test::MakeGreyPicture(43, 29, [](unsigned x, unsigned y) { return (x * 5 + y) & 0xFF; });
  // The two densities differ, so exchanging the axes in the header would change the bytes.
  FreeImage_SetDotsPerMeterX(rgb.get(), 11811);  // 300 dpi
  FreeImage_SetDotsPerMeterY(rgb.get(), 5905);   // 150 dpi
  for (const FlagCase& c : cases) {
    for (FIBITMAP* picture : {rgb.get(), grey.get()}) {
      const auto expected = FreeImageJpeg(picture, c.flags);
      // Two failed encodings would both be empty and compare equal, so the reference has to exist
      // first.
      ASSERT_FALSE(expected.empty()) << c.name;
      EXPECT_EQ(RowWriterJpeg(picture, c.flags), expected)
          << c.name << ", " << FreeImage_GetBPP(picture) << " bits";
    }
  }
}

TEST(JpegRowWriterTest, CarriesCommentProfileXmpAndExifAsFreeImageDoes) {
  const Bitmap picture =
      test::MakeRgbPicture(24, 16, [](unsigned x, unsigned y) { return Noise(x, y) & 0xFFFFFF; });
  // Profiles and packets larger than one segment are split the same way too.
  for (const std::size_t size : {std::size_t{3000}, std::size_t{150000}}) {
    std::vector<std::uint8_t> profile(size);
    // The profile need not be a valid one: both encoders have to carry the same bytes, whatever
    // they are.
    for (std::size_t i = 0; i < size; ++i) profile[i] = static_cast<std::uint8_t>(Noise(i, 7));
    // One picture serves both passes, and the second pass replaces the profile and tags of the
    // first. At 150000 bytes the profile takes three segments: two of 65519 bytes and one of
    // 18962.
    FreeImage_CreateICCProfile(picture.get(), profile.data(), static_cast<long>(size));
    std::string packet = "<x:xmpmeta xmlns:x='adobe:ns:meta/'>";
    packet.append(size, 'p');
    packet += "</x:xmpmeta>";
    AttachXmp(picture.get(), packet);
    FreeImage_SetMetadataKeyValue(FIMD_COMMENTS, picture.get(), "Comment", "scanned at the desk");
    std::vector<BYTE> exif = {'E', 'x', 'i', 'f', 0, 0, 'I', 'I', 42, 0, 8, 0, 0, 0, 0, 0};
    // The 16 starting bytes grow to 1516 in the first pass and to 75016 in the second, which is
    // more than one segment can hold.
    exif.resize(exif.size() + size / 2, 0);
    FITAG* tag = FreeImage_CreateTag();
    FreeImage_SetTagKey(tag, "ExifRaw");
    FreeImage_SetTagType(tag, FIDT_BYTE);
    FreeImage_SetTagLength(tag, static_cast<DWORD>(exif.size()));
    FreeImage_SetTagCount(tag, static_cast<DWORD>(exif.size()));
    FreeImage_SetTagValue(tag, exif.data());
    FreeImage_SetMetadata(FIMD_EXIF_RAW, picture.get(), "ExifRaw", tag);
    FreeImage_DeleteTag(tag);

    const auto expected = FreeImageJpeg(picture.get(), 95 | JPEG_SUBSAMPLING_444);
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(RowWriterJpeg(picture.get(), 95 | JPEG_SUBSAMPLING_444), expected) << size;
  }
}

TEST(JpegRowWriterTest, LeavesWhatItDoesNotReproduceToTheWholePageWriter) {
  const Bitmap rgb = test::MakeRgbPicture(8, 8, [](unsigned, unsigned) { return 0x808080U; });
  JpegPageHeader header;
  // The plain picture is accepted, so each refusal below comes from what was added or changed.
  EXPECT_TRUE(JpegHeaderFromPicture(rgb.get(), 95, header));

  // A profile of whole segments: FreeImage counts its segments wrong.
  std::vector<std::uint8_t> whole(65519, 1);
  // A segment's length field reaches 65535 and counts its own 2 bytes. Another 14 go to the
  // profile's signature and numbering, which leaves 65519, so this profile fills one segment
  // exactly.
  FreeImage_CreateICCProfile(rgb.get(), whole.data(), static_cast<long>(whole.size()));
  EXPECT_FALSE(JpegHeaderFromPicture(rgb.get(), 95, header));
  // Without this the next refusal could still be due to the profile.
  FreeImage_DestroyICCProfile(rgb.get());

  // IPTC is rebuilt by FreeImage from its tags.
  FreeImage_SetMetadataKeyValue(FIMD_IPTC, rgb.get(), "Caption-Abstract", "a caption");
  EXPECT_FALSE(JpegHeaderFromPicture(rgb.get(), 95, header));

  // Palette and 32-bit pictures are turned into rows by FreeImage's writer itself.
  const Bitmap rgba(FreeImage_Allocate(8, 8, 32));
  EXPECT_FALSE(JpegHeaderFromPicture(rgba.get(), 95, header));
}

TEST(JpegRowWriterTest, PutsTheIptcSegmentWhereTheWholePageSaveDoes) {
  const Bitmap picture =
      test::MakeRgbPicture(24, 16, [](unsigned x, unsigned y) { return Noise(x, y) & 0xFFFFFF; });
  AttachXmp(picture.get(), "<x:xmpmeta xmlns:x='adobe:ns:meta/'></x:xmpmeta>");
  FreeImage_SetMetadataKeyValue(FIMD_COMMENTS, picture.get(), "Comment", "scanned at the desk");
  std::vector<std::uint8_t> payload = {'P', 'h', 'o', 't', 'o', 's', 'h', 'o', 'p',
                                       ' ', '3', '.', '0', 0,   '8', 'B', 'I', 'M',
                                       4,   4,   0,   0,   0,   0,   0,   12};
  // The header above ends in a length of 12: five bytes of dataset header and the seven letters of
  // the word. Another word length needs another number there.
  const std::vector<std::uint8_t> block = test::IptcBlock({{2, 25, "harbour"}});
  payload.insert(payload.end(), block.begin(), block.end());
  // Both routes receive nothing but the picture and the flags, so the payload has to travel with
  // the picture.
  SetIptcSegment(picture.get(), payload);
  for (const int flags : {95 | JPEG_SUBSAMPLING_444, 80 | JPEG_PROGRESSIVE, 90 | JPEG_BASELINE}) {
    std::string whole;
    std::string problem;
    ASSERT_TRUE(EncodePage(picture.get(), FIF_JPEG, flags, whole, problem)) << problem;
    const std::vector<std::uint8_t> streamed = RowWriterJpeg(picture.get(), flags);
    EXPECT_EQ(std::string(streamed.begin(), streamed.end()), whole) << flags;
    // 0xED is the APP13 marker. Looking for it in the finished file guards against both routes
    // agreeing while leaving the segment out.
    const auto segments = test::JpegSegments(whole, 0xED);
    if ((flags & JPEG_BASELINE) == JPEG_BASELINE) {
      // A baseline file is the bare picture.
      EXPECT_TRUE(segments.empty());
    } else {
      ASSERT_EQ(segments.size(), 1U) << flags;
      EXPECT_EQ(segments[0], payload);
    }
  }
}

// Once Start has failed, the later calls must report failure too and not go on with a
// half-prepared encoder.
TEST(JpegRowWriterTest, AFailingEncoderSaysSoInsteadOfWriting) {
  char* data = nullptr;
  std::size_t size = 0;
  std::FILE* out = open_memstream(&data, &size);
  {
    JpegRowWriter writer(out);
    JpegPageHeader header;
    header.width = 0;  // libjpeg refuses an empty picture
    header.height = 4;
    // libjpeg's stock error handler ends the process, so a plain false here also shows that the
    // writer catches the error itself.
    EXPECT_FALSE(writer.Start(header));
    EXPECT_NE(writer.Problem().find("JPEG encoder"), std::string::npos) << writer.Problem();
    // A real row of one pixel, so the refusal cannot be blamed on the input pointer or stride.
    const std::uint8_t row[3] = {};
    EXPECT_FALSE(writer.WriteRows(row, 1, 3));
    EXPECT_FALSE(writer.Finish());
  }
  std::fclose(out);
  std::free(data);
}

}  // namespace
}  // namespace quarlin::engine
