/*
 * Writes IPTC datasets into their byte form and reads them back out of JPEG marker segments. On
 * the reading side JpegSegments cuts the payloads out of a file, IptcDatasetsOfSegment walks the
 * Photoshop resources in one payload, and DatasetsOf splits the resource it finds. The readers
 * check each length against the bytes left before using it, and on damaged input they stop and
 * return what they have so far.
 */
#include "engine/iptc_fixtures.h"

#include <cstring>

namespace quarlin::test {

namespace {

// Reads at most four bytes, and the caller has made sure they exist.
std::uint32_t BigEndian(const std::uint8_t* bytes, int count) {
  std::uint32_t value = 0;
  for (int i = 0; i < count; ++i) value = value << 8 | bytes[i];
  return value;
}

std::vector<IptcDataset> DatasetsOf(const std::uint8_t* data, std::size_t size) {
  std::vector<IptcDataset> datasets;
  std::size_t at = 0;
  while (at + 5 <= size && data[at] == 0x1C) {
    const std::size_t length = BigEndian(data + at + 3, 2);
    // A set top bit marks the extended form, where these bits are not a plain length. Datasets
    // already read are kept.
    if (length & 0x8000U || at + 5 + length > size) break;  // no extended lengths here
    datasets.push_back(
        {data[at + 1], data[at + 2], std::string(data + at + 5, data + at + 5 + length)});
    at += 5 + length;
  }
  return datasets;
}

}  // namespace

std::vector<std::uint8_t> IptcBlock(const std::vector<IptcDataset>& datasets) {
  std::vector<std::uint8_t> block;
  for (const IptcDataset& d : datasets) {
    const std::size_t length = d.value.size();
    // The length goes high byte first: 300 is stored as 0x01, 0x2C.
    block.insert(block.end(),
                 {0x1C, static_cast<std::uint8_t>(d.record), static_cast<std::uint8_t>(d.number),
                  static_cast<std::uint8_t>(length >> 8), static_cast<std::uint8_t>(length)});
    block.insert(block.end(), d.value.begin(), d.value.end());
  }
  return block;
}

std::vector<IptcDataset> IptcDatasetsOfSegment(const std::vector<std::uint8_t>& payload) {
  static constexpr char kSignature[] = "Photoshop 3.0";  // and its end mark
  if (payload.size() < sizeof kSignature ||
      std::memcmp(payload.data(), kSignature, sizeof kSignature) != 0) {
    return {};
  }
  // Resources: "8BIM", 16-bit id, a padded Pascal name, 32-bit size, data padded to even.
  std::size_t at = sizeof kSignature;
  // Twelve bytes are the shortest resource header: 4 signature, 2 id, 2 for an empty padded name
  // and 4 size. This also covers the read of the name's length byte.
  while (at + 12 <= payload.size() && std::memcmp(payload.data() + at, "8BIM", 4) == 0) {
    const std::uint32_t id = BigEndian(payload.data() + at + 4, 2);
    std::size_t name = 1 + payload[at + 6];
    // The padding counts the length byte too: an empty name takes 2 bytes, a three-letter name 4.
    name += name & 1U;
    const std::size_t sizeAt = at + 6 + name;
    if (sizeAt + 4 > payload.size()) break;
    const std::size_t size = BigEndian(payload.data() + sizeAt, 4);
    const std::size_t dataAt = sizeAt + 4;
    if (dataAt + size > payload.size()) break;
    if (id == 0x0404) return DatasetsOf(payload.data() + dataAt, size);
    // The stored size leaves out the pad byte, so 5 bytes of data advance by 6.
    at = dataAt + size + (size & 1U);
  }
  return {};
}

std::vector<std::vector<std::uint8_t>> JpegSegments(const std::string& jpeg, std::uint8_t marker) {
  std::vector<std::vector<std::uint8_t>> segments;
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(jpeg.data());
  std::size_t at = 2;  // after the start of image
  // Stops at the start of scan, since the compressed data after it is not a chain of segments with
  // lengths.
  while (at + 4 <= jpeg.size() && bytes[at] == 0xFF && bytes[at + 1] != 0xDA) {
    const std::size_t length = BigEndian(bytes + at + 2, 2);
    if (length < 2 || at + 2 + length > jpeg.size()) break;
    // The length includes its own two bytes but not the marker, so a length of 16 gives a payload
    // of 14 bytes.
    if (bytes[at + 1] == marker) segments.emplace_back(bytes + at + 4, bytes + at + 2 + length);
    at += 2 + length;
  }
  return segments;
}

std::vector<IptcDataset> HarbourDatasets() {
  // clang-format off
  return {
    {1, 90, "\x1B%G"},               // the envelope: text in UTF-8
    {2, 25, "harbour"},              // keywords
    {2, 25, "dawn"},
    {2, 120, "Boats at the quay"},   // caption
    {2, 80, "Jane Doe"},             // by-line
    {2, 90, "Haarlem"},              // city
    {2, 92, "Spaarne quay"},         // sub-location
    {2, 101, "Netherlands"},         // country
  };
  // clang-format on
}

}  // namespace quarlin::test
