#pragma once
// Reads a page a band of rows at a time (one strip, or one row of tiles), every plane
// interleaved into rows of whole pixels, and fails the page on any strip or tile that cannot
// be decoded or decodes to fewer bytes than the page needs.

#include <tiffio.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/decode/tiff_probe.h"

namespace quarlin::engine {

class BandReader {
 public:
  // `rowBytes`: one decoded row of the page with all its samples. Separate planes are
  // interleaved for samples of 8 bits and more.
  BandReader(TIFF* tiff, const PageLayout& layout, std::size_t rowBytes)
      : tiff_(tiff), layout_(layout), rowBytes_(rowBytes) {}

  // Room for the bands; false (with the reason in the page report) when the layout is
  // impossible or memory runs out.
  bool Prepare();

  std::uint32_t BandRows() const { return bandRows_; }
  // Bytes Prepare set aside.
  std::uint64_t BufferBytes() const { return band_.size() + block_.size(); }

  // The band of `rows` rows from row `y`; null when a block cannot be decoded in full.
  const std::uint8_t* Read(std::uint32_t y, std::uint32_t rows);

 private:
  bool Decoded(std::uint32_t index, std::uint8_t* into, std::uint64_t wanted, const char* what);
  void Scatter(std::uint32_t x, std::uint32_t rows, unsigned plane);

  TIFF* tiff_;
  const PageLayout& layout_;
  std::size_t rowBytes_;
  bool separate_ = false;
  unsigned planes_ = 1;
  std::uint32_t tileWidth_ = 0;
  std::uint32_t bandRows_ = 0;
  std::uint64_t blockBytes_ = 0;
  std::uint64_t blockRowBytes_ = 0;
  std::vector<std::uint8_t> band_;
  std::vector<std::uint8_t> block_;
};

}  // namespace quarlin::engine
