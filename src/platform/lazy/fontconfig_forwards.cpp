// fontconfig: the text watermark's font.
// Loaded on first use; see lazy_library.h.

#include <fontconfig/fontconfig.h>

#include "platform/lazy/lazy_library.h"

namespace {
// The constexpr constructor lets constinit set this object up before any code runs, so a forward
// called from another file's static initialiser finds it ready. Nothing is loaded here: dlopen
// gets the first string at the first call, while the second appears just in error messages.
constinit quarlin::platform::LazyLibrary g_library{"libfontconfig.so.1", "libfontconfig1"};
}  // namespace

// Each forward keeps the library's address in its own function-local static, so dlsym runs once
// per function and later calls go straight through the pointer. Symbol ends the process rather
// than return null, which is why no forward checks the address.
QUARLIN_FORWARD(g_library, FcConfigSubstitute, FcBool,
                (FcConfig * config, FcPattern* p, FcMatchKind kind), (config, p, kind))
QUARLIN_FORWARD(g_library, FcDefaultSubstitute, void, (FcPattern * pattern), (pattern))
QUARLIN_FORWARD(g_library, FcFontMatch, FcPattern*,
                (FcConfig * config, FcPattern* p, FcResult* result), (config, p, result))
QUARLIN_FORWARD(g_library, FcInit, FcBool, (void), ())
QUARLIN_FORWARD(g_library, FcPatternAddString, FcBool,
                (FcPattern * p, const char* object, const FcChar8* s), (p, object, s))
QUARLIN_FORWARD(g_library, FcPatternCreate, FcPattern*, (void), ())
QUARLIN_FORWARD(g_library, FcPatternDestroy, void, (FcPattern * p), (p))
QUARLIN_FORWARD(g_library, FcPatternGetString, FcResult,
                (const FcPattern* p, const char* object, int n, FcChar8** s), (p, object, n, s))
QUARLIN_FORWARD(g_library, FcPatternGetWithBinding, FcResult,
                (const FcPattern* p, const char* object, int id, FcValue* v, FcValueBinding* b),
                (p, object, id, v, b))
