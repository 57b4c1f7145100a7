#pragma once
// Reads ZIP theme packages with libarchive, entry by entry into memory; nothing is ever
// written to disk, so hostile entry names ("../x", "/etc/y") can do no harm.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace quarlin::resources {

// Where an archive's bytes come from: a file, or (fuzzing, tests) a block of memory.
struct ArchiveSource {
  std::string path;  // used when `memory` is empty
  std::string_view memory;
};

// What a visitor wants of one entry: up to `maxBytes` of its data; `whole` means the entry
// counts only when exactly its declared size could be read.
struct EntryRequest {
  std::size_t maxBytes = 0;
  bool whole = true;
};

struct EntryHeader {
  std::string_view name;  // exactly as the archive spells it
  std::int64_t size = 0;  // uncompressed size; 0 when the archive does not say
  std::size_t index = 0;  // position in the archive, counted from 0
};

using EntryWanted = std::function<std::optional<EntryRequest>(const EntryHeader&)>;
using EntryTaken = std::function<void(const EntryHeader&, std::string bytes)>;

// Walks the entries once in archive order. `wanted` decides per entry whether to read it;
// a read that succeeds is handed to `taken`. False when the archive cannot be opened or a
// header is damaged (the entries before that point have been visited).
bool WalkZipArchive(const ArchiveSource& source, const EntryWanted& wanted,
                    const EntryTaken& taken);

// Entry limits: a claimed size above them is refused before any memory is allocated.
inline constexpr std::size_t kMaxThemeConfigBytes = std::size_t{64} * 1024;
inline constexpr std::size_t kMaxPictureBytes = std::size_t{8} * 1024 * 1024;
// A package with more entries than this is read no further.
inline constexpr std::size_t kMaxArchiveEntries = 4096;

}  // namespace quarlin::resources
