/*
 * Prepare works out the block geometry and sizes the buffers; Read then fills the band buffer and
 * returns a pointer into it. Prepare must have succeeded first, and each Read overwrites the rows
 * of the one before. Contiguous strips decode straight into the band, while tiles and separate
 * planes are decoded one at a time into a block buffer, from which Scatter puts them in place.
 */
#include "engine/decode/band_reader.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>

#include "engine/decode/page_messages.h"

namespace quarlin::engine {

bool BandReader::Prepare() {
  // One sample per pixel lies the same either way, so such a page counts as contiguous.
  separate_ = layout_.planar == PLANARCONFIG_SEPARATE && layout_.samplesPerPixel > 1;
  planes_ = separate_ ? layout_.samplesPerPixel : 1U;
  if (layout_.tiled) {
    if (TIFFGetField(tiff_, TIFFTAG_TILEWIDTH, &tileWidth_) != 1 ||
        TIFFGetField(tiff_, TIFFTAG_TILELENGTH, &bandRows_) != 1 || tileWidth_ == 0 ||
        bandRows_ == 0) {
      FailPage("the page's tiles have no size");
      return false;
    }
    blockBytes_ = TIFFTileSize64(tiff_);
    blockRowBytes_ = TIFFTileRowSize64(tiff_);
  } else {
    TIFFGetFieldDefaulted(tiff_, TIFFTAG_ROWSPERSTRIP, &bandRows_);
    // The tag's default is 2^32-1, one strip for the whole page; the cap keeps the band buffer to
    // the page's height.
    if (bandRows_ == 0 || bandRows_ > layout_.height) bandRows_ = layout_.height;
    blockRowBytes_ = TIFFScanlineSize64(tiff_);
    blockBytes_ = blockRowBytes_ * bandRows_;
    // A strip spans the page, so the loop over x in Read runs once.
    tileWidth_ = layout_.width;
  }
  const std::uint64_t planeRowBytes = rowBytes_ / planes_;
  const unsigned blockSamples = separate_ ? 1U : layout_.samplesPerPixel;
  const std::uint64_t tileRowNeed =
      (std::uint64_t{tileWidth_} * layout_.bitsPerSample * blockSamples + 7) / 8;
  // Strip rows must match exactly because contiguous ones land in the band at its own row stride;
  // tile rows may be longer, since Scatter steps by their real length.
  if (blockRowBytes_ == 0 || blockBytes_ < blockRowBytes_ * bandRows_ ||
      (!layout_.tiled && blockRowBytes_ != planeRowBytes) ||
      (layout_.tiled && blockRowBytes_ < tileRowNeed)) {
    FailPage("the page's strips or tiles have an impossible size");
    return false;
  }
  try {
    band_.resize(rowBytes_ * bandRows_);
    if (layout_.tiled || separate_) block_.resize(static_cast<std::size_t>(blockBytes_));
  } catch (const std::bad_alloc&) {
    FailPage("out of memory for the page's strips or tiles");
    return false;
  }
  return true;
}

const std::uint8_t* BandReader::Read(std::uint32_t y, std::uint32_t rows) {
  // A block is decoded from its first row, so y must be a multiple of BandRows(). The last strip
  // may be shorter, hence the size comes from rows.
  if (!layout_.tiled && !separate_) {
    const std::uint32_t strip = TIFFComputeStrip(tiff_, y, 0);
    return Decoded(strip, band_.data(), rowBytes_ * rows, "strip") ? band_.data() : nullptr;
  }
  for (std::uint32_t x = 0; x < layout_.width; x += tileWidth_) {
    for (unsigned p = 0; p < planes_; ++p) {
      const auto plane = static_cast<std::uint16_t>(p);
      // Tiles are stored at full size even where they overhang the page, so a whole one is wanted;
      // a strip only needs its rows.
      const bool ok = layout_.tiled ? Decoded(TIFFComputeTile(tiff_, x, y, 0, plane), block_.data(),
                                              blockBytes_, "tile")
                                    : Decoded(TIFFComputeStrip(tiff_, y, plane), block_.data(),
                                              blockRowBytes_ * rows, "strip");
      if (!ok) return nullptr;
      Scatter(x, rows, p);
    }
  }
  return band_.data();
}

bool BandReader::Decoded(std::uint32_t index, std::uint8_t* into, std::uint64_t wanted,
                         const char* what) {
  const tmsize_t got =
      layout_.tiled ? TIFFReadEncodedTile(tiff_, index, into, static_cast<tmsize_t>(wanted))
                    : TIFFReadEncodedStrip(tiff_, index, into, static_cast<tmsize_t>(wanted));
  if (got == static_cast<tmsize_t>(wanted)) return true;
  if (got < 0) {
    FailPage(std::string(what) + " " + std::to_string(index) + " of the page cannot be decoded");
  } else {
    FailPage(std::string(what) + " " + std::to_string(index) + " of the page holds " +
             std::to_string(got) + " bytes where the page needs " + std::to_string(wanted));
  }
  return false;
}

// Copies the decoded block of plane `plane` (all planes when contiguous) into the band.
void BandReader::Scatter(std::uint32_t x, std::uint32_t rows, unsigned plane) {
  if (!separate_) {
    const std::size_t pixelBits = std::size_t{layout_.bitsPerSample} * layout_.samplesPerPixel;
    // With 24-bit pixels and tiles 256 wide, the second tile starts at byte 768; on a page 300
    // wide the row has 900 bytes, so 132 are copied and the tile's padding is dropped.
    const std::size_t offset = x * pixelBits / 8;
    const std::size_t bytes = std::min<std::size_t>(blockRowBytes_, rowBytes_ - offset);
    for (std::uint32_t r = 0; r < rows; ++r) {
      std::memcpy(band_.data() + r * rowBytes_ + offset, block_.data() + r * blockRowBytes_, bytes);
    }
    return;
  }
  const std::uint32_t columns = std::min(tileWidth_, layout_.width - x);
  const std::size_t sampleBytes = layout_.bitsPerSample / 8U;
  const std::size_t pixelBytes = sampleBytes * planes_;
  for (std::uint32_t r = 0; r < rows; ++r) {
    const std::uint8_t* in = block_.data() + r * blockRowBytes_;
    // Plane 1 of three 8-bit planes fills bytes 1, 4, 7 and so on of each row.
    std::uint8_t* out =
        band_.data() + r * rowBytes_ + std::size_t{x} * pixelBytes + plane * sampleBytes;
    if (sampleBytes == 1) {
      // The common case, a byte at a time: a copy call per sample took longer than the
      // decoding of the strip.
      for (std::uint32_t c = 0; c < columns; ++c) out[std::size_t{c} * pixelBytes] = in[c];
      continue;
    }
    for (std::uint32_t c = 0; c < columns; ++c, in += sampleBytes, out += pixelBytes) {
      std::memcpy(out, in, sampleBytes);
    }
  }
}

}  // namespace quarlin::engine
