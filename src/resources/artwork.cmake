# The program's own artwork from data/: the built-in pictures are compiled into
# quarlin_resources, the default theme is packed into gfx/handdrawn.zip beside the program.

set(quarlin_data_dir "${CMAKE_SOURCE_DIR}/data")

file(GLOB quarlin_builtin_pngs CONFIGURE_DEPENDS
     "${quarlin_data_dir}/buttons/*.png" "${quarlin_data_dir}/icons/*.png"
     "${quarlin_data_dir}/about.png")
set(quarlin_builtin_cpp "${CMAKE_CURRENT_BINARY_DIR}/generated/builtin_images_data.cpp")
add_custom_command(
  OUTPUT "${quarlin_builtin_cpp}"
  COMMAND "${CMAKE_COMMAND}" -DDATA_DIR=${quarlin_data_dir} -DOUTPUT=${quarlin_builtin_cpp}
          -P "${CMAKE_CURRENT_SOURCE_DIR}/resources/embed_images.cmake"
  DEPENDS ${quarlin_builtin_pngs} "${CMAKE_CURRENT_SOURCE_DIR}/resources/embed_images.cmake"
  COMMENT "Embedding the built-in pictures"
  VERBATIM)
target_sources(quarlin_resources PRIVATE "${quarlin_builtin_cpp}")

set(quarlin_theme_dir "${quarlin_data_dir}/themes/handdrawn")
file(GLOB quarlin_theme_files CONFIGURE_DEPENDS RELATIVE "${quarlin_theme_dir}"
     "${quarlin_theme_dir}/theme.cfg" "${quarlin_theme_dir}/buttons/*.png"
     "${quarlin_theme_dir}/icons/*.png")
if(quarlin_theme_files)
  set(quarlin_theme_zip "${CMAKE_CURRENT_BINARY_DIR}/gfx/handdrawn.zip")
  list(TRANSFORM quarlin_theme_files PREPEND "${quarlin_theme_dir}/" OUTPUT_VARIABLE theme_deps)
  add_custom_command(
    OUTPUT "${quarlin_theme_zip}"
    COMMAND "${CMAKE_COMMAND}" -E make_directory "${CMAKE_CURRENT_BINARY_DIR}/gfx"
    COMMAND "${CMAKE_COMMAND}" -E rm -f "${quarlin_theme_zip}"
    COMMAND "${CMAKE_COMMAND}" -E tar cf "${quarlin_theme_zip}" --format=zip --
            ${quarlin_theme_files}
    WORKING_DIRECTORY "${quarlin_theme_dir}"
    DEPENDS ${theme_deps}
    COMMENT "Packing the handdrawn theme"
    VERBATIM)
  add_custom_target(quarlin_theme_handdrawn ALL DEPENDS "${quarlin_theme_zip}")
  add_dependencies(quarlin quarlin_theme_handdrawn)
  install(FILES "${quarlin_theme_zip}" DESTINATION share/pexmoor/gfx)
endif()
