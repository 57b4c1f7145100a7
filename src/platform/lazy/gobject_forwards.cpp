// GObject: the reference counts of Pango's objects.
// Loaded on first use; see lazy_library.h.

#include <glib-object.h>

#include "platform/lazy/lazy_library.h"

namespace {
constinit quarlin::platform::LazyLibrary g_library{"libgobject-2.0.so.0", "libglib2.0-0"};
}  // namespace

QUARLIN_FORWARD(g_library, g_object_unref, void, (gpointer object), (object))
