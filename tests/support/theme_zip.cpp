/*
 * Builds binary test data in memory: MakeZip packs pairs of name and bytes into a zip archive with
 * libarchive, and Png encodes a square image of one colour through Qt. Both return the raw bytes
 * as a string, so an image can go straight into an archive entry.
 */
#include "support/theme_zip.h"

#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>

#include <QBuffer>
#include <QByteArray>
#include <QImage>

#include <memory>

namespace quarlin::test {

std::string MakeZip(const ZipEntries& entries) {
  std::unique_ptr<archive, int (*)(archive*)> a(archive_write_new(), archive_write_free);
  EXPECT_EQ(archive_write_set_format_zip(a.get()), ARCHIVE_OK);
  // The buffer doesn't grow, so the finished archive has to fit into 16 MiB.
  std::vector<char> buffer(16 * 1024 * 1024);
  size_t used = 0;
  EXPECT_EQ(archive_write_open_memory(a.get(), buffer.data(), buffer.size(), &used), ARCHIVE_OK);
  for (const auto& [name, bytes] : entries) {
    std::unique_ptr<archive_entry, void (*)(archive_entry*)> e(archive_entry_new(),
                                                               archive_entry_free);
    archive_entry_set_pathname(e.get(), name.c_str());
    archive_entry_set_size(e.get(), static_cast<la_int64_t>(bytes.size()));
    archive_entry_set_filetype(e.get(), AE_IFREG);
    archive_entry_set_perm(e.get(), 0644);
    EXPECT_EQ(archive_write_header(a.get(), e.get()), ARCHIVE_OK);
    if (!bytes.empty()) {
      EXPECT_EQ(archive_write_data(a.get(), bytes.data(), bytes.size()),
                static_cast<la_ssize_t>(bytes.size()));
    }
  }
  // Closing writes the zip's central directory, so the byte count is complete only after this
  // call.
  EXPECT_EQ(archive_write_close(a.get()), ARCHIVE_OK);
  return std::string(buffer.data(), used);
}

std::string Png(int size, QRgb colour) {
  QImage image(size, size, QImage::Format_ARGB32);
  image.fill(colour);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  EXPECT_TRUE(image.save(&buffer, "PNG"));
  return bytes.toStdString();
}

}  // namespace quarlin::test
