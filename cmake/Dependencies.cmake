# Finds the system libraries (Debian packages installed by scripts/install-deps).
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)

# FreeImage ships no pkg-config file.
find_path(FREEIMAGE_INCLUDE_DIR FreeImage.h REQUIRED)
find_library(FREEIMAGE_LIBRARY freeimage REQUIRED)
add_library(FreeImage::FreeImage UNKNOWN IMPORTED)
set_target_properties(FreeImage::FreeImage PROPERTIES
  IMPORTED_LOCATION "${FREEIMAGE_LIBRARY}"
  INTERFACE_INCLUDE_DIRECTORIES "${FREEIMAGE_INCLUDE_DIR}")

pkg_check_modules(TIFF REQUIRED IMPORTED_TARGET libtiff-4)
pkg_check_modules(LCMS2 REQUIRED IMPORTED_TARGET lcms2)
pkg_check_modules(EXIV2 REQUIRED IMPORTED_TARGET exiv2)
# libjpeg-turbo, the very library FreeImage's JPEG writer uses, for pages written row by row.
pkg_check_modules(JPEG REQUIRED IMPORTED_TARGET libjpeg)
pkg_check_modules(PANGOCAIRO REQUIRED IMPORTED_TARGET pangocairo cairo fontconfig)
# glib's Unicode functions: loaded on demand like the rest of Pango's stack.
pkg_check_modules(GLIB REQUIRED IMPORTED_TARGET glib-2.0)
pkg_check_modules(LIBARCHIVE REQUIRED IMPORTED_TARGET libarchive)
pkg_check_modules(LIBCURL REQUIRED IMPORTED_TARGET libcurl)
find_package(nlohmann_json 3 REQUIRED)

find_package(Qt6 6.4 REQUIRED COMPONENTS Core Gui Widgets Network)
# The test frameworks only for a build with its tests (BUILD_TESTING, on unless turned off).
if(NOT DEFINED BUILD_TESTING OR BUILD_TESTING)
  find_package(Qt6 6.4 REQUIRED COMPONENTS Test)
  find_package(GTest REQUIRED)
endif()

# FreeImage, glib and the drawing libraries (Cairo, Pango, fontconfig, GObject) are big to
# load, and a console run often needs none of them. The engine compiles against their headers only;
# each program then links them either directly (quarlin_drawing_libraries) or through the
# forwarding functions that load them on first use (quarlin_lazy_libraries, src/platform/lazy).
add_library(quarlin_drawing_headers INTERFACE)
target_include_directories(quarlin_drawing_headers SYSTEM INTERFACE
  ${FREEIMAGE_INCLUDE_DIR} $<TARGET_PROPERTY:PkgConfig::PANGOCAIRO,INTERFACE_INCLUDE_DIRECTORIES>)
target_compile_options(quarlin_drawing_headers INTERFACE
  $<TARGET_PROPERTY:PkgConfig::PANGOCAIRO,INTERFACE_COMPILE_OPTIONS>)
add_library(quarlin_drawing_libraries INTERFACE)
target_link_libraries(quarlin_drawing_libraries INTERFACE FreeImage::FreeImage
                                                          PkgConfig::PANGOCAIRO PkgConfig::GLIB)
