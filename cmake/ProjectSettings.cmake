# Compiler settings every Quarlin target links: language level, warnings, sanitizers.

option(QUARLIN_WERROR "Treat compiler warnings as errors (CI and development builds)" OFF)
set(QUARLIN_SANITIZE "" CACHE STRING "Sanitizers to build with, e.g. address,undefined")
option(QUARLIN_FUZZ "Build the libFuzzer targets (needs clang)" OFF)

add_library(quarlin_flags INTERFACE)
target_compile_features(quarlin_flags INTERFACE cxx_std_20)
target_compile_options(quarlin_flags INTERFACE
  -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Wold-style-cast -Wcast-align
  -Wunused -Woverloaded-virtual -Wnull-dereference -Wimplicit-fallthrough -Wformat=2
  $<$<BOOL:${QUARLIN_WERROR}>:-Werror>)

if(QUARLIN_SANITIZE)
  target_compile_options(quarlin_flags INTERFACE
    -fsanitize=${QUARLIN_SANITIZE} -fno-omit-frame-pointer -fno-sanitize-recover=all)
  target_link_options(quarlin_flags INTERFACE -fsanitize=${QUARLIN_SANITIZE})
endif()

# Collects the sources of one subsystem folder; a file added to the folder joins the build.
function(quarlin_sources out dir)
  file(GLOB_RECURSE found CONFIGURE_DEPENDS "${dir}/*.cpp")
  set(${out} ${found} PARENT_SCOPE)
endfunction()
