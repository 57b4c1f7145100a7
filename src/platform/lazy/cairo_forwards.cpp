// Cairo: the frame and watermark layers are drawn with it.
// Loaded on first use; see lazy_library.h.

#include <cairo.h>

#include "platform/lazy/lazy_library.h"

namespace {
// constinit makes the compiler refuse any run-time initialisation, so this object is ready before
// the dynamic initialisers of other source files run, and a use from one of them does not meet a
// half-built object. The file name carries the ABI number 2, as the runtime package installs it;
// plain libcairo.so usually comes only with the development files. libcairo2 is the name of that
// runtime package on Debian and its relatives. The unnamed namespace keeps the object private to
// this file, so the same name can be used elsewhere.
constinit quarlin::platform::LazyLibrary g_library{"libcairo.so.2", "libcairo2"};
}  // namespace

// Each entry gives the library object, the function, its return type, its parameter list and the
// matching arguments. Both lists stand in parentheses so that their commas do not split the
// macro's own arguments; a function without parameters has (void) and then (). The arguments must
// repeat the parameter names in the same order: in cairo_rectangle, x, y, width and height are all
// double, so a swapped pair would raise no type error. Entries are in alphabetical order.
QUARLIN_FORWARD(g_library, cairo_close_path, void, (cairo_t * cr), (cr))
QUARLIN_FORWARD(g_library, cairo_create, cairo_t*, (cairo_surface_t * target), (target))
QUARLIN_FORWARD(g_library, cairo_destroy, void, (cairo_t * cr), (cr))
QUARLIN_FORWARD(g_library, cairo_fill, void, (cairo_t * cr), (cr))
QUARLIN_FORWARD(g_library, cairo_font_options_create, cairo_font_options_t*, (void), ())
QUARLIN_FORWARD(g_library, cairo_font_options_destroy, void, (cairo_font_options_t * options),
                (options))
QUARLIN_FORWARD(g_library, cairo_font_options_set_antialias, void,
                (cairo_font_options_t * options, cairo_antialias_t antialias), (options, antialias))
QUARLIN_FORWARD(g_library, cairo_font_options_set_hint_metrics, void,
                (cairo_font_options_t * options, cairo_hint_metrics_t hint_metrics),
                (options, hint_metrics))
QUARLIN_FORWARD(g_library, cairo_font_options_set_hint_style, void,
                (cairo_font_options_t * options, cairo_hint_style_t hint_style),
                (options, hint_style))
QUARLIN_FORWARD(g_library, cairo_font_options_status, cairo_status_t,
                (cairo_font_options_t * options), (options))
QUARLIN_FORWARD(g_library, cairo_image_surface_create, cairo_surface_t*,
                (cairo_format_t format, int width, int height), (format, width, height))
QUARLIN_FORWARD(g_library, cairo_image_surface_get_data, unsigned char*,
                (cairo_surface_t * surface), (surface))
QUARLIN_FORWARD(g_library, cairo_image_surface_get_height, int, (cairo_surface_t * surface),
                (surface))
QUARLIN_FORWARD(g_library, cairo_image_surface_get_stride, int, (cairo_surface_t * surface),
                (surface))
QUARLIN_FORWARD(g_library, cairo_image_surface_get_width, int, (cairo_surface_t * surface),
                (surface))
QUARLIN_FORWARD(g_library, cairo_line_to, void, (cairo_t * cr, double x, double y), (cr, x, y))
QUARLIN_FORWARD(g_library, cairo_move_to, void, (cairo_t * cr, double x, double y), (cr, x, y))
QUARLIN_FORWARD(g_library, cairo_paint, void, (cairo_t * cr), (cr))
QUARLIN_FORWARD(g_library, cairo_paint_with_alpha, void, (cairo_t * cr, double alpha), (cr, alpha))
QUARLIN_FORWARD(g_library, cairo_pop_group_to_source, void, (cairo_t * cr), (cr))
QUARLIN_FORWARD(g_library, cairo_push_group, void, (cairo_t * cr), (cr))
QUARLIN_FORWARD(g_library, cairo_rectangle, void,
                (cairo_t * cr, double x, double y, double width, double height),
                (cr, x, y, width, height))
QUARLIN_FORWARD(g_library, cairo_set_antialias, void, (cairo_t * cr, cairo_antialias_t antialias),
                (cr, antialias))
QUARLIN_FORWARD(g_library, cairo_set_source_rgba, void,
                (cairo_t * cr, double red, double green, double blue, double alpha),
                (cr, red, green, blue, alpha))
QUARLIN_FORWARD(g_library, cairo_status, cairo_status_t, (cairo_t * cr), (cr))
QUARLIN_FORWARD(g_library, cairo_surface_destroy, void, (cairo_surface_t * surface), (surface))
QUARLIN_FORWARD(g_library, cairo_surface_flush, void, (cairo_surface_t * surface), (surface))
QUARLIN_FORWARD(g_library, cairo_surface_status, cairo_status_t, (cairo_surface_t * surface),
                (surface))
QUARLIN_FORWARD(g_library, cairo_translate, void, (cairo_t * cr, double tx, double ty),
                (cr, tx, ty))
