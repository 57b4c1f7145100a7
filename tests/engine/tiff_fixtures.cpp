/*
 * Builds test pages in memory, writes them to TIFF files through libtiff, and makes or reads
 * FreeImage pictures. The page builders lay out packed rows, plane after plane; WriteTiff sets a
 * page's tags and then passes the pixels to the strip or tile writer, which works out the row size
 * from the size of the buffer. Two routines go below libtiff: one patches a tag in a finished
 * file, the other puts a file together byte by byte. FreeImage numbers rows from the bottom, so
 * the picture helpers turn y over.
 */
#include "engine/tiff_fixtures.h"

#include <algorithm>
#include <cstring>

#include "support/test_support.h"

namespace quarlin::test {

namespace {

// Closes the handle on every return, early ones included, and serves for reading too. A copy would
// close it twice.
struct TiffWriter {
  TIFF* tiff;
  ~TiffWriter() {
    if (tiff != nullptr) TIFFClose(tiff);
  }
};

// Stores `value` as sample number `index` of a row of `bits`-wide samples.
void PutSample(std::vector<std::uint8_t>& row, std::uint64_t index, unsigned bits,
               std::uint64_t value) {
  if (bits % 8 == 0) {
    // Machine byte order, as libtiff writes it on the little-endian machines the tests run on.
    for (unsigned b = 0; b < bits / 8; ++b)
      row[index * (bits / 8) + b] = static_cast<std::uint8_t>(value >> (8 * b));
    return;
  }
  // Bits are only set here, not cleared, so the row must arrive zeroed. With 4-bit samples, index
  // 1 and value 1010 binary, the set bits land on positions 4 and 6, which gives the byte 0x0A.
  for (unsigned b = 0; b < bits; ++b) {
    const std::uint64_t position = index * bits + b;
    if ((value >> (bits - 1 - b)) & 1U)
      row[position / 8] |= static_cast<std::uint8_t>(0x80U >> (position % 8));
  }
}

unsigned Planes(const FixturePage& page) {
  return page.planar == PLANARCONFIG_SEPARATE ? page.samplesPerPixel : 1U;
}

bool WriteStrips(TIFF* tiff, const FixturePage& page) {
  const unsigned planes = Planes(page);
  // Holds only if the buffer is exactly planes * height equal rows and the height isn't zero. A
  // 4x2 page of 8-bit RGB has 24 bytes: 12 a row when contiguous, 24 / 3 / 2 = 4 when separate.
  const std::size_t rowBytes = page.pixels.size() / planes / page.height;
  std::vector<std::uint8_t> row(rowBytes);
  for (unsigned p = 0; p < planes; ++p) {
    for (std::uint32_t y = 0; y < page.height; ++y) {
      std::memcpy(row.data(), page.pixels.data() + (std::size_t{p} * page.height + y) * rowBytes,
                  rowBytes);
      if (TIFFWriteScanline(tiff, row.data(), y, static_cast<std::uint16_t>(p)) != 1) return false;
    }
  }
  return true;
}

// Tiles cut from the rows; past the page's right and bottom edges they hold zeros. A tile's
// width is a multiple of 16, so every tile column starts on a byte of the row.
bool WriteTiles(TIFF* tiff, const FixturePage& page) {
  const unsigned planes = Planes(page);
  const unsigned perPlane = page.samplesPerPixel / planes;
  const std::size_t rowBytes = page.pixels.size() / planes / page.height;
  // libtiff works these sizes out from the tags, so width, depth, planes and tile size must be set
  // before this call.
  const auto tileRowBytes = static_cast<std::size_t>(TIFFTileRowSize64(tiff));
  std::vector<std::uint8_t> tile(static_cast<std::size_t>(TIFFTileSize64(tiff)));
  const std::uint32_t side = page.tileSide;
  for (unsigned p = 0; p < planes; ++p) {
    for (std::uint32_t ty = 0; ty < page.height; ty += side) {
      for (std::uint32_t tx = 0; tx < page.width; tx += side) {
        // The buffer is reused, so an edge tile would otherwise carry pixels of the tile before
        // it.
        std::fill(tile.begin(), tile.end(), std::uint8_t{0});
        const std::size_t from = std::size_t{tx} * perPlane * page.bitsPerSample / 8;
        // On an 8-bit grey page 20 wide with 16-pixel tiles, the second column starts at byte 16
        // and copies min(16, 4) = 4 bytes; without the limit it would run into the next row.
        const std::size_t bytes = std::min(tileRowBytes, rowBytes - from);
        for (std::uint32_t r = 0; r < side && ty + r < page.height; ++r) {
          const std::size_t row = std::size_t{p} * page.height + ty + r;
          std::memcpy(tile.data() + r * tileRowBytes, page.pixels.data() + row * rowBytes + from,
                      bytes);
        }
        if (TIFFWriteTile(tiff, tile.data(), tx, ty, 0, static_cast<std::uint16_t>(p)) <= 0)
          return false;
      }
    }
  }
  return true;
}

}  // namespace

void FillSamples(FixturePage& page, const SampleFn& sample) {
  const unsigned planes = Planes(page);
  const unsigned perPlane = page.samplesPerPixel / planes;
  // Rounded up to whole bytes: ten 1-bit samples take (10 + 7) / 8 = 2 bytes.
  const std::size_t rowBytes = (std::size_t{page.width} * perPlane * page.bitsPerSample + 7) / 8;
  page.pixels.clear();
  for (unsigned p = 0; p < planes; ++p) {
    for (unsigned y = 0; y < page.height; ++y) {
      // A new zeroed row each time, because PutSample only sets bits at depths below a byte.
      std::vector<std::uint8_t> row(rowBytes);
      for (unsigned x = 0; x < page.width; ++x) {
        for (unsigned s = 0; s < perPlane; ++s) {
          // The callback gets the channel number in both layouts: the position within the pixel
          // when there is one plane, the plane's number otherwise, where s stays 0.
          PutSample(row, std::uint64_t{x} * perPlane + s, page.bitsPerSample,
                    sample(x, y, planes == 1 ? s : p));
        }
      }
      page.pixels.insert(page.pixels.end(), row.begin(), row.end());
    }
  }
}

FixturePage GreyPage(std::uint32_t width, std::uint32_t height, int bits,
                     const std::function<unsigned(unsigned, unsigned)>& value) {
  FixturePage page;
  page.width = width;
  page.height = height;
  page.bitsPerSample = static_cast<std::uint16_t>(bits);
  FillSamples(page, [&](unsigned x, unsigned y, unsigned) { return value(x, y); });
  return page;
}

FixturePage RgbPage(std::uint32_t width, std::uint32_t height, int bits,
                    const std::function<unsigned(unsigned, unsigned, unsigned)>& channel) {
  FixturePage page;
  page.width = width;
  page.height = height;
  page.bitsPerSample = static_cast<std::uint16_t>(bits);
  page.samplesPerPixel = 3;
  page.photometric = PHOTOMETRIC_RGB;
  FillSamples(page, channel);
  return page;
}

FixturePage PalettePage(std::uint32_t width, std::uint32_t height, int bits,
                        const std::vector<std::uint32_t>& rgbColours,
                        const std::function<unsigned(unsigned, unsigned)>& index) {
  FixturePage page = GreyPage(width, height, bits, index);
  page.photometric = PHOTOMETRIC_PALETTE;
  // Each channel's table needs an entry for every possible index, 16 at 4 bits. Entries without a
  // colour stay black, and colours past the end are dropped.
  const std::size_t entries = std::size_t{1} << bits;
  page.colourMap.assign(entries * 3, 0);
  for (std::size_t i = 0; i < rgbColours.size() && i < entries; ++i) {
    // TIFF colour maps are 16 bits wide; multiplying by 257 repeats the byte, so 0x80 becomes
    // 0x8080 and 0xFF becomes 0xFFFF.
    page.colourMap[i] = static_cast<std::uint16_t>(((rgbColours[i] >> 16) & 0xFF) * 257);
    page.colourMap[entries + i] = static_cast<std::uint16_t>(((rgbColours[i] >> 8) & 0xFF) * 257);
    page.colourMap[2 * entries + i] = static_cast<std::uint16_t>((rgbColours[i] & 0xFF) * 257);
  }
  return page;
}

FixturePage CmykPage(std::uint32_t width, std::uint32_t height, std::uint8_t c, std::uint8_t m,
                     std::uint8_t y, std::uint8_t k) {
  FixturePage page;
  page.width = width;
  page.height = height;
  page.samplesPerPixel = 4;
  page.photometric = PHOTOMETRIC_SEPARATED;
  for (std::uint32_t i = 0; i < width * height; ++i)
    page.pixels.insert(page.pixels.end(), {c, m, y, k});
  return page;
}

FixturePage FloatGreyPage(std::uint32_t width, std::uint32_t height,
                          const std::function<float(unsigned, unsigned)>& value) {
  FixturePage page;
  page.width = width;
  page.height = height;
  page.bitsPerSample = 32;
  page.sampleFormat = SAMPLEFORMAT_IEEEFP;
  for (unsigned y = 0; y < height; ++y) {
    for (unsigned x = 0; x < width; ++x) {
      const float v = value(x, y);
      std::uint8_t bytes[4];
      std::memcpy(bytes, &v, 4);
      page.pixels.insert(page.pixels.end(), bytes, bytes + 4);
    }
  }
  return page;
}

bool WriteTiff(const std::string& path, const std::vector<FixturePage>& pages) {
  TiffWriter writer{TIFFOpen(path.c_str(), "w")};
  if (writer.tiff == nullptr) return false;
  TIFF* tiff = writer.tiff;
  for (const FixturePage& page : pages) {
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, page.width);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, page.height);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, page.bitsPerSample);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, page.samplesPerPixel);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, page.photometric);
    TIFFSetField(tiff, TIFFTAG_SAMPLEFORMAT, page.sampleFormat);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, page.compression);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, page.planar);
    // The codec registers this tag, so it must be set after TIFFTAG_COMPRESSION; the same goes for
    // the JPEG colour mode below.
    if (page.predictor != PREDICTOR_NONE) TIFFSetField(tiff, TIFFTAG_PREDICTOR, page.predictor);
    if (page.compression == COMPRESSION_JPEG && page.photometric == PHOTOMETRIC_YCBCR) {
      TIFFSetField(tiff, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
    }
    if (page.tileSide == 0) {
      TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, page.rowsPerStrip);
    } else {
      TIFFSetField(tiff, TIFFTAG_TILEWIDTH, page.tileSide);
      TIFFSetField(tiff, TIFFTAG_TILELENGTH, page.tileSide);
    }
    if (page.dpi != 0.0F) {
      TIFFSetField(tiff, TIFFTAG_XRESOLUTION, page.dpi);
      TIFFSetField(tiff, TIFFTAG_YRESOLUTION, page.dpi);
      TIFFSetField(tiff, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    }
    if (pages.size() > 1) TIFFSetField(tiff, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
    // Zero is itself a valid type, EXTRASAMPLE_UNSPECIFIED, so 0xFFFF marks a page without the
    // tag.
    if (page.extraSample != 0xFFFF) {
      std::uint16_t types[1] = {page.extraSample};
      TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, 1, types);
    }
    if (!page.colourMap.empty()) {
      const std::size_t entries = page.colourMap.size() / 3;
      std::vector<std::uint16_t> map = page.colourMap;
      TIFFSetField(tiff, TIFFTAG_COLORMAP, map.data(), map.data() + entries,
                   map.data() + 2 * entries);
    }
    if (!page.iccProfile.empty()) {
      TIFFSetField(tiff, TIFFTAG_ICCPROFILE, static_cast<std::uint32_t>(page.iccProfile.size()),
                   page.iccProfile.data());
    }
    if (page.orientation != 0) TIFFSetField(tiff, TIFFTAG_ORIENTATION, page.orientation);
    if (!page.iptc.empty()) {
      TIFFSetField(tiff, TIFFTAG_RICHTIFFIPTC, static_cast<std::uint32_t>(page.iptc.size()),
                   page.iptc.data());
    }
    // The tileSide test must agree with the one above, since the tags have already made the page
    // stripped or tiled. A failure here can leave an incomplete file on disk.
    if (!(page.tileSide == 0 ? WriteStrips(tiff, page) : WriteTiles(tiff, page))) return false;
    if (TIFFWriteDirectory(tiff) != 1) return false;
  }
  return true;
}

