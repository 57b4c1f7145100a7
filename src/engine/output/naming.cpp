#include "engine/output/naming.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <ctime>
#include <vector>

#include "engine/output/text_case.h"
#include "engine/run_context.h"
#include "settings/settings.h"
#include "util/text_util.h"

namespace quarlin::engine {

namespace {

// The input's file name without folder and without its last extension; a name without "."
// is taken whole. Only "/" separates folders: "\" is an ordinary character of a name.
std::string BaseName(const std::string& path) {
  const auto slash = path.rfind('/');
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  const auto dot = name.rfind('.');
  if (dot != std::string::npos) name.resize(dot);
  return name;
}

// The format name is a plain ASCII identifier.
std::string TitleCaseAscii(std::string_view text) {
  std::string result = util::ToLowerAscii(text);
  if (!result.empty()) result[0] = util::ToUpperAscii(result.substr(0, 1))[0];
  return result;
}

std::string Decimal(long long value) {
  std::array<char, 24> buffer{};
  const auto [end, ec] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
  (void)ec;  // 24 characters hold every 64-bit number
  return std::string(buffer.data(), end);
}

// Padded on the left with "0" to five characters; a longer number keeps its first five.
std::string FiveDigits(long long value) {
  std::string text = Decimal(value);
  if (text.size() < 5) text.insert(0, 5 - text.size(), '0');
  text.resize(5);
  return text;
}

std::string TwoDigits(int value) {
  std::string text = Decimal(value);
  if (text.size() < 2) text.insert(0, 2 - text.size(), '0');
  return text;
}

// The local clock, read at the moment a date or time token is expanded.
std::tm LocalNow() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return local;
}

using TokenValue = std::string (*)(const PageContext&);

struct TokenRow {
  std::string_view token;
  TokenValue value;
};

const std::string& FormatName(const PageContext& page) { return page.run.output.formatName; }

// clang-format off
constexpr std::array<TokenRow, kFileNameTokenCount> kTokens{{
  {"%filename%",    [](const PageContext& p) { return BaseName(p.file.inputPath); }},
  {"%filename[u]%", [](const PageContext& p) { return UpperCaseText(BaseName(p.file.inputPath)); }},
  {"%filename[l]%", [](const PageContext& p) { return LowerCaseText(BaseName(p.file.inputPath)); }},
  {"%filename[t]%", [](const PageContext& p) { return TitleCaseText(BaseName(p.file.inputPath)); }},
  {"%ext%",         [](const PageContext& p) { return FormatName(p); }},
  {"%ext[u]%",      [](const PageContext& p) { return util::ToUpperAscii(FormatName(p)); }},
  {"%ext[t]%",      [](const PageContext& p) { return TitleCaseAscii(FormatName(p)); }},
  {"%yyyy%",        [](const PageContext&) { return Decimal(LocalNow().tm_year + 1900); }},
  {"%mm%",          [](const PageContext&) { return TwoDigits(LocalNow().tm_mon + 1); }},
  {"%dd%",          [](const PageContext&) { return TwoDigits(LocalNow().tm_mday); }},
  {"%hh%",          [](const PageContext&) { return TwoDigits(LocalNow().tm_hour); }},
  {"%ii%",          [](const PageContext&) { return TwoDigits(LocalNow().tm_min); }},
  {"%ss%",          [](const PageContext&) { return TwoDigits(LocalNow().tm_sec); }},
  {"%bpp%",         [](const PageContext& p) { return Decimal(p.outputBitDepth); }},
  {"%width%",       [](const PageContext& p) { return Decimal(p.width); }},
  {"%height%",      [](const PageContext& p) { return Decimal(p.height); }},
  {"%frame%",       [](const PageContext& p) { return Decimal(p.frameNumber); }},
  {"%rnd%",         [](const PageContext& p) { return FiveDigits(p.file.randomNumber); }},
  {"%n%",           [](const PageContext& p) { return FiveDigits(p.file.fileCounter); }},
}};
// clang-format on

constexpr std::string_view kDefaultMask = "%filename%.%ext%";

// A piece of text being expanded: the caller's own text, in which tokens are still looked
// for, or a token's value, which is never read again.
struct Piece {
  std::string text;
  bool value = false;
};

}  // namespace

std::string_view FileNameToken(int index) {
  if (index < 0 || index >= kFileNameTokenCount) return {};
  return kTokens[static_cast<std::size_t>(index)].token;
}

