# Install layout and the Debian package.
include(GNUInstallDirs)

install(TARGETS quarlin RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The console program's metadata module (src/CMakeLists.txt), private to the package.
install(TARGETS quarlin_metadata_module LIBRARY DESTINATION ${QUARLIN_MODULE_DIR})
if(TARGET quarlin_desktop_program)
  install(TARGETS quarlin_desktop_program RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()
# Made by quarlin_docgen from the option table (src/CMakeLists.txt).
install(FILES ${CMAKE_BINARY_DIR}/dist/quarlin.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
if(TARGET quarlin_desktop_program)
  # quarlin-desktop is the window that quarlin starts; its page is quarlin's.
  file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/dist)
  file(CREATE_LINK quarlin.1.gz ${CMAKE_BINARY_DIR}/dist/quarlin-desktop.1.gz SYMBOLIC)
  install(FILES ${CMAKE_BINARY_DIR}/dist/quarlin-desktop.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()
install(FILES ${CMAKE_BINARY_DIR}/dist/quarlin.bash
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME quarlin)
install(FILES ${CMAKE_BINARY_DIR}/dist/_quarlin DESTINATION ${CMAKE_INSTALL_DATADIR}/zsh/vendor-completions)
install(FILES ${CMAKE_BINARY_DIR}/dist/quarlin.fish DESTINATION ${CMAKE_INSTALL_DATADIR}/fish/vendor_completions.d)
install(FILES dist/example.venmora.Quarlin.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES dist/example.venmora.Quarlin.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
foreach(size 16 24 32 48 64 128 256)
  install(FILES dist/icons/${size}x${size}/example.venmora.Quarlin.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()
install(FILES doc/manual.html DESTINATION ${CMAKE_INSTALL_DATADIR}/pexmoor RENAME pexmoor.html)

# The sample page the preview shows when there is no input.
install(FILES samples/sample.tif DESTINATION ${CMAKE_INSTALL_DATADIR}/pexmoor)

# The manual and the sample beside the built program, where the window finds them in a build
# tree.
configure_file(doc/manual.html ${CMAKE_BINARY_DIR}/src/pexmoor.html COPYONLY)
configure_file(samples/sample.tif ${CMAKE_BINARY_DIR}/src/sample.tif COPYONLY)

# Debian's layout of a package's own documents: the machine-readable copyright as it is, the
# changelog compressed the way Debian compresses (-9n: best, without name and time).
install(FILES dist/debian/copyright DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/quarlin)
add_custom_command(
  OUTPUT ${CMAKE_BINARY_DIR}/dist/changelog.gz
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/dist
  COMMAND gzip -9n -c ${CMAKE_SOURCE_DIR}/dist/debian/changelog > ${CMAKE_BINARY_DIR}/dist/changelog.gz
  DEPENDS ${CMAKE_SOURCE_DIR}/dist/debian/changelog)
add_custom_target(quarlin_changelog ALL DEPENDS ${CMAKE_BINARY_DIR}/dist/changelog.gz)
install(FILES ${CMAKE_BINARY_DIR}/dist/changelog.gz DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/quarlin)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quarlin)
set(CPACK_PACKAGE_VENDOR Venmora)
set(CPACK_PACKAGE_CONTACT "${QUARLIN_SUPPORT_MAIL}")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Venmora Support <${QUARLIN_SUPPORT_MAIL}>")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Convert the pages of TIFF scans into JPEG files")
# Debian shows the lines as they are: each below 80 characters.
set(CPACK_PACKAGE_DESCRIPTION
    "Quarlin turns every page of a TIFF file, or one chosen page, into a JPEG
file named by a file-name mask. On the way it can rotate, resize, flip,
colour-correct, grey, threshold or dither each page, draw solid frame
borders and stamp a text or picture watermark.

It has a desktop window for everyday use and a console command with an
option for every setting, for scripts and batch jobs. Console runs start
from built-in defaults and never touch the window's settings.")
# The package carries stripped binaries; the debug information stays in the build tree.
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# dpkg-shlibdeps derives Depends from the libraries the binaries link. It does not see the
# libraries the console program loads only when a page needs them (src/platform/lazy), so
# those are named here as well.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "fonts-liberation, xdg-utils, qt6-qpa-plugins, libfreeimage3, libcairo2, libpango-1.0-0, libpangocairo-1.0-0, libfontconfig1, libglib2.0-0")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
include(CPack)
