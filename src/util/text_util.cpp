/*
 * ASCII case folding is the base of the searching here: EqualsIgnoreCase folds both sides byte by
 * byte, FindIgnoreCase tries it at successive offsets, and ReplaceAllIgnoreCase walks from hit to
 * hit. Bytes above 0x7F are not folded, so UTF-8 sequences pass through intact. Reals are read and
 * written with from_chars and to_chars, which consult no locale. LocalClockSeconds adds the zone
 * offset to the clock, and LocalSecondsToUtc takes it off again.
 */
#include "util/text_util.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <ctime>
#include <limits>

namespace quarlin::util {

namespace {
char UpperAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }
char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }
bool IsBlank(char c) { return c == ' ' || c == '\t'; }
}  // namespace

std::string ToUpperAscii(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), UpperAscii);
  return out;
}

std::string ToLowerAscii(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), LowerAscii);
  return out;
}

bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return LowerAscii(x) == LowerAscii(y);
         });
}

std::size_t FindIgnoreCase(std::string_view haystack, std::string_view needle, std::size_t from) {
  if (needle.empty()) return from <= haystack.size() ? from : std::string_view::npos;
  if (haystack.size() < needle.size()) return std::string_view::npos;
  for (std::size_t i = from; i + needle.size() <= haystack.size(); ++i) {
    if (EqualsIgnoreCase(haystack.substr(i, needle.size()), needle)) return i;
  }
  return std::string_view::npos;
}

std::string ReplaceAllIgnoreCase(std::string_view text, std::string_view needle,
                                 std::string_view replacement) {
  // An empty needle would be found at `pos` itself, `pos` would not move on, and the loop would
  // not end.
  if (needle.empty()) return std::string(text);
  std::string out;
  std::size_t pos = 0;
  while (true) {
    const std::size_t hit = FindIgnoreCase(text, needle, pos);
    if (hit == std::string_view::npos) break;
    out.append(text.substr(pos, hit - pos));
    out.append(replacement);
    // Searching goes on behind the hit in `text`, not in `out`, so inserted text is not searched
    // again and hits do not overlap: "aAa" with "aa" replaced by "b" gives "ba".
    pos = hit + needle.size();
  }
  out.append(text.substr(pos));
  return out;
}

std::string Latin1ToUtf8(std::string_view bytes) {
  std::string text;
  text.reserve(bytes.size());
  for (const char c : bytes) {
    // Where char is signed, a byte such as 0xE9 is negative and would pass the test below as
    // ASCII.
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x80) {
      text += c;
    } else {
      // Two bytes are enough up to 0xFF: 0xE9 becomes 0xC3 (top two bits) and 0xA9 (low six bits).
      text += static_cast<char>(0xC0 | (byte >> 6));
      text += static_cast<char>(0x80 | (byte & 0x3F));
    }
  }
  return text;
}

std::string_view Trim(std::string_view text, bool lineBreaks) {
  auto strip = [lineBreaks](char c) {
    return IsBlank(c) || (lineBreaks && (c == '\r' || c == '\n'));
  };
  while (!text.empty() && strip(text.front())) text.remove_prefix(1);
  while (!text.empty() && strip(text.back())) text.remove_suffix(1);
  // The result is a view into the caller's characters and must not outlive them.
  return text;
}

std::int64_t ParseLeadingInteger(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && IsBlank(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  constexpr std::int64_t kLimit = std::numeric_limits<std::int64_t>::max() / 10 - 10;
  std::int64_t value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    // Once `value` reaches kLimit, further digits are passed over without being added. That keeps
    // value * 10 + 9 within 64 bits, and the negation at the end as well.
    if (value < kLimit) value = value * 10 + (text[i] - '0');
  }
  return negative ? -value : value;
}

float ParseLeadingReal(std::string_view text) {
  text = Trim(text);
  if (EqualsIgnoreCase(text.substr(0, 9), "+Infinity"))
    return std::numeric_limits<float>::infinity();
  if (EqualsIgnoreCase(text.substr(0, 9), "-Infinity"))
    return -std::numeric_limits<float>::infinity();
  // Three letters decide, whatever follows them. An unsigned "Infinity" is not among the special
  // words and ends as 0.
  if (EqualsIgnoreCase(text.substr(0, 3), "NaN")) return std::numeric_limits<float>::quiet_NaN();
  std::size_t start = 0;
  bool negative = false;
  // from_chars takes no "+", so the sign is cut off here and applied at the end: "-2.5e1mm" is
  // read as 25 and returned as -25.
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
    negative = text[0] == '-';
    start = 1;
  }
  const std::string_view body = text.substr(start);
  // from_chars would also read "inf" and "nan"; only digits or "." may begin a number here.
  if (body.empty() || !((body[0] >= '0' && body[0] <= '9') || body[0] == '.')) return 0.0F;
  float value = 0.0F;
  const auto [end, ec] = std::from_chars(body.data(), body.data() + body.size(), value);
  if (ec == std::errc::result_out_of_range) {
    value = std::numeric_limits<float>::infinity();
  } else if (ec != std::errc()) {
    return 0.0F;
  }
  (void)end;
  return negative ? -value : value;
}

std::string FormatReal(float value, int decimals) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value > 0 ? "+Infinity" : "-Infinity";
  char buffer[64];
  const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, static_cast<double>(value),
                                       std::chars_format::fixed, decimals);
  // The largest float has 39 digits before the point; with sign and point, 23 decimals still fit
  // in the 64 characters. More than that can fail and gives "0".
  if (ec != std::errc()) return "0";
  return std::string(buffer, end);
}

std::int64_t LocalClockSeconds() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return static_cast<std::int64_t>(now) + local.tm_gmtoff;
}

std::int64_t LocalSecondsToUtc(std::int64_t localSeconds) {
  const std::time_t asUtc = static_cast<std::time_t>(localSeconds);
  std::tm fields{};
  gmtime_r(&asUtc, &fields);
  // gmtime_r has set this to 0, meaning no summer time; -1 lets mktime decide from the zone's
  // rules. Two hours ahead of UTC, 8200 comes back as 1000.
  fields.tm_isdst = -1;
  return static_cast<std::int64_t>(std::mktime(&fields));
}

}  // namespace quarlin::util
