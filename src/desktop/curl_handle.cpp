#include "desktop/curl_handle.h"

#include <mutex>

namespace quarlin::desktop {

namespace {

bool GlobalSetUp() {
  static std::once_flag once;
  static bool ready = false;
  // Never cleaned up: other threads may still hold handles when the process ends.
  std::call_once(once, [] { ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK; });
  return ready;
}

}  // namespace

CurlEasy NewCurlEasy() {
  if (!GlobalSetUp()) return CurlEasy();
  return CurlEasy(curl_easy_init());
}

bool AppendCurlList(CurlList& list, const char* line) {
  curl_slist* grown = curl_slist_append(list.get(), line);
  if (grown == nullptr) return false;
  // The first line makes the list; later ones are appended behind the same head.
  if (!list) list.reset(grown);
  return true;
}

}  // namespace quarlin::desktop
