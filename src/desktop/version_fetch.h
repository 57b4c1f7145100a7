#pragma once
// The program's only network exchange: one HTTP/1.0 GET of the small version data file.
//
// Tests may shorten the time limits through the environment (whole milliseconds):
//   QUARLIN_UPDATE_FIRST_DATA_MS  wait for the first data (default 10000);
//   QUARLIN_UPDATE_TOTAL_MS       the whole exchange, connection included (default 30000).

#include <atomic>
#include <string>

namespace quarlin::desktop {

inline constexpr const char* kDefaultUserAgent =
    "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.1; en)";
inline constexpr std::size_t kVersionBodyLimit = 2048;  // bytes of body kept at most

struct FetchLimits {
  long firstDataMs = 10000;  // from the start until the first byte of the reply
  long totalMs = 30000;      // the whole exchange
};
// The defaults, or the shortened values the environment gives (see above).
FetchLimits FetchLimitsFromEnvironment();

// GET `url` with the request lines
//   GET /path HTTP/1.0 / Host: host / Accept: */* / User-Agent: agent / Connection: close
// (the default agent when `userAgent` is empty). http is plain, https verifies the peer's
// certificate and host name. Returns the first three characters of the body with blanks and
// line breaks trimmed at both ends, or "" on any failure (bad URL, no connection, refused
// certificate, a status other than 2xx, no data in time, a reply without a body). When
// `cancelled` becomes true (from another thread) the exchange ends within about a second.
std::string FetchVersionText(const std::string& url, const std::string& userAgent,
                             const FetchLimits& limits = FetchLimitsFromEnvironment(),
                             const std::atomic<bool>* cancelled = nullptr);

}  // namespace quarlin::desktop