bool SetStoredShort(const std::string& path, int page, std::uint16_t tag, std::uint16_t value) {
  std::uint64_t directory = 0;
  {
    // The inner block closes the file before it is read and rewritten as plain bytes below.
    // libtiff is needed only to find where the page's directory starts.
    const TiffWriter reader{TIFFOpen(path.c_str(), "r")};
    if (reader.tiff == nullptr || TIFFSetDirectory(reader.tiff, static_cast<tdir_t>(page)) != 1) {
      return false;
    }
    directory = TIFFCurrentDirOffset(reader.tiff);
  }
  std::string bytes = ReadFile(path);
  // The casts to an unsigned byte stop values above 0x7F from being sign-extended. The offset
  // isn't checked here, so the code below tests the range first.
  const auto at16 = [&](std::uint64_t offset) {
    return static_cast<unsigned>(static_cast<std::uint8_t>(bytes[offset]) |
                                 static_cast<std::uint8_t>(bytes[offset + 1]) << 8);
  };
  if (bytes.compare(0, 2, "II") != 0 || directory + 2 > bytes.size()) return false;
  const unsigned entries = at16(directory);
  for (unsigned e = 0; e < entries; ++e) {
    // A directory is a 2-byte count followed by 12-byte entries: with the directory at 8, entry 2
    // starts at 8 + 2 + 24 = 34.
    const std::uint64_t entry = directory + 2 + std::uint64_t{e} * 12;
    if (entry + 12 > bytes.size()) return false;
    // An entry holds the tag, the type, a 4-byte count read here as two halves, and the value at
    // byte 8. One SHORT fits in that field, so there is no offset to follow.
    if (at16(entry) != tag || at16(entry + 2) != TIFF_SHORT || at16(entry + 4) != 1 ||
        at16(entry + 6) != 0) {
      continue;
    }
    bytes[entry + 8] = static_cast<char>(value & 0xFF);
    bytes[entry + 9] = static_cast<char>(value >> 8);
    WriteFile(path, bytes);
    return true;
  }
  return false;
}