std::string ExpandToken(std::string_view text, std::string_view token, const PageContext& page) {
  for (const TokenRow& row : kTokens) {
    if (!util::EqualsIgnoreCase(row.token, token)) continue;
    if (util::FindIgnoreCase(text, row.token) == std::string_view::npos) break;
    return util::ReplaceAllIgnoreCase(text, row.token, row.value(page));
  }
  return std::string(text);
}

std::string ExpandFileNameTokens(std::string_view text, const PageContext& page) {
  // The tokens are taken in their order, each replaced wherever it stands in the caller's
  // text; a value is computed once per token (the clock is read when its token's turn
  // comes), and text a value brings in, such as an input named "%width%.tif", stays as it is.
  std::vector<Piece> pieces{{std::string(text), false}};
  for (const TokenRow& row : kTokens) {
    // The value is asked for at the token's first hit only. Kept as a flag and a string rather
    // than an optional: clang-tidy's check of optionals costs a third of a minute on this loop.
    std::string value;
    bool valueTaken = false;
    std::vector<Piece> next;
    for (Piece& piece : pieces) {
      if (piece.value || util::FindIgnoreCase(piece.text, row.token) == std::string::npos) {
        next.push_back(std::move(piece));
        continue;
      }
      if (!valueTaken) {
        value = row.value(page);
        valueTaken = true;
      }
      std::size_t from = 0;
      for (std::size_t hit = util::FindIgnoreCase(piece.text, row.token); hit != std::string::npos;
           hit = util::FindIgnoreCase(piece.text, row.token, from)) {
        if (hit > from) next.push_back({piece.text.substr(from, hit - from), false});
        next.push_back({value, true});
        from = hit + row.token.size();
      }
      if (from < piece.text.size()) next.push_back({piece.text.substr(from), false});
    }
    pieces = std::move(next);
  }
  std::string result;
  for (const Piece& piece : pieces) result += piece.text;
  return result;
}

std::string ExpandFileNameMask(const PageContext& page) {
  // The mask is lower-cased first, so literal text comes out in lower case while the token
  // values keep their own case.
  std::string mask = LowerCaseText(page.run.settings.filenameMask);
  if (mask.empty()) mask = kDefaultMask;
  return ExpandFileNameTokens(mask, page);
}

std::string OutputPath(const PageContext& page) {
  std::string path = page.run.outputFolder;
  if (page.run.settings.keepSubfolders != 0) path += page.file.relativeSubfolder;
  path += ExpandFileNameMask(page);
  return path;
}

bool NeedsFrameSuffix(const settings::Settings& s, int pageCount) {
  return s.tiffFrameLoading == 0 && pageCount >= 2 &&
         util::FindIgnoreCase(s.filenameMask, "%frame%") == std::string::npos;
}

std::string WithFrameSuffix(const std::string& path, int frameNumber) {
  // In front of the file name's last extension, so scan.jpg becomes scan[2].jpg and
  // scan.jpg.bak scan.jpg[2].bak; a name without one, or whose only "." begins it (a hidden
  // file), gets the number at its end.
  const std::size_t slash = path.rfind('/');
  const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
  const std::size_t dot = path.rfind('.');
  const std::size_t at = dot != std::string::npos && dot > nameStart ? dot : path.size();
  std::string result = path;
  result.insert(at, "[" + Decimal(frameNumber) + "]");
  return result;
}

void ApplyFileTimestamp(const std::string& outputPath, const std::string& inputPath,
                        const settings::Settings& s) {
  if (outputPath.empty()) return;
  // Only the modification time changes; the access time stays as the system keeps it.
  std::array<timespec, 2> times{};
  times[0].tv_nsec = UTIME_OMIT;
  switch (s.fileTimestamp) {
    case 1: {
      struct stat input {};
      if (::stat(inputPath.c_str(), &input) != 0) return;
      times[1] = input.st_mtim;
      break;
    }
    case 2:
      times[1].tv_sec = static_cast<std::time_t>(util::LocalSecondsToUtc(s.customTimestamp));
      times[1].tv_nsec = 0;
      break;
    default: return;
  }
  // A file whose time cannot be set keeps the time of writing; nothing is reported.
  (void)::utimensat(AT_FDCWD, outputPath.c_str(), times.data(), 0);
}

}  // namespace quarlin::engine
