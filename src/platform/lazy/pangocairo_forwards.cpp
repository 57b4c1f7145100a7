// Pango's Cairo font map: the text watermark's glyphs on the layer.
// Loaded on first use; see lazy_library.h.

#include <pango/pangocairo.h>

#include "platform/lazy/lazy_library.h"

namespace {
constinit quarlin::platform::LazyLibrary g_library{"libpangocairo-1.0.so.0", "libpangocairo-1.0-0"};
}  // namespace

QUARLIN_FORWARD(g_library, pango_cairo_context_set_font_options, void,
                (PangoContext * context, const cairo_font_options_t* options), (context, options))
QUARLIN_FORWARD(g_library, pango_cairo_context_set_resolution, void,
                (PangoContext * context, double dpi), (context, dpi))
QUARLIN_FORWARD(g_library, pango_cairo_font_map_new, PangoFontMap*, (void), ())
QUARLIN_FORWARD(g_library, pango_cairo_layout_path, void, (cairo_t * cr, PangoLayout* layout),
                (cr, layout))
QUARLIN_FORWARD(g_library, pango_cairo_show_layout, void, (cairo_t * cr, PangoLayout* layout),
                (cr, layout))
