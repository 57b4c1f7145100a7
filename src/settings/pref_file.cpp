#include "settings/pref_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>

#include "platform/file_descriptor.h"
#include "util/text_util.h"

namespace quarlin::settings {

namespace {

// Preference files are a few kilobytes. Reading stops after this many bytes so that a huge
// file (or one that grows while read) cannot exhaust memory; what stands beyond is ignored.
constexpr std::size_t kMaxPrefFileBytes = std::size_t{16} * 1024 * 1024;

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD

// Each byte is one character of ISO 8859-1, which maps one-to-one to U+0000..U+00FF.
// The length of the well-formed UTF-8 sequence at `at`, or 0 when it is malformed (bad lead,
// missing continuation, overlong form, surrogate, beyond U+10FFFF).
std::size_t Utf8SequenceLength(std::string_view text, std::size_t at) {
  const auto lead = static_cast<unsigned char>(text[at]);
  if (lead < 0x80) return 1;
  std::size_t length = 0;
  std::uint32_t code = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    code = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    code = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    code = lead & 0x07;
  } else {
    return 0;
  }
  if (text.size() - at < length) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    const auto next = static_cast<unsigned char>(text[at + i]);
    if ((next & 0xC0) != 0x80) return 0;
    code = (code << 6) | (next & 0x3F);
  }
  if (length == 3 && (code < 0x800 || (code >= 0xD800 && code <= 0xDFFF))) return 0;
  if (length == 4 && (code < 0x10000 || code > 0x10FFFF)) return 0;
  return length;
}

// Text after a byte-order mark claims to be UTF-8; malformed bytes become U+FFFD so that every
// value handed on is valid UTF-8.
std::string SanitizeUtf8(std::string_view bytes) {
  std::string text;
  text.reserve(bytes.size());
  std::size_t at = 0;
  while (at < bytes.size()) {
    const std::size_t length = Utf8SequenceLength(bytes, at);
    if (length == 0) {
      text += kReplacement;
      ++at;
    } else {
      text.append(bytes.substr(at, length));
      at += length;
    }
  }
  return text;
}

std::string_view TrimLeading(std::string_view text) {
  const auto first = text.find_first_not_of(" \t");
  return first == std::string_view::npos ? std::string_view() : text.substr(first);
}

std::string_view TrimTrailing(std::string_view text) {
  const auto last = text.find_last_not_of(" \t");
  return last == std::string_view::npos ? std::string_view() : text.substr(0, last + 1);
}

void ParseLine(std::string_view line, int number, PrefFile& file) {
  line = TrimLeading(line);
  if (line.empty() || line.front() == ';') return;
  if (line.front() == '[') {
    const std::string_view rest = line.substr(1);
    const auto close = rest.find(']');
    file.groups.push_back(PrefGroup{std::string(rest.substr(0, close)), {}});
    return;
  }
  if (file.groups.empty()) return;  // belongs to no group: never looked up
  const auto equals = line.find('=');
  PrefEntry entry;
  entry.line = number;
  if (equals == std::string_view::npos) {
    // A bare word is an entry without a value (profile flags such as "--PNG-INTERLACED").
    entry.key = std::string(TrimTrailing(line));
  } else {
    entry.key = std::string(TrimTrailing(line.substr(0, equals)));
    entry.value = std::string(util::Trim(line.substr(equals + 1)));
  }
  file.groups.back().entries.push_back(std::move(entry));
}

}  // namespace

const PrefGroup* PrefFile::FindGroup(std::string_view name) const {
  for (const PrefGroup& group : groups) {
    if (util::EqualsIgnoreCase(group.name, name)) return &group;
  }
  return nullptr;
}

std::optional<std::string> PrefFile::Value(std::string_view group, std::string_view key) const {
  const PrefGroup* found = FindGroup(group);
  if (found == nullptr) return std::nullopt;
  for (const PrefEntry& entry : found->entries) {
    if (util::EqualsIgnoreCase(entry.key, key)) return entry.value;
  }
  return std::nullopt;
}

PrefFile ParsePrefText(std::string_view bytes) {
  if (bytes.size() > kMaxPrefFileBytes) bytes = bytes.substr(0, kMaxPrefFileBytes);
  const std::string text = bytes.starts_with(kByteOrderMark)
                               ? SanitizeUtf8(bytes.substr(kByteOrderMark.size()))
                               : util::Latin1ToUtf8(bytes);
  PrefFile file;
  const std::string_view all(text);
  std::size_t start = 0;
  int number = 0;
  while (start < all.size()) {
    ++number;
    auto end = all.find('\n', start);
    if (end == std::string_view::npos) end = all.size();
    std::string_view line = all.substr(start, end - start);
    if (line.ends_with('\r')) line.remove_suffix(1);
    ParseLine(line, number, file);
    start = end + 1;
  }
  return file;
}

std::optional<PrefFile> ReadPrefFile(const std::string& path) {
  // O_NONBLOCK keeps a FIFO at the path from blocking the open; only regular files are read,
  // so devices such as /dev/zero or a folder are refused like a missing file.
  const platform::FileDescriptor fd(
      ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  if (fd.get() < 0) return std::nullopt;
  struct stat status {};
  if (::fstat(fd.get(), &status) != 0 || !S_ISREG(status.st_mode)) return std::nullopt;

  std::string bytes;
  char buffer[64 * 1024];
  while (bytes.size() < kMaxPrefFileBytes) {
    const std::size_t wanted = std::min(sizeof buffer, kMaxPrefFileBytes - bytes.size());
    const ssize_t got = ::read(fd.get(), buffer, wanted);
    if (got < 0) {
      if (errno == EINTR) continue;
      return std::nullopt;
    }
    if (got == 0) break;
    bytes.append(buffer, static_cast<std::size_t>(got));
  }
  return ParsePrefText(bytes);
}

}  // namespace quarlin::settings
