#pragma once
// IPTC blocks written and read by hand for the tests, so they do not rest on the code they
// check, and the marker segments of a JPEG file.

#include <cstdint>
#include <string>
#include <vector>

namespace quarlin::test {

struct IptcDataset {
  int record = 2;
  int number = 0;
  std::string value;
  bool operator==(const IptcDataset&) const = default;
};

// The datasets in the stored form (0x1C, record, number, 16-bit length, value); values up to
// 32767 bytes.
std::vector<std::uint8_t> IptcBlock(const std::vector<IptcDataset>& datasets);

// The datasets of the IPTC resource in an APP13 payload ("Photoshop 3.0", then resources);
// none when it has none or is not such a payload.
std::vector<IptcDataset> IptcDatasetsOfSegment(const std::vector<std::uint8_t>& payload);

// The payloads of every `marker` segment before the picture data of a JPEG file's bytes.
std::vector<std::vector<std::uint8_t>> JpegSegments(const std::string& jpeg, std::uint8_t marker);

// A few datasets as photo software writes them: two keywords, a caption, a by-line and the
// place the picture shows.
std::vector<IptcDataset> HarbourDatasets();

}  // namespace quarlin::test
