# What `cmake --install` puts under the prefix: the program (its documents are
# embedded), its desktop entry, its icon at the usual sizes and its AppStream
# metadata, named by the application identifier.
include(GNUInstallDirs)
set(LUMENO_APP_ID com.lumeno.desktop)
set(LUMENO_RELEASE_DATE 2026-12-16 CACHE STRING "Release date of this version, for the AppStream metadata")
set(LUMENO_PACKAGING_DIR ${CMAKE_SOURCE_DIR}/packaging/linux)
set(LUMENO_ICON_SOURCE ${LUMENO_PACKAGING_DIR}/${LUMENO_APP_ID}.svg)

install(TARGETS lumeno RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${LUMENO_PACKAGING_DIR}/${LUMENO_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${LUMENO_ICON_SOURCE}
  DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)

set(LUMENO_ICON_PNGS "")
foreach(size 16 24 32 48 64 128 256 512)
  set(png ${CMAKE_BINARY_DIR}/icons/${size}/${LUMENO_APP_ID}.png)
  add_custom_command(OUTPUT ${png}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/icons/${size}
    COMMAND ${RSVG_CONVERT} --width ${size} --height ${size} --output ${png} ${LUMENO_ICON_SOURCE}
    DEPENDS ${LUMENO_ICON_SOURCE}
    VERBATIM)
  list(APPEND LUMENO_ICON_PNGS ${png})
  install(FILES ${png} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()
add_custom_target(lumeno_icons ALL DEPENDS ${LUMENO_ICON_PNGS})

configure_file(${LUMENO_PACKAGING_DIR}/${LUMENO_APP_ID}.metainfo.xml.in
  ${CMAKE_BINARY_DIR}/${LUMENO_APP_ID}.metainfo.xml @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/${LUMENO_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

# `./dev package`: a .deb of the above, its dependencies read off the binary
# (dpkg-shlibdeps), the binary stripped.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME lumeno)
set(CPACK_PACKAGE_VENDOR Lumeno)
set(CPACK_PACKAGE_CONTACT "Lumeno <${LUMENO_SUPPORT_EMAIL}>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "keep your reusable AI prompts at hand")
set(CPACK_PACKAGE_DESCRIPTION "Lumeno keeps a personal and team library of reusable AI prompts and content
skills, cached offline and synchronised with the user's account. A global
shortcut opens a search as you type; an item's variables are filled in and
the finished text is copied or typed into the application used before.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "gnome-keyring | kwalletmanager, xdg-utils")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# Debian asks every package for its copyright, a compressed changelog and a
# manual page for each program.
include(cmake/gzip.cmake)
set(LUMENO_CHANGELOG ${CMAKE_BINARY_DIR}/changelog.gz)
set(LUMENO_MANUAL ${CMAKE_BINARY_DIR}/lumeno.1.gz)
foreach(pair "changelog|${LUMENO_CHANGELOG}" "lumeno.1|${LUMENO_MANUAL}")
  string(REPLACE "|" ";" pair "${pair}")
  list(GET pair 0 source)
  list(GET pair 1 compressed)
  lumeno_add_gzip(${LUMENO_PACKAGING_DIR}/${source} ${compressed})
endforeach()
add_custom_target(lumeno_package_documents ALL DEPENDS ${LUMENO_CHANGELOG} ${LUMENO_MANUAL})
install(FILES ${LUMENO_PACKAGING_DIR}/copyright ${LUMENO_CHANGELOG} DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES ${LUMENO_MANUAL} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
include(CPack)
