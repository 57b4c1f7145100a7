/*
 * Walks a ZIP with libarchive in one forward pass, driven by two callbacks. For each named entry
 * the first callback sees its name, declared size and position and answers how many bytes it
 * wants; data that could be read is moved to the second callback before the next header is read.
 * The handle lives for one walk, so a second pass opens the source again.
 */
#include "resources/theme_archive.h"

#include <archive.h>
#include <archive_entry.h>

#include <memory>

namespace quarlin::resources {

namespace {

struct ArchiveCloser {
  void operator()(archive* a) const { archive_read_free(a); }
};
using ArchivePtr = std::unique_ptr<archive, ArchiveCloser>;

constexpr std::size_t kFileBlockSize = std::size_t{64} * 1024;

ArchivePtr OpenZip(const ArchiveSource& source) {
  ArchivePtr a(archive_read_new());
  if (!a) return nullptr;
  // Only ZIP: a theme package is nothing else, and every other reader is surface for attack.
  if (archive_read_support_format_zip(a.get()) != ARCHIVE_OK) return nullptr;
  // libarchive reads a memory block in place, so the caller's bytes must outlive the handle.
  const int opened =
      source.memory.empty()
          ? archive_read_open_filename(a.get(), source.path.c_str(), kFileBlockSize)
          : archive_read_open_memory(a.get(), source.memory.data(), source.memory.size());
  if (opened != ARCHIVE_OK) return nullptr;
  return a;
}

// Reads up to `limit` bytes of the current entry; nullopt on a read error.
std::optional<std::string> ReadData(archive* a, std::size_t limit) {
  std::string bytes(limit, '\0');
  std::size_t filled = 0;
  // One call may return fewer bytes than asked for, so reading goes on until the limit or the end
  // of the entry.
  while (filled < limit) {
    const la_ssize_t n = archive_read_data(a, bytes.data() + filled, limit - filled);
    if (n < 0) return std::nullopt;
    if (n == 0) break;
    filled += static_cast<std::size_t>(n);
  }
  bytes.resize(filled);
  return bytes;
}

}  // namespace

bool WalkZipArchive(const ArchiveSource& source, const EntryWanted& wanted,
                    const EntryTaken& taken) {
  ArchivePtr a = OpenZip(source);
  if (!a) return false;
  archive_entry* entry = nullptr;
  for (std::size_t index = 0;; ++index) {
    const int status = archive_read_next_header(a.get(), &entry);
    if (status == ARCHIVE_EOF) return true;
    if (status != ARCHIVE_OK && status != ARCHIVE_WARN) return false;
    // Entries 0 to 4095 are visited; stopping at the next one still counts as success.
    if (index >= kMaxArchiveEntries) return true;
    const char* name = archive_entry_pathname(entry);
    if (name == nullptr) continue;
    EntryHeader header;
    // A view into libarchive's entry, overwritten when the next header is read; callbacks must
    // copy what they keep.
    header.name = name;
    header.size = archive_entry_size_is_set(entry) ? archive_entry_size(entry) : 0;
    header.index = index;
    const auto request = wanted(header);
    if (!request || request->maxBytes == 0) continue;
    if (request->whole &&
        (header.size <= 0 || static_cast<std::uint64_t>(header.size) > request->maxBytes)) {
      continue;
    }
    const std::size_t limit =
        request->whole ? static_cast<std::size_t>(header.size) : request->maxBytes;
    auto bytes = ReadData(a.get(), limit);
    if (!bytes) continue;  // damaged or encrypted data: this entry only
    // An entry that declares 100 bytes but yields 80 is dropped.
    if (request->whole && bytes->size() != limit) continue;
    taken(header, std::move(*bytes));
  }
}

}  // namespace quarlin::resources
