// FreeImage: every pixel step, picture watermarks and whole-page saves.
// Loaded on first use; see lazy_library.h.

#include <FreeImage.h>

#include "platform/lazy/lazy_library.h"
#include "platform/library_hooks.h"

namespace {
// The name comes from the shared constant because hooks are matched to it by strcmp: Handle passes
// this string to RunLibraryHooks, which runs the entries registered under the same text. A hook
// registered for "libfreeimage.so.3" is found; the same library spelled "libfreeimage.so" would
// load, yet its hooks would be passed over without an error. Change the constant rather than put a
// literal here, so that registration and loading stay in step. The internal linkage of the unnamed
// namespace lets the sibling forwarding files use the name g_library for their own libraries
// without a clash at link time.
constinit quarlin::platform::LazyLibrary g_library{quarlin::platform::kFreeImageLibrary,
                                                   "libfreeimage3"};
}  // namespace

// Whichever forward is called first brings the library in: its static calls Symbol, Handle runs
// dlopen and then the registered hooks, and after that the address is looked up. A hook may itself
// call a forward, such as FreeImage_SetOutputMessage; the thread-local flag makes that nested
// Handle skip the hook step, which would otherwise wait on its own call_once for ever. Other
// threads wait until the hooks are done. To add a function, copy its types from FreeImage.h but
// leave out default values, since the header's declaration already supplies them to callers.
QUARLIN_FORWARD(g_library, FreeImage_AdjustColors, BOOL,
                (FIBITMAP * dib, double brightness, double contrast, double gamma, BOOL invert),
                (dib, brightness, contrast, gamma, invert))
QUARLIN_FORWARD(g_library, FreeImage_Allocate, FIBITMAP*,
                (int width, int height, int bpp, unsigned int red_mask, unsigned int green_mask,
                 unsigned int blue_mask),
                (width, height, bpp, red_mask, green_mask, blue_mask))
QUARLIN_FORWARD(g_library, FreeImage_AllocateT, FIBITMAP*,
                (FREE_IMAGE_TYPE type, int width, int height, int bpp, unsigned int red_mask,
                 unsigned int green_mask, unsigned int blue_mask),
                (type, width, height, bpp, red_mask, green_mask, blue_mask))
QUARLIN_FORWARD(g_library, FreeImage_CloneMetadata, BOOL, (FIBITMAP * dst, FIBITMAP* src),
                (dst, src))
QUARLIN_FORWARD(g_library, FreeImage_CloseMemory, void, (FIMEMORY * stream), (stream))
QUARLIN_FORWARD(g_library, FreeImage_ColorQuantizeEx, FIBITMAP*,
                (FIBITMAP * dib, FREE_IMAGE_QUANTIZE quantize, int PaletteSize, int ReserveSize,
                 RGBQUAD* ReservePalette),
                (dib, quantize, PaletteSize, ReserveSize, ReservePalette))
QUARLIN_FORWARD(g_library, FreeImage_Composite, FIBITMAP*,
                (FIBITMAP * fg, BOOL useFileBkg, RGBQUAD* appBkColor, FIBITMAP* bg),
                (fg, useFileBkg, appBkColor, bg))
QUARLIN_FORWARD(g_library, FreeImage_ConvertTo16Bits555, FIBITMAP*, (FIBITMAP * dib), (dib))
QUARLIN_FORWARD(g_library, FreeImage_ConvertTo16Bits565, FIBITMAP*, (FIBITMAP * dib), (dib))
QUARLIN_FORWARD(g_library, FreeImage_ConvertTo24Bits, FIBITMAP*, (FIBITMAP * dib), (dib))
QUARLIN_FORWARD(g_library, FreeImage_ConvertTo32Bits, FIBITMAP*, (FIBITMAP * dib), (dib))
QUARLIN_FORWARD(g_library, FreeImage_ConvertTo4Bits, FIBITMAP*, (FIBITMAP * dib), (dib))
QUARLIN_FORWARD(g_library, FreeImage_ConvertTo8Bits, FIBITMAP*, (FIBITMAP * dib), (dib))
QUARLIN_FORWARD(g_library, FreeImage_ConvertToGreyscale, FIBITMAP*, (FIBITMAP * dib), (dib))
QUARLIN_FORWARD(g_library, FreeImage_ConvertToRGB16, FIBITMAP*, (FIBITMAP * dib), (dib))
QUARLIN_FORWARD(g_library, FreeImage_ConvertToRGBF, FIBITMAP*, (FIBITMAP * dib), (dib))
QUARLIN_FORWARD(g_library, FreeImage_ConvertToStandardType, FIBITMAP*,
                (FIBITMAP * src, BOOL scale_linear), (src, scale_linear))
