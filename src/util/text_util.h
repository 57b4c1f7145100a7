#pragma once
// Small text helpers shared by every subsystem. All of them ignore the user's locale:
// Qt sets it at start-up, and "1.5" must stay 1.5 whatever it says.

#include <cstdint>
#include <string>
#include <string_view>

namespace quarlin::util {

std::string ToUpperAscii(std::string_view text);
std::string ToLowerAscii(std::string_view text);
bool EqualsIgnoreCase(std::string_view a, std::string_view b);
// Position of `needle` in `haystack` compared without regard to ASCII letter case, or npos.
std::size_t FindIgnoreCase(std::string_view haystack, std::string_view needle,
                           std::size_t from = 0);
// Replaces every occurrence of `needle` (any letter case) by `replacement`.
std::string ReplaceAllIgnoreCase(std::string_view text, std::string_view needle,
                                 std::string_view replacement);

// Each byte of ISO 8859-1 text as its UTF-8 character.
std::string Latin1ToUtf8(std::string_view bytes);

// Removes blanks and tabs (and, with `lineBreaks`, CR and LF) at both ends.
std::string_view Trim(std::string_view text, bool lineBreaks = false);

// The leading optional sign and decimal digits, after leading blanks and tabs; anything after
// the digits is ignored and a text without digits gives 0. Computed in 64 bits, saturating.
std::int64_t ParseLeadingInteger(std::string_view text);
// The longest leading decimal number with "." as separator and an optional exponent, after
// leading blanks and tabs; "+Infinity", "-Infinity" and "NaN" in any case; otherwise 0.
float ParseLeadingReal(std::string_view text);
// A real with exactly `decimals` decimals ("1.000000"); infinities as "+Infinity"/"-Infinity",
// not-a-number as "NaN".
std::string FormatReal(float value, int decimals);

// Seconds since 1970-01-01 00:00:00 counted on the local clock (the date-time settings).
std::int64_t LocalClockSeconds();
// Converts such a local date-time to a real time_t with the local time zone.
std::int64_t LocalSecondsToUtc(std::int64_t localSeconds);

}  // namespace quarlin::util
