# The two client scripts the start document loads, bundled by esbuild, and
# the one style sheet joined from the views' sheets.
set(LUMENO_CLIENT_DIR ${CMAKE_BINARY_DIR}/client)
file(GLOB_RECURSE LUMENO_CLIENT_SOURCES CONFIGURE_DEPENDS
  ${CMAKE_SOURCE_DIR}/client/*.ts ${CMAKE_SOURCE_DIR}/client/*.mjs ${CMAKE_SOURCE_DIR}/client/*.css
  ${CMAKE_SOURCE_DIR}/assets/i18n/*.ts)
add_custom_command(
  OUTPUT ${LUMENO_CLIENT_DIR}/launcher.js ${LUMENO_CLIENT_DIR}/i18n.js ${LUMENO_CLIENT_DIR}/launcher.css
  COMMAND node ${CMAKE_SOURCE_DIR}/client/build.mjs
          --outdir ${LUMENO_CLIENT_DIR}
          --api-base-url ${LUMENO_API_BASE_URL}
          --support-email ${LUMENO_SUPPORT_EMAIL}
          --version ${PROJECT_VERSION}
  DEPENDS ${LUMENO_CLIENT_SOURCES}
  WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
  COMMENT "Bundling the client scripts"
  VERBATIM)
