#pragma once
// What the engine asks of exiv2: the XMP, EXIF and IPTC work that needs a metadata library,
// behind one table of plain functions. The console program keeps exiv2 out of its start-up by
// loading this table from a module of its own (quarlin-metadata.so) the first time a page has a
// metadata block to write; every other program links the same code directly. The functions
// report what happened and never touch the page report: notes are the engine's to write.

#include <cstdint>
#include <string>
#include <vector>

#include "engine/output/page_exif.h"

namespace quarlin::engine {

struct IptcRebuild {
  enum class Outcome : std::uint8_t { kWritten, kDamaged, kEmpty, kFailed };
  Outcome outcome = Outcome::kEmpty;
  std::vector<std::uint8_t> segment;  // kWritten: "Photoshop 3.0\0" and the IPTC resource
  std::string problem;                // kFailed: exiv2's reason
};

struct MetadataCodec {
  // The XMP packet without its GPS and location properties; the packet itself when it has none.
  // False when it cannot be read.
  bool (*xmpWithoutLocation)(const std::string& packet, std::string& result);
  // The EXIF block ("Exif\0\0" first) of the fields and the written page; empty, with exiv2's
  // reason in `problem`, when exiv2 refuses.
  std::vector<std::uint8_t> (*encodeExif)(const std::vector<const ExifField*>& fields,
                                          const WrittenPage& page, std::string& problem);
  // Where the IPTC record lies in Photoshop image resources of `length` bytes: false when
  // there is none.
  bool (*locateIptc)(const std::uint8_t* resources, std::uint32_t length, std::uint32_t& offset,
                     std::uint32_t& size);
  // The stored IPTC block read and written again as an APP13 payload; `withoutLocation` drops
  // the datasets that name a place.
  IptcRebuild (*rebuildIptc)(const std::vector<std::uint8_t>& stored, bool withoutLocation);
};

// The table, loaded on first use where the program loads it on demand (which ends the run with
// an error when the module is missing).
const MetadataCodec& Metadata();

// The table's entry point in the module.
inline constexpr const char* kMetadataCodecEntry = "quarlin_metadata_codec";
using MetadataCodecEntry = const MetadataCodec* (*)();

}  // namespace quarlin::engine