QUARLIN_FORWARD(g_library, FreeImage_Copy, FIBITMAP*,
                (FIBITMAP * dib, int left, int top, int right, int bottom),
                (dib, left, top, right, bottom))
QUARLIN_FORWARD(g_library, FreeImage_CreateICCProfile, FIICCPROFILE*,
                (FIBITMAP * dib, void* data, long size), (dib, data, size))
QUARLIN_FORWARD(g_library, FreeImage_CreateTag, FITAG*, (void), ())
QUARLIN_FORWARD(g_library, FreeImage_DeleteTag, void, (FITAG * tag), (tag))
QUARLIN_FORWARD(g_library, FreeImage_DestroyICCProfile, void, (FIBITMAP * dib), (dib))
QUARLIN_FORWARD(g_library, FreeImage_Dither, FIBITMAP*,
                (FIBITMAP * dib, FREE_IMAGE_DITHER algorithm), (dib, algorithm))
QUARLIN_FORWARD(g_library, FreeImage_FIFSupportsNoPixels, BOOL, (FREE_IMAGE_FORMAT fif), (fif))
QUARLIN_FORWARD(g_library, FreeImage_FlipHorizontal, BOOL, (FIBITMAP * dib), (dib))
QUARLIN_FORWARD(g_library, FreeImage_FlipVertical, BOOL, (FIBITMAP * dib), (dib))
QUARLIN_FORWARD(g_library, FreeImage_GetAdjustColorsLookupTable, int,
                (BYTE * LUT, double brightness, double contrast, double gamma, BOOL invert),
                (LUT, brightness, contrast, gamma, invert))
QUARLIN_FORWARD(g_library, FreeImage_GetBPP, unsigned int, (FIBITMAP * dib), (dib))
QUARLIN_FORWARD(g_library, FreeImage_GetColorType, FREE_IMAGE_COLOR_TYPE, (FIBITMAP * dib), (dib))
QUARLIN_FORWARD(g_library, FreeImage_GetColorsUsed, unsigned int, (FIBITMAP * dib), (dib))
QUARLIN_FORWARD(g_library, FreeImage_GetDotsPerMeterX, unsigned int, (FIBITMAP * dib), (dib))
QUARLIN_FORWARD(g_library, FreeImage_GetDotsPerMeterY, unsigned int, (FIBITMAP * dib), (dib))
QUARLIN_FORWARD(g_library, FreeImage_GetFileType, FREE_IMAGE_FORMAT,
                (const char* filename, int size), (filename, size))
QUARLIN_FORWARD(g_library, FreeImage_GetHeight, unsigned int, (FIBITMAP * dib), (dib))
QUARLIN_FORWARD(g_library, FreeImage_GetICCProfile, FIICCPROFILE*, (FIBITMAP * dib), (dib))
QUARLIN_FORWARD(g_library, FreeImage_GetImageType, FREE_IMAGE_TYPE, (FIBITMAP * dib), (dib))
QUARLIN_FORWARD(g_library, FreeImage_GetMetadata, BOOL,
                (FREE_IMAGE_MDMODEL model, FIBITMAP* dib, const char* key, FITAG** tag),
                (model, dib, key, tag))
QUARLIN_FORWARD(g_library, FreeImage_GetMetadataCount, unsigned int,
                (FREE_IMAGE_MDMODEL model, FIBITMAP* dib), (model, dib))
QUARLIN_FORWARD(g_library, FreeImage_GetPalette, RGBQUAD*, (FIBITMAP * dib), (dib))
QUARLIN_FORWARD(g_library, FreeImage_GetScanLine, BYTE*, (FIBITMAP * dib, int scanline),
                (dib, scanline))
QUARLIN_FORWARD(g_library, FreeImage_GetTagLength, DWORD, (FITAG * tag), (tag))
QUARLIN_FORWARD(g_library, FreeImage_GetTagValue, const void*, (FITAG * tag), (tag))
QUARLIN_FORWARD(g_library, FreeImage_GetThumbnail, FIBITMAP*, (FIBITMAP * dib), (dib))
QUARLIN_FORWARD(g_library, FreeImage_GetWidth, unsigned int, (FIBITMAP * dib), (dib))
QUARLIN_FORWARD(g_library, FreeImage_HasPixels, BOOL, (FIBITMAP * dib), (dib))
QUARLIN_FORWARD(g_library, FreeImage_Load, FIBITMAP*,
                (FREE_IMAGE_FORMAT fif, const char* filename, int flags), (fif, filename, flags))
