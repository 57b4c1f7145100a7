/*
 * Holds the one-time set-up of exiv2 and its XMP toolkit; call_once makes threads that arrive
 * during the first call wait until it is done.
 */
#include "engine/output/exiv2/exiv2_setup.h"

#include <mutex>

// exiv2 0.27 declares std::auto_ptr in its headers.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include <exiv2/exiv2.hpp>
#pragma GCC diagnostic pop

namespace quarlin::engine {

namespace {

std::mutex g_xmpLock;
// The toolkit's lock hook: true enters, false leaves. The mutex is not recursive.
void LockXmp(void*, bool lock) {
  if (lock) {
    g_xmpLock.lock();
  } else {
    g_xmpLock.unlock();
  }
}

}  // namespace

void PrepareExiv2() {
  static std::once_flag once;
  std::call_once(once, [] { Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute); });
}

void PrepareXmp() {
  PrepareExiv2();
  static std::once_flag once;
  std::call_once(once, [] { Exiv2::XmpParser::initialize(LockXmp, nullptr); });
}

}  // namespace quarlin::engine
