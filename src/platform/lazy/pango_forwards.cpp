// Pango: the text watermark's layout.
// Loaded on first use; see lazy_library.h.

#include <pango/pango.h>

#include "platform/lazy/lazy_library.h"

namespace {
// Pango, its Cairo part and GObject have a loader object each, with separate once flags, so they
// may be brought in in any order. The dynamic linker loads what libpango itself depends on, and a
// later dlopen of a name already in the process returns that same copy. The versioned names
// therefore matter: they let objects made through one library be handed to functions of another.
constinit quarlin::platform::LazyLibrary g_library{"libpango-1.0.so.0", "libpango-1.0-0"};
}  // namespace

// These definitions have the names and C linkage of Pango's own functions, so the calling code
// needs no change and no pointer table. A function of Pango that the program starts to call needs
// a line here too, or the console program, which does not link the library, fails to link. The
// arguments are passed on untouched, so ownership stays as Pango defines it.
QUARLIN_FORWARD(g_library, pango_attr_list_insert, void,
                (PangoAttrList * list, PangoAttribute* attr), (list, attr))
QUARLIN_FORWARD(g_library, pango_attr_list_new, PangoAttrList*, (void), ())
QUARLIN_FORWARD(g_library, pango_attr_list_unref, void, (PangoAttrList * list), (list))
QUARLIN_FORWARD(g_library, pango_attr_strikethrough_new, PangoAttribute*, (gboolean strikethrough),
                (strikethrough))
QUARLIN_FORWARD(g_library, pango_attr_underline_new, PangoAttribute*, (PangoUnderline underline),
                (underline))
QUARLIN_FORWARD(g_library, pango_font_description_free, void, (PangoFontDescription * desc), (desc))
QUARLIN_FORWARD(g_library, pango_font_description_new, PangoFontDescription*, (void), ())
QUARLIN_FORWARD(g_library, pango_font_description_set_family, void,
                (PangoFontDescription * desc, const char* family), (desc, family))
QUARLIN_FORWARD(g_library, pango_font_description_set_size, void,
                (PangoFontDescription * desc, gint size), (desc, size))
QUARLIN_FORWARD(g_library, pango_font_description_set_style, void,
                (PangoFontDescription * desc, PangoStyle style), (desc, style))
QUARLIN_FORWARD(g_library, pango_font_description_set_weight, void,
                (PangoFontDescription * desc, PangoWeight weight), (desc, weight))
QUARLIN_FORWARD(g_library, pango_font_map_create_context, PangoContext*, (PangoFontMap * fontmap),
                (fontmap))
QUARLIN_FORWARD(g_library, pango_layout_get_extents, void,
                (PangoLayout * layout, PangoRectangle* ink_rect, PangoRectangle* logical_rect),
                (layout, ink_rect, logical_rect))
QUARLIN_FORWARD(g_library, pango_layout_get_pixel_size, void,
                (PangoLayout * layout, int* width, int* height), (layout, width, height))
QUARLIN_FORWARD(g_library, pango_layout_new, PangoLayout*, (PangoContext * context), (context))
QUARLIN_FORWARD(g_library, pango_layout_set_attributes, void,
                (PangoLayout * layout, PangoAttrList* attrs), (layout, attrs))
QUARLIN_FORWARD(g_library, pango_layout_set_font_description, void,
                (PangoLayout * layout, const PangoFontDescription* desc), (layout, desc))
QUARLIN_FORWARD(g_library, pango_layout_set_text, void,
                (PangoLayout * layout, const char* text, int length), (layout, text, length))