engine::Bitmap LoadPicture(const std::string& path) {
  const FREE_IMAGE_FORMAT format = FreeImage_GetFileType(path.c_str(), 0);
  if (format == FIF_UNKNOWN) return {};
  return engine::Bitmap(FreeImage_Load(format, path.c_str(), 0));
}

Pixel PixelAt(FIBITMAP* picture, unsigned x, unsigned y) {
  const unsigned row = FreeImage_GetHeight(picture) - 1 - y;
  RGBQUAD colour{};
  // FreeImage_GetPixelColor works only above 8 bits, so lower depths are looked up through the
  // palette.
  if (FreeImage_GetBPP(picture) <= 8) {
    BYTE index = 0;
    FreeImage_GetPixelIndex(picture, x, row, &index);
    const RGBQUAD* palette = FreeImage_GetPalette(picture);
    colour = palette[index];
  } else {
    FreeImage_GetPixelColor(picture, x, row, &colour);
  }
  return {colour.rgbRed, colour.rgbGreen, colour.rgbBlue};
}

engine::Bitmap MakeRgbPicture(unsigned width, unsigned height,
                              const std::function<std::uint32_t(unsigned, unsigned)>& colour) {
  engine::Bitmap picture(FreeImage_Allocate(static_cast<int>(width), static_cast<int>(height), 24));
  for (unsigned y = 0; y < height; ++y) {
    for (unsigned x = 0; x < width; ++x) {
      const std::uint32_t c = colour(x, y);
      RGBQUAD q{};
      q.rgbRed = static_cast<BYTE>(c >> 16);
      q.rgbGreen = static_cast<BYTE>(c >> 8);
      q.rgbBlue = static_cast<BYTE>(c);
      FreeImage_SetPixelColor(picture.get(), x, height - 1 - y, &q);
    }
  }
  return picture;
}

