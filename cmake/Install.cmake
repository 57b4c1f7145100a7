# Install layout and the Debian package.
include(GNUInstallDirs)

install(TARGETS quarlin RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
if(TARGET quarlin_desktop_program)
  install(TARGETS quarlin_desktop_program RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()
# Made by quarlin_docgen from the option table (src/CMakeLists.txt).
install(FILES ${CMAKE_BINARY_DIR}/dist/quarlin.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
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

# The manual beside the built program, where F1 finds it in a build tree.
configure_file(doc/manual.html ${CMAKE_BINARY_DIR}/src/pexmoor.html COPYONLY)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quarlin)
set(CPACK_PACKAGE_VENDOR Venmora)
set(CPACK_PACKAGE_CONTACT "${QUARLIN_SUPPORT_MAIL}")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Convert the pages of TIFF scans into JPEG files")
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# dpkg-shlibdeps derives Depends from the libraries the binary links.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-liberation, xdg-utils, qt6-qpa-plugins")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
include(CPack)
