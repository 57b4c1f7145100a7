// glib: the Unicode case mapping of names with letters beyond ASCII. A run whose file names
// and mask are ASCII never needs it (engine/output/text_case), and loading it (with pcre2) was
// a large part of a small conversion's start-up. Loaded on first use; see lazy_library.h.

#include <glib.h>

#include "platform/lazy/lazy_library.h"

namespace {
constinit quarlin::platform::LazyLibrary g_library{"libglib-2.0.so.0", "libglib2.0-0"};
}  // namespace

QUARLIN_FORWARD(g_library, g_free, void, (gpointer mem), (mem))
QUARLIN_FORWARD(g_library, g_utf8_validate, gboolean,
                (const gchar* str, gssize max_len, const gchar** end), (str, max_len, end))
QUARLIN_FORWARD(g_library, g_utf8_make_valid, gchar*, (const gchar* str, gssize len), (str, len))
QUARLIN_FORWARD(g_library, g_utf8_get_char, gunichar, (const gchar* p), (p))
QUARLIN_FORWARD(g_library, g_utf8_find_next_char, gchar*, (const gchar* p, const gchar* end),
                (p, end))
QUARLIN_FORWARD(g_library, g_unichar_to_utf8, gint, (gunichar c, gchar* outbuf), (c, outbuf))
QUARLIN_FORWARD(g_library, g_unichar_isalpha, gboolean, (gunichar c), (c))
QUARLIN_FORWARD(g_library, g_unichar_toupper, gunichar, (gunichar c), (c))
QUARLIN_FORWARD(g_library, g_unichar_tolower, gunichar, (gunichar c), (c))
QUARLIN_FORWARD(g_library, g_utf8_strup, gchar*, (const gchar* str, gssize len), (str, len))
QUARLIN_FORWARD(g_library, g_utf8_strdown, gchar*, (const gchar* str, gssize len), (str, len))