engine::Bitmap MakeGreyPicture(unsigned width, unsigned height,
                               const std::function<unsigned(unsigned, unsigned)>& value) {
  engine::Bitmap picture(FreeImage_Allocate(static_cast<int>(width), static_cast<int>(height), 8));
  RGBQUAD* palette = FreeImage_GetPalette(picture.get());
  for (unsigned i = 0; i < 256; ++i) {
    palette[i].rgbRed = palette[i].rgbGreen = palette[i].rgbBlue = static_cast<BYTE>(i);
  }
  for (unsigned y = 0; y < height; ++y) {
    for (unsigned x = 0; x < width; ++x) {
      BYTE v = static_cast<BYTE>(value(x, y));
      FreeImage_SetPixelIndex(picture.get(), x, height - 1 - y, &v);
    }
  }
  return picture;
}

}  // namespace quarlin::test

namespace quarlin::test {

std::string GreyTiffWithDirectoryFirst(std::uint32_t width, std::uint32_t height,
                                       std::uint8_t value) {
  // The fourth byte is added apart because building a string from a literal stops at the first
  // zero byte.
  std::string bytes = "II*";
  bytes.push_back('\0');
  auto put16 = [&](std::uint32_t v) {
    bytes.push_back(static_cast<char>(v & 0xFF));
    bytes.push_back(static_cast<char>((v >> 8) & 0xFF));
  };
  auto put32 = [&](std::uint32_t v) {
    put16(v & 0xFFFF);
    put16(v >> 16);
  };
  put32(8);
  constexpr std::uint32_t kEntries = 9;
  // Header, entry count, entries and the offset of the next directory: 8 + 2 + 9 * 12 + 4 = 122.
  // Adding an entry below means raising kEntries, or both the count and this offset go wrong.
  const std::uint32_t dataOffset = 8 + 2 + kEntries * 12 + 4;
  put16(kEntries);
  auto entry = [&](std::uint32_t tag, std::uint32_t type, std::uint32_t v) {
    put16(tag);
    put16(type);
    put32(1);
    if (type == 3) {
      put16(v);
      put16(0);
    } else {
      put32(v);
    }
  };
  entry(256, 4, width);
  entry(257, 4, height);
  entry(258, 3, 8);
  entry(259, 3, 1);
  entry(262, 3, 1);
  entry(273, 4, dataOffset);
  entry(277, 3, 1);
  entry(278, 4, height);
  entry(279, 4, width * height);
  // No further directory. The pixels follow at once, so a 4x2 picture ends at 122 + 8 = 130 bytes.
  put32(0);
  bytes.append(std::size_t{width} * height, static_cast<char>(value));
  return bytes;
}

}  // namespace quarlin::test
