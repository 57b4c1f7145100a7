#pragma once
// Owners for the Cairo, Pango and fontconfig handles the overlay layers use: each handle
// lives in one of these, so it is released exactly once whichever way a step returns.

#include <cairo.h>
#include <fontconfig/fontconfig.h>
#include <glib-object.h>
#include <pango/pangocairo.h>

#include <memory>

namespace quarlin::engine {

struct CairoSurfaceDeleter {
  void operator()(cairo_surface_t* surface) const noexcept { cairo_surface_destroy(surface); }
};
using CairoSurface = std::unique_ptr<cairo_surface_t, CairoSurfaceDeleter>;

struct CairoContextDeleter {
  void operator()(cairo_t* cr) const noexcept { cairo_destroy(cr); }
};
using CairoContext = std::unique_ptr<cairo_t, CairoContextDeleter>;

struct CairoFontOptionsDeleter {
  void operator()(cairo_font_options_t* options) const noexcept {
    cairo_font_options_destroy(options);
  }
};
using CairoFontOptions = std::unique_ptr<cairo_font_options_t, CairoFontOptionsDeleter>;

// Pango's font maps, contexts and layouts are GObjects.
struct GObjectUnref {
  void operator()(void* object) const noexcept { g_object_unref(object); }
};
using PangoFontMapOwner = std::unique_ptr<PangoFontMap, GObjectUnref>;
using PangoContextOwner = std::unique_ptr<PangoContext, GObjectUnref>;
using PangoLayoutOwner = std::unique_ptr<PangoLayout, GObjectUnref>;

struct PangoFontDescriptionDeleter {
  void operator()(PangoFontDescription* description) const noexcept {
    pango_font_description_free(description);
  }
};
using PangoFontDescriptionOwner =
    std::unique_ptr<PangoFontDescription, PangoFontDescriptionDeleter>;

struct PangoAttrListDeleter {
  void operator()(PangoAttrList* list) const noexcept { pango_attr_list_unref(list); }
};
using PangoAttrListOwner = std::unique_ptr<PangoAttrList, PangoAttrListDeleter>;

struct FcPatternDeleter {
  void operator()(FcPattern* pattern) const noexcept { FcPatternDestroy(pattern); }
};
using FcPatternOwner = std::unique_ptr<FcPattern, FcPatternDeleter>;

// An image surface of `width` x `height` premultiplied ARGB pixels, all transparent, with its
// drawing context; both empty when Cairo could not make them (size beyond its limits, no
// memory).
struct CairoCanvas {
  CairoSurface surface;
  CairoContext cr;
  explicit operator bool() const noexcept { return surface && cr; }
};

inline CairoCanvas MakeCanvas(int width, int height) {
  CairoCanvas canvas;
  if (width <= 0 || height <= 0) return canvas;
  CairoSurface surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height));
  if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) return canvas;
  CairoContext cr(cairo_create(surface.get()));
  if (cairo_status(cr.get()) != CAIRO_STATUS_SUCCESS) return canvas;
  canvas.surface = std::move(surface);
  canvas.cr = std::move(cr);
  return canvas;
}

}  // namespace quarlin::engine
