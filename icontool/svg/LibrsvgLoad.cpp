// The functions of librsvg, cairo and GIO that SVG drawing calls, each passing its call on
// to the library's own, which is opened with every one of them resolved at the first call.
// The drawing code calls them by their usual names and cannot tell the difference; the
// program no longer names the libraries in its dynamic section.
#include "icontool/svg/LibrsvgLoad.h"

#include <cairo.h>
#include <dlfcn.h>
#include <gio/gio.h>
#include <librsvg/rsvg.h>

#include "base/Errors.h"

namespace tarvello {

namespace {

// Every function used, found at once: a library too old to have one of them fails the
// first call, never a later one that frees what an earlier one made.
struct Functions {
  decltype(&cairo_create) cairoCreate = nullptr;
  decltype(&cairo_destroy) cairoDestroy = nullptr;
  decltype(&cairo_image_surface_create) imageSurfaceCreate = nullptr;
  decltype(&cairo_image_surface_get_data) imageSurfaceGetData = nullptr;
  decltype(&cairo_image_surface_get_stride) imageSurfaceGetStride = nullptr;
  decltype(&cairo_scale) cairoScale = nullptr;
  decltype(&cairo_surface_destroy) surfaceDestroy = nullptr;
  decltype(&cairo_surface_flush) surfaceFlush = nullptr;
  decltype(&cairo_surface_status) surfaceStatus = nullptr;
  decltype(&cairo_translate) cairoTranslate = nullptr;
  decltype(&g_error_free) errorFree = nullptr;
  decltype(&g_memory_input_stream_new_from_data) memoryInputStreamNewFromData = nullptr;
  decltype(&g_object_unref) objectUnref = nullptr;
  decltype(&rsvg_handle_get_intrinsic_dimensions) getIntrinsicDimensions = nullptr;
  decltype(&rsvg_handle_get_intrinsic_size_in_pixels) getIntrinsicSizeInPixels = nullptr;
  decltype(&rsvg_handle_new_from_stream_sync) newFromStreamSync = nullptr;
  decltype(&rsvg_handle_render_document) renderDocument = nullptr;
  decltype(&rsvg_handle_set_dpi) setDpi = nullptr;
  bool complete = false;
};

template <typename F>
bool find(void* library, const char* name, F& into) {
  into = reinterpret_cast<F>(::dlsym(library, name));
  return into != nullptr;
}

Functions open() {
  Functions f;
  // Never closed: drawings may be made until the program ends. The dependencies are found
  // through the handle, so nothing is added to the program's own names.
  void* library = ::dlopen(kLibrsvgFile, RTLD_LAZY | RTLD_LOCAL);
  if (!library) return f;
  f.complete =
      find(library, "cairo_create", f.cairoCreate) &&
      find(library, "cairo_destroy", f.cairoDestroy) &&
      find(library, "cairo_image_surface_create", f.imageSurfaceCreate) &&
      find(library, "cairo_image_surface_get_data", f.imageSurfaceGetData) &&
      find(library, "cairo_image_surface_get_stride", f.imageSurfaceGetStride) &&
      find(library, "cairo_scale", f.cairoScale) &&
      find(library, "cairo_surface_destroy", f.surfaceDestroy) &&
      find(library, "cairo_surface_flush", f.surfaceFlush) &&
      find(library, "cairo_surface_status", f.surfaceStatus) &&
      find(library, "cairo_translate", f.cairoTranslate) &&
      find(library, "g_error_free", f.errorFree) &&
      find(library, "g_memory_input_stream_new_from_data", f.memoryInputStreamNewFromData) &&
      find(library, "g_object_unref", f.objectUnref) &&
      find(library, "rsvg_handle_get_intrinsic_dimensions", f.getIntrinsicDimensions) &&
      find(library, "rsvg_handle_get_intrinsic_size_in_pixels", f.getIntrinsicSizeInPixels) &&
      find(library, "rsvg_handle_new_from_stream_sync", f.newFromStreamSync) &&
      find(library, "rsvg_handle_render_document", f.renderDocument) &&
      find(library, "rsvg_handle_set_dpi", f.setDpi);
  return f;
}

const Functions& functions() {
  static const Functions found = open();
  if (!found.complete) throw EInvalidGraphic(kLibrsvgMissing);
  return found;
}

}  // namespace

}  // namespace tarvello

// The names the drawing code calls. Each first call of the program opens the library, and
// fails there as EInvalidGraphic when it cannot.
using tarvello::functions;

extern "C" {

cairo_t* cairo_create(cairo_surface_t* target) { return functions().cairoCreate(target); }
void cairo_destroy(cairo_t* cr) { functions().cairoDestroy(cr); }
cairo_surface_t* cairo_image_surface_create(cairo_format_t format, int width, int height) {
  return functions().imageSurfaceCreate(format, width, height);
}
unsigned char* cairo_image_surface_get_data(cairo_surface_t* surface) {
  return functions().imageSurfaceGetData(surface);
}
int cairo_image_surface_get_stride(cairo_surface_t* surface) {
  return functions().imageSurfaceGetStride(surface);
}
void cairo_scale(cairo_t* cr, double sx, double sy) { functions().cairoScale(cr, sx, sy); }
void cairo_surface_destroy(cairo_surface_t* surface) { functions().surfaceDestroy(surface); }
void cairo_surface_flush(cairo_surface_t* surface) { functions().surfaceFlush(surface); }
cairo_status_t cairo_surface_status(cairo_surface_t* surface) {
  return functions().surfaceStatus(surface);
}
void cairo_translate(cairo_t* cr, double tx, double ty) { functions().cairoTranslate(cr, tx, ty); }
void g_error_free(GError* error) { functions().errorFree(error); }
GInputStream* g_memory_input_stream_new_from_data(const void* data, gssize len,
                                                  GDestroyNotify destroy) {
  return functions().memoryInputStreamNewFromData(data, len, destroy);
}
void g_object_unref(gpointer object) { functions().objectUnref(object); }
void rsvg_handle_get_intrinsic_dimensions(RsvgHandle* handle, gboolean* out_has_width,
                                          RsvgLength* out_width, gboolean* out_has_height,
                                          RsvgLength* out_height, gboolean* out_has_viewbox,
                                          RsvgRectangle* out_viewbox) {
  functions().getIntrinsicDimensions(handle, out_has_width, out_width, out_has_height, out_height,
                                     out_has_viewbox, out_viewbox);
}
gboolean rsvg_handle_get_intrinsic_size_in_pixels(RsvgHandle* handle, gdouble* out_width,
                                                  gdouble* out_height) {
  return functions().getIntrinsicSizeInPixels(handle, out_width, out_height);
}
RsvgHandle* rsvg_handle_new_from_stream_sync(GInputStream* input_stream, GFile* base_file,
                                             RsvgHandleFlags flags, GCancellable* cancellable,
                                             GError** error) {
  return functions().newFromStreamSync(input_stream, base_file, flags, cancellable, error);
}
gboolean rsvg_handle_render_document(RsvgHandle* handle, cairo_t* cr, const RsvgRectangle* viewport,
                                     GError** error) {
  return functions().renderDocument(handle, cr, viewport, error);
}
void rsvg_handle_set_dpi(RsvgHandle* handle, double dpi) { functions().setDpi(handle, dpi); }

}  // extern "C"
