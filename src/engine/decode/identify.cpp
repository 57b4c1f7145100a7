/*
 * Names a file's type by comparing its first 20 bytes with a constant table of signatures.
 * DetectFileType has ReadHeader fill a zeroed buffer once, then walks the table from top to bottom
 * and hands each row whose first byte fits to Matches. The last row that matches supplies the
 * name, so the order of rows sharing a first byte is part of the result. If the header cannot be
 * read or no row matches, the caller gets kUnrecognizedType instead of an error. Calls keep no
 * state between them.
 */
#include "engine/decode/identify.h"
#include "platform/file_descriptor.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <string_view>

namespace quarlin::engine {

namespace {

using namespace std::string_view_literals;

// Must reach past the end of the longest probe, because Matches rejects any row that looks beyond
// the buffer. The furthest end in the table is 16, for the 16-byte ASF and SQLite signatures; a
// new row ending after byte 20 could not match until this grows.
constexpr std::size_t kHeaderSize = 20;

// Bytes expected at a fixed offset from the start of the file.
struct Probe {
  // Lets a row skip bytes that vary from file to file. The WEBP row checks bytes 0 to 3 and 8 to
  // 11 and leaves out the RIFF size in bytes 4 to 7.
  std::uint8_t offset = 0;
  // The table fills this from literals with the sv suffix, which keeps zero bytes as part of the
  // text: "II*\x00"sv is four bytes long, while a conversion from a plain C string would stop
  // after three.
  std::string_view bytes;
};

// One signature: every probe must match. Rows of one first byte form a group, tried in
// table order; a later match replaces an earlier one (CR2 after little-endian TIFF).
struct Signature {
  // Repeats the first byte of the row's probe at offset 0, as a cheap test before the probes are
  // compared. The two must agree, or the row can never match.
  std::uint8_t firstByte;
  // Rows with fewer than three probes leave the rest at their defaults, offset 0 and no bytes,
  // which match any header. The JPEG/JFIF row uses all three.
  std::array<Probe, 3> probes;
  // Views a string literal, so it stays valid for the whole run and can be held without a copy.
  std::string_view name;
};

// clang-format off
constexpr Signature kSignatures[] = {
  {0x00, {{{0, "\x00\x00\x01\x00"sv}}},                                              "ICO"},
  {0x00, {{{0, "\x00\x00\x01\xB3"sv}}},                                              "MPEG"},
  {0x00, {{{0, "\x00\x00\x01\xBA"sv}}},                                              "MPG/VOB"},
  {0x1A, {{{0, "\x1A\x45\xDF\xA3"sv}}},                                              "MKV/MKA/WEBM"},
  {0x1B, {{{0, "\x1B\x4C\x75\x61"sv}}},                                              "LUAC"},
  {0x1F, {{{0, "\x1F\x8B"sv}}},                                                      "GZ"},
  {0x25, {{{0, "%!PS"sv}}},                                                          "PS"},
  {0x25, {{{0, "%PDF-"sv}}},                                                         "PDF"},
  {0x2A, {{{0, "**ACE**"sv}}},                                                       "ACE"},
  {0x2F, {{{0, "/* XPM */"sv}}},                                                     "XPM"},
  {0x30, {{{0, "\x30\x26\xB2\x75\x8E\x66\xCF\x11\xA6\xD9\x00\xAA\x00\x62\xCE\x6C"sv}}}, "ASF/WMA/WMV"},
  {0x31, {{{0, "1\n00"sv}}},                                                         "SRT"},
  {0x37, {{{0, "\x37\x7A\xBC\xAF\x27\x1C"sv}}},                                      "7Z"},
  {0x38, {{{0, "8BPS"sv}}},                                                          "PSD"},
  {0x41, {{{0, "AGD3"sv}}},                                                          "FH8"},
  {0x41, {{{0, "AT&TFORM"sv}, {12, "DJV"sv}}},                                       "DJVU"},
  {0x42, {{{0, "BLENDER"sv}}},                                                       "BLEND"},
  {0x42, {{{0, "BM"sv}}},                                                            "BMP"},
  {0x42, {{{0, "BPG\xFB"sv}}},                                                       "BPG"},
  {0x42, {{{0, "BZh"sv}}},                                                           "BZ2"},
  {0x43, {{{0, "CWS"sv}}},                                                           "SWF"},
  {0x44, {{{0, "DRACO"sv}}},                                                         "DRC"},
  {0x46, {{{0, "FLIF"sv}}},                                                          "FLIF"},
  {0x46, {{{0, "FWS"sv}}},                                                           "SWF"},
  {0x46, {{{0, "FLV"sv}}},                                                           "FLV"},
  {0x47, {{{0, "GIF87a"sv}}},                                                        "GIF87A"},
  {0x47, {{{0, "GIF89a"sv}}},                                                        "GIF89A"},
  {0x49, {{{0, "II*\x00"sv}}},                                                       "TIFF (LE)"},
  {0x49, {{{0, "II*\x00"sv}, {4, "\x10\x00\x00\x00"sv}, {8, "CR"sv}}},               "CR2"},
  {0x49, {{{0, "ITSF"sv}, {4, "\x03\x00\x00\x00"sv}, {8, "\x60\x00\x00\x00"sv}}},    "CHM"},
  {0x49, {{{0, "ID3"sv}}},                                                           "MP3/ID3V2"},
  {0x49, {{{0, "ISc("sv}}},                                                          "CAB (IS)"},
  {0x4C, {{{0, "LZIP"sv}}},                                                          "LZ"},
  {0x4D, {{{0, "MLVI"sv}}},                                                          "MLV"},
  {0x4D, {{{0, "MM\x00*"sv}}},                                                       "TIFF (BE)"},
  {0x4D, {{{0, "MSCF"sv}}},                                                          "CAB"},
  {0x4D, {{{0, "MThd"sv}}},                                                          "MID/MIDI"},
  {0x4D, {{{0, "MZ"sv}}},                                                            "EXE/DLL (MZ/PE/NE)"},
  {0x4E, {{{0, "NURUIMG"sv}}},                                                       "NUI"},
  {0x4E, {{{0, "NURUPAL"sv}}},                                                       "NUP"},
  {0x4F, {{{0, "OggS"sv}}},                                                          "OGG/OGA/OGV"},
  {0x50, {{{0, "P1\n"sv}}},                                                          "PBM"},
  {0x50, {{{0, "P2\n"sv}}},                                                          "PGM"},
  {0x50, {{{0, "P3\n"sv}}},                                                          "PPM"},
  {0x50, {{{0, "PK\x03\x04"sv}}},                                                    "ZIP"},
  {0x50, {{{0, "PK\x05\x06"sv}}},                                                    "ZIP (E)"},
  {0x50, {{{0, "PK\x07\x08"sv}}},                                                    "ZIP (S)"},
  {0x52, {{{0, "RIFF"sv}, {8, "ACON"sv}}},                                           "ANI"},
  {0x52, {{{0, "RIFF"sv}, {8, "AVI "sv}}},                                           "AVI"},
  {0x52, {{{0, "RIFF"sv}, {8, "WAVE"sv}}},                                           "WAV"},
  {0x52, {{{0, "RIFF"sv}, {8, "WEBP"sv}}},                                           "WEBP"},
  {0x52, {{{0, "Rar!\x1A\x07\x00"sv}}},                                              "RAR (1.5+)"},
  {0x52, {{{0, "Rar!\x1A\x07\x01\x00"sv}}},                                          "RAR (5.0+)"},
  {0x53, {{{0, "SDPX"sv}}},                                                          "DPX (BE)"},
  {0x53, {{{0, "SQLite format 3\x00"sv}}},                                           "SQLITE/DB"},
  {0x58, {{{0, "XPDS"sv}}},                                                          "DPX (LE)"},
  {0x5A, {{{0, "ZM"sv}}},                                                            "EXE (ZM)"},
  {0x60, {{{0, "\x60\xEA"sv}}},                                                      "ARJ"},
  {0x66, {{{0, "fLaC"sv}}},                                                          "FLAC"},
  {0x66, {{{0, "ftyp3g"sv}}},                                                        "3GP"},
  {0x67, {{{0, "gimp xcf"sv}}},                                                      "XCF"},
  {0x74, {{{0, "tox3"sv}}},                                                          "TOX"},
  {0x76, {{{0, "\x76\x2F\x31\x01"sv}}},                                              "EXR"},
  {0x78, {{{0, "xar!"sv}}},                                                          "XAR"},
  {0x7B, {{{0, "{\\rtf1"sv}}},                                                       "RTF"},
  {0x80, {{{0, "\x80\x2A\x5F\xD7"sv}}},                                              "CIN"},
  {0x89, {{{0, "\x89PNG\r\n\x1A\n"sv}}},                                             "PNG"},
  {0xCA, {{{0, "\xCA\xFE\xBA\xBE"sv}}},                                              "CLASS"},
  {0xCF, {{{0, "\xCF\x84\x01"sv}}},                                                  "LEP"},
  {0xD0, {{{0, "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1"sv}}},                              "DOC/XLS/PPT"},
  {0xD7, {{{0, "\xD7\xCD\xC6\x9A"sv}}},                                              "WMF"},
  {0xFD, {{{0, "\xFD" "7zXZ\x00"sv}}},                                               "XZ"},
  {0xFF, {{{0, "\xFF\xD8\xFF\xDB"sv}}},                                              "JPG"},
  {0xFF, {{{0, "\xFF\xD8\xFF\xE0"sv}, {4, "\x00\x10JF"sv}, {8, "IF\x00\x01"sv}}},    "JPEG/JFIF"},
  {0xFF, {{{0, "\xFF\xD8\xFF\xEE"sv}}},                                              "JPEG"},
  {0xFF, {{{0, "\xFF\xD8\xFF\xE1"sv}, {6, "Exif"sv}, {10, "\x00\x00"sv}}},           "JPEG/EXIF"},
  {0xFF, {{{0, "\xFF\xF2"sv}}},                                                      "MP3"},
  {0xFF, {{{0, "\xFF\xF3"sv}}},                                                      "MP3"},
  {0xFF, {{{0, "\xFF\xFB"sv}}},                                                      "MP3"},
};
// clang-format on

bool Matches(const Signature& signature, const std::array<unsigned char, kHeaderSize>& header) {
  // No count of used probes is needed: an empty one runs the inner loop zero times and so cannot
  // reject the row.
  for (const Probe& probe : signature.probes) {
    for (std::size_t i = 0; i < probe.bytes.size(); ++i) {
      // Position in the header of the probe's byte i. For the DJVU row's second probe, offset 12
      // and i = 2 give byte 14.
      const std::size_t at = probe.offset + i;
      // The bound is tested first so that the header is not read past its end. The cast matters
      // where char is signed: there "\xFF" holds -1, which would never equal the header's 255, and
      // rows such as JPEG and PNG would stop matching.
      if (at >= header.size() || header[at] != static_cast<unsigned char>(probe.bytes[i])) {
        return false;
      }
    }
  }
  // Reached only when no byte of any probe differed.
  return true;
}

// The first bytes of a regular file into a zero-filled buffer; false when there are none.
bool ReadHeader(const std::string& path, std::array<unsigned char, kHeaderSize>& header) {
  // O_NONBLOCK keeps a FIFO at the path from blocking the open; it is refused below.
  const platform::FileDescriptor file(
      ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  // A missing file or one without read permission ends here, and the caller reports it like an
  // unknown type.
  if (file.get() < 0) return false;
  struct stat info {};
  // Asks the open descriptor, not the path, so the file that is checked is the one that is read
  // even if the path is replaced in between. Directories, devices and empty files are refused; a
  // size above zero also makes the cast below lossless.
  if (::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_size <= 0) {
    return false;
  }
  // A file shorter than the buffer is read only to its end: with 5 bytes, wanted is 5 and bytes 5
  // to 19 stay zero.
  const std::size_t wanted =
      std::min<std::size_t>(kHeaderSize, static_cast<std::size_t>(info.st_size));
  std::size_t got = 0;
  // One read may return fewer bytes than asked for, so the loop continues from where the last one
  // stopped.
  while (got < wanted) {
    const ssize_t n = ::read(file.get(), header.data() + got, wanted - got);
    // A signal arrived before any data was read; the same read is tried again.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;  // a file that shrank meanwhile keeps its zero bytes
    got += static_cast<std::size_t>(n);
  }
  // A partial header still counts. With no byte at all the buffer is only zeros, which must not be
  // compared as if they were the file's content.
  return got > 0;
}

}  // namespace

// Reports every failure through the returned name, so callers have no separate error to check.
std::string DetectFileType(const std::string& path) {
  std::string_view result = kUnrecognizedType;
  std::array<unsigned char, kHeaderSize> header{};
  if (!ReadHeader(path, header)) return std::string(result);
  // Does not stop at the first match. A header of "II*\x00", 10 00 00 00, "CR" fits TIFF (LE)
  // first and then CR2, and the later, narrower row has to win. A narrower signature therefore
  // belongs below the general one.
  for (const Signature& signature : kSignatures) {
    if (signature.firstByte == header[0] && Matches(signature, header)) result = signature.name;
  }
  return std::string(result);
}

}  // namespace quarlin::engine
