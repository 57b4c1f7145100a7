#include "desktop/version_fetch.h"

#include <chrono>
#include <cstdlib>
#include <string_view>

#include "desktop/curl_handle.h"
#include "util/text_util.h"

namespace quarlin::desktop {

namespace {

using Clock = std::chrono::steady_clock;

// What the callbacks share during one exchange.
struct Exchange {
  std::string body;
  bool bodyFull = false;  // the body limit was reached: the rest is not needed
  bool anyData = false;   // a first byte of the reply (header or body) has arrived
  Clock::time_point start;
  long firstDataMs = 0;
  const std::atomic<bool>* cancelled = nullptr;  // set by another thread to give up now
};

std::size_t OnHeader(char* /*data*/, std::size_t size, std::size_t count, void* user) {
  static_cast<Exchange*>(user)->anyData = true;
  return size * count;
}

std::size_t OnBody(char* data, std::size_t size, std::size_t count, void* user) {
  auto& exchange = *static_cast<Exchange*>(user);
  exchange.anyData = true;
  const std::size_t length = size * count;
  const std::size_t room = kVersionBodyLimit - exchange.body.size();
  if (length >= room) {
    exchange.body.append(data, room);
    exchange.bodyFull = true;
    return 0;  // stops the transfer; the text is complete enough
  }
  exchange.body.append(data, length);
  return length;
}

int OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  const auto& exchange = *static_cast<const Exchange*>(user);
  if (exchange.cancelled != nullptr && exchange.cancelled->load()) return 1;
  if (exchange.anyData) return 0;
  const auto waited =
      std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - exchange.start);
  return waited.count() > exchange.firstDataMs ? 1 : 0;
}

long MillisecondsFromEnvironment(const char* name, long fallback) {
  const char* value = std::getenv(name);
  if (value == nullptr) return fallback;
  const std::int64_t parsed = util::ParseLeadingInteger(value);
  return parsed > 0 && parsed <= fallback ? static_cast<long>(parsed) : fallback;
}

// Control characters would end the header line early and start another.
std::string HeaderValue(std::string_view text) {
  std::string clean;
  for (const char c : text) {
    if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7f) clean += c;
  }
  return clean;
}

std::string HostOf(const std::string& url) {
  CurlUrl parsed(curl_url());
  if (!parsed) return {};
  if (curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) return {};
  char* host = nullptr;
  if (curl_url_get(parsed.get(), CURLUPART_HOST, &host, 0) != CURLUE_OK) return {};
  std::string text = host;
  curl_free(host);
  return text;
}

// The reply's text as the server's single-byte encoding (Latin-1) reads it: up to the first
// zero byte, blanks and line breaks trimmed, then its first three characters.
std::string VersionTextOf(std::string_view body) {
  body = body.substr(0, body.find('\0'));
  const std::string_view trimmed = util::Trim(body, true);
  return util::Latin1ToUtf8(trimmed.substr(0, 3));
}

template <typename T>
bool Set(CURL* handle, CURLoption option, T value) {
  return curl_easy_setopt(handle, option, value) == CURLE_OK;
}

}  // namespace

FetchLimits FetchLimitsFromEnvironment() {
  FetchLimits limits;
  limits.firstDataMs = MillisecondsFromEnvironment("QUARLIN_UPDATE_FIRST_DATA_MS", 10000);
  limits.totalMs = MillisecondsFromEnvironment("QUARLIN_UPDATE_TOTAL_MS", 30000);
  return limits;
}

std::string FetchVersionText(const std::string& url, const std::string& userAgent,
                             const FetchLimits& limits, const std::atomic<bool>* cancelled) {
  if (url.empty()) return {};
  const std::string host = HostOf(url);
  if (host.empty()) return {};
  CurlEasy easy = NewCurlEasy();
  if (!easy) return {};
  CURL* handle = easy.get();

  const std::string agent = HeaderValue(userAgent.empty() ? kDefaultUserAgent : userAgent);
  const std::string hostLine = "Host: " + HeaderValue(host);
  const std::string agentLine = "User-Agent: " + agent;
  CurlList headers;
  for (const char* line :
       {hostLine.c_str(), "Accept: */*", agentLine.c_str(), "Connection: close"}) {
    if (!AppendCurlList(headers, line)) return {};
  }

  Exchange exchange;
  exchange.firstDataMs = limits.firstDataMs;
  exchange.cancelled = cancelled;
  const bool configured =
      Set(handle, CURLOPT_URL, url.c_str()) && Set(handle, CURLOPT_PROTOCOLS_STR, "http,https") &&
      Set(handle, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_0)) &&
      Set(handle, CURLOPT_HTTPHEADER, headers.get()) && Set(handle, CURLOPT_FOLLOWLOCATION, 0L) &&
      Set(handle, CURLOPT_NOSIGNAL, 1L) &&
      Set(handle, CURLOPT_NOPROXY, "127.0.0.1,localhost,::1") &&
      Set(handle, CURLOPT_SSL_VERIFYPEER, 1L) && Set(handle, CURLOPT_SSL_VERIFYHOST, 2L) &&
      Set(handle, CURLOPT_CONNECTTIMEOUT_MS, limits.firstDataMs) &&
      Set(handle, CURLOPT_TIMEOUT_MS, limits.totalMs) &&
      Set(handle, CURLOPT_HEADERFUNCTION, OnHeader) && Set(handle, CURLOPT_HEADERDATA, &exchange) &&
      Set(handle, CURLOPT_WRITEFUNCTION, OnBody) && Set(handle, CURLOPT_WRITEDATA, &exchange) &&
      Set(handle, CURLOPT_NOPROGRESS, 0L) && Set(handle, CURLOPT_XFERINFOFUNCTION, OnProgress) &&
      Set(handle, CURLOPT_XFERINFODATA, &exchange);
  if (!configured) return {};

  exchange.start = Clock::now();
  const CURLcode result = curl_easy_perform(handle);

  long status = 0;
  if (curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status) != CURLE_OK) return {};
  if (status < 200 || status > 299) return {};
  // A transfer cut short still leaves its text: the body limit was reached, the server kept
  // the connection open past the time limit, or it broke off after sending the number.
  const bool usable = result == CURLE_OK || exchange.bodyFull ||
                      result == CURLE_OPERATION_TIMEDOUT || result == CURLE_PARTIAL_FILE ||
                      result == CURLE_RECV_ERROR;
  if (!usable) return {};
  return VersionTextOf(exchange.body);
}

}  // namespace quarlin::desktop