QUARLIN_FORWARD(g_library, FreeImage_LoadFromMemory, FIBITMAP*,
                (FREE_IMAGE_FORMAT fif, FIMEMORY* stream, int flags), (fif, stream, flags))
QUARLIN_FORWARD(g_library, FreeImage_OpenMemory, FIMEMORY*, (BYTE * data, DWORD size_in_bytes),
                (data, size_in_bytes))
QUARLIN_FORWARD(g_library, FreeImage_Paste, BOOL,
                (FIBITMAP * dst, FIBITMAP* src, int left, int top, int alpha),
                (dst, src, left, top, alpha))
QUARLIN_FORWARD(g_library, FreeImage_Rescale, FIBITMAP*,
                (FIBITMAP * dib, int dst_width, int dst_height, FREE_IMAGE_FILTER filter),
                (dib, dst_width, dst_height, filter))
QUARLIN_FORWARD(g_library, FreeImage_Rotate, FIBITMAP*,
                (FIBITMAP * dib, double angle, const void* bkcolor), (dib, angle, bkcolor))
QUARLIN_FORWARD(g_library, FreeImage_RotateEx, FIBITMAP*,
                (FIBITMAP * dib, double angle, double x_shift, double y_shift, double x_origin,
                 double y_origin, BOOL use_mask),
                (dib, angle, x_shift, y_shift, x_origin, y_origin, use_mask))
QUARLIN_FORWARD(g_library, FreeImage_SaveToHandle, BOOL,
                (FREE_IMAGE_FORMAT fif, FIBITMAP* dib, FreeImageIO* io, fi_handle handle,
                 int flags),
                (fif, dib, io, handle, flags))
QUARLIN_FORWARD(g_library, FreeImage_SeekMemory, BOOL, (FIMEMORY * stream, long offset, int origin),
                (stream, offset, origin))
QUARLIN_FORWARD(g_library, FreeImage_SetDotsPerMeterX, void, (FIBITMAP * dib, unsigned int res),
                (dib, res))
QUARLIN_FORWARD(g_library, FreeImage_SetDotsPerMeterY, void, (FIBITMAP * dib, unsigned int res),
                (dib, res))
QUARLIN_FORWARD(g_library, FreeImage_SetMetadata, BOOL,
                (FREE_IMAGE_MDMODEL model, FIBITMAP* dib, const char* key, FITAG* tag),
                (model, dib, key, tag))
QUARLIN_FORWARD(g_library, FreeImage_SetOutputMessage, void, (FreeImage_OutputMessageFunction omf),
                (omf))
QUARLIN_FORWARD(g_library, FreeImage_SetTagCount, BOOL, (FITAG * tag, DWORD count), (tag, count))
QUARLIN_FORWARD(g_library, FreeImage_SetTagID, BOOL, (FITAG * tag, WORD id), (tag, id))
QUARLIN_FORWARD(g_library, FreeImage_SetTagKey, BOOL, (FITAG * tag, const char* key), (tag, key))
QUARLIN_FORWARD(g_library, FreeImage_SetTagLength, BOOL, (FITAG * tag, DWORD length), (tag, length))
QUARLIN_FORWARD(g_library, FreeImage_SetTagType, BOOL, (FITAG * tag, FREE_IMAGE_MDTYPE type),
                (tag, type))
QUARLIN_FORWARD(g_library, FreeImage_SetTagValue, BOOL, (FITAG * tag, const void* value),
                (tag, value))
QUARLIN_FORWARD(g_library, FreeImage_SetThumbnail, BOOL, (FIBITMAP * dib, FIBITMAP* thumbnail),
                (dib, thumbnail))
QUARLIN_FORWARD(g_library, FreeImage_SetTransparent, void, (FIBITMAP * dib, BOOL enabled),
                (dib, enabled))
QUARLIN_FORWARD(g_library, FreeImage_Threshold, FIBITMAP*, (FIBITMAP * dib, BYTE T), (dib, T))
QUARLIN_FORWARD(g_library, FreeImage_TmoDrago03, FIBITMAP*,
                (FIBITMAP * src, double gamma, double exposure), (src, gamma, exposure))
QUARLIN_FORWARD(g_library, FreeImage_Unload, void, (FIBITMAP * dib), (dib))
