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
