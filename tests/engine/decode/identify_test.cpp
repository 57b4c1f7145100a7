/*
 * Puts chosen bytes into temporary files and compares the name DetectFileType returns with the
 * expected one. A table pairs byte strings with names and one loop runs through it; two more tests
 * cover a second signature far behind the header and paths that yield no bytes. The files of the
 * table all end in .tif, so a right answer has to come from their content. The tests share no
 * state, as each makes its own temporary folder.
 */
#include "engine/decode/identify.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "support/test_support.h"

namespace quarlin::engine {
namespace {

using namespace std::string_literals;

// One row of the table. Several rows form near pairs that fix where a signature ends: "CR" at
// offset 8 turns a little-endian TIFF into CR2, while "XY" at the same place leaves it "TIFF
// (LE)".
struct SignatureCase {
  // Printed when the row fails, because the file name holds nothing but an index.
  const char* what;
  // The s suffix keeps zero bytes: "BM\0"s has three bytes, where a plain C string would end after
  // two. A literal is split where a hex digit follows a hex escape; in "\x34" "Exif" the E would
  // otherwise become part of the escape.
  std::string bytes;
  // Bytes that match nothing have a text of their own as well, so a failed match is compared like
  // any other row.
  const char* expected;
};

// clang-format off
const SignatureCase kCases[] = {
  {"little-endian TIFF",       "II*\0\x08\0\0\0"s + std::string(12, '\0'),          "TIFF (LE)"},
  {"big-endian TIFF",          "MM\0*\0\0\0\x08"s,                                  "TIFF (BE)"},
  {"CR2 wins over TIFF",       "II*\0\x10\0\0\0CR\x02\0"s,                          "CR2"},
  {"TIFF, offset 16, no CR",   "II*\0\x10\0\0\0XY"s,                                "TIFF (LE)"},
  {"JFIF",                     "\xFF\xD8\xFF\xE0\0\x10JFIF\0\x01\x01\0"s,           "JPEG/JFIF"},
  {"Exif",                     "\xFF\xD8\xFF\xE1\x12\x34" "Exif\0\0MM"s,            "JPEG/EXIF"},
  {"APP1 without Exif",        "\xFF\xD8\xFF\xE1\x12\x34http://ns"s,                "[ERROR] UNRECOGNIZED"},
  {"Exif without zero pair",   "\xFF\xD8\xFF\xE1\x12\x34" "Exif\x01\0"s,            "[ERROR] UNRECOGNIZED"},
  {"JPEG DQT first",           "\xFF\xD8\xFF\xDB\0\x43"s,                           "JPG"},
  {"MP3 frame",                "\xFF\xFB\x90\x64"s,                                 "MP3"},
  {"three-byte BMP",           "BM\0"s,                                             "BMP"},
  {"three-byte TIFF",          "II*"s,                                              "TIFF (LE)"},
  {"one byte MZ start",        "M"s,                                                "[ERROR] UNRECOGNIZED"},
  {"3GP at offset 0",          "ftyp3gp4"s,                                         "3GP"},
  {"MP4 with ftyp at 4",       "\0\0\0\x18" "ftypmp42"s,                            "[ERROR] UNRECOGNIZED"},
  {"ICO",                      "\0\0\x01\0\x01\0"s,                                 "ICO"},
  {"MPEG program stream",      "\0\0\x01\xBA\x44"s,                                 "MPG/VOB"},
  {"PNG",                      "\x89PNG\r\n\x1A\n\0\0\0\x0DIHDR"s,                  "PNG"},
  {"PNG cut short",            "\x89PNG\r\n"s,                                      "[ERROR] UNRECOGNIZED"},
  {"GIF89a",                   "GIF89a\x01\0"s,                                     "GIF89A"},
  {"PDF",                      "%PDF-1.7\n"s,                                       "PDF"},
  {"PostScript",               "%!PS-Adobe-3.0"s,                                   "PS"},
  {"ZIP",                      "PK\x03\x04\x14\0"s,                                 "ZIP"},
  {"empty ZIP",                "PK\x05\x06"s + std::string(18, '\0'),               "ZIP (E)"},
  {"RAR 5",                    "Rar!\x1A\x07\x01\0"s,                               "RAR (5.0+)"},
  {"RAR 4",                    "Rar!\x1A\x07\0\xCF"s,                               "RAR (1.5+)"},
  {"WEBP",                     "RIFF\x24\0\0\0WEBPVP8 "s,                           "WEBP"},
  {"WAV",                      "RIFF\x24\0\0\0WAVEfmt "s,                           "WAV"},
  {"RIFF of another kind",     "RIFF\x24\0\0\0XXXX"s,                               "[ERROR] UNRECOGNIZED"},
  {"DjVu",                     "AT&TFORM\0\0\0\x10" "DJVU"s,                        "DJVU"},
  {"SQLite",                   "SQLite format 3\0\x10\0"s,                          "SQLITE/DB"},
  {"ASF",                      "\x30\x26\xB2\x75\x8E\x66\xCF\x11\xA6\xD9\0\xAA\0\x62\xCE\x6C"s, "ASF/WMA/WMV"},
  {"CHM",                      "ITSF\x03\0\0\0\x60\0\0\0\x01"s,                     "CHM"},
  {"7z",                       "7z\xBC\xAF\x27\x1C\0\x04"s,                         "7Z"},
  {"XZ",                       "\xFD" "7zXZ\0\0\x04"s,                              "XZ"},
  {"SRT",                      "1\n00:00:01,000"s,                                  "SRT"},
  {"RTF",                      "{\\rtf1\\ansi"s,                                    "RTF"},
  {"MS Office",                "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1\0"s,               "DOC/XLS/PPT"},
  {"EXE",                      "MZ\x90\0"s,                                         "EXE/DLL (MZ/PE/NE)"},
  {"PGM with line feed",       "P2\n# c"s,                                          "PGM"},
  {"PGM with blank",           "P2 3 3"s,                                           "[ERROR] UNRECOGNIZED"},
  {"plain text",               "hello world"s,                                      "[ERROR] UNRECOGNIZED"},
  {"first byte without group", "\x02\x03\x04\x05"s,                                 "[ERROR] UNRECOGNIZED"},
};
// clang-format on

TEST(DetectFileTypeTest, NamesTheTypeOfTheFirstBytes) {
  test::TempDir dir;
  int index = 0;
  for (const SignatureCase& c : kCases) {
    // The index gives each row its own file, so no row reads what an earlier one left behind.
    const std::string path = dir / ("case" + std::to_string(index++) + ".tif");
    test::WriteFile(path, c.bytes);
    EXPECT_EQ(DetectFileType(path), c.expected) << c.what;
  }
}

// A ZIP signature behind a GIF header must not change the answer.
TEST(DetectFileTypeTest, LooksOnlyAtTheFirstTwentyBytes) {
  test::TempDir dir;
  // A long file whose bytes after the header would be another signature changes nothing.
  const std::string path = dir / "long.tif";
  // The GIF header takes 6 bytes and the filler 100, so the ZIP signature starts at offset 106,
  // far beyond the first twenty bytes. A search through the whole file would come across it.
  test::WriteFile(path, "GIF87a"s + std::string(100, 'x') + "PK\x03\x04"s);
  EXPECT_EQ(DetectFileType(path), "GIF87A");
}

// Paths that give no bytes end in the same text as unknown bytes, so a caller needs no separate
// error path for them.
TEST(DetectFileTypeTest, FilesWithoutBytesAreUnrecognized) {
  test::TempDir dir;
  const std::string empty = dir / "empty.tif";
  test::WriteFile(empty, "");
  const std::string fifo = dir / "pipe.tif";
  // Without the pipe its row would merely repeat the missing-file case, so a failure here ends the
  // test.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // clang-format off
  const std::pair<const char*, std::string> cases[] = {
    {"empty file",   empty},
    {"missing file", dir / "missing.tif"},
    {"folder",       dir.path().string()},
    {"named pipe",   fifo},  // must neither block nor read
    {"empty path",   ""},
  };
  // clang-format on
  for (const auto& [what, path] : cases) {
    // A plain blocking open of the pipe for reading would wait for a writer, and none exists here;
    // the test would then hang rather than fail.
    EXPECT_EQ(DetectFileType(path), "[ERROR] UNRECOGNIZED") << what;
  }
}

}  // namespace
}  // namespace quarlin::engine
