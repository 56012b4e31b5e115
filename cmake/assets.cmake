# The six embedded documents: built, compressed with LUMENO_ASSET_COMPRESSION
# (brotli, or gzip where no brotli decoder is at hand; -n keeps the output
# free of the source's name and time, so incremental builds stay incremental)
# and linked into the app.
set(LUMENO_ASSET_DIR ${CMAKE_BINARY_DIR}/assets)
configure_file(assets/index.html.in ${LUMENO_ASSET_DIR}/index.html @ONLY)

find_program(RSVG_CONVERT rsvg-convert REQUIRED)
if(LUMENO_ASSET_COMPRESSION STREQUAL "brotli")
  find_program(BROTLI brotli REQUIRED)
  set(LUMENO_ASSET_SUFFIX br)
  set(LUMENO_ASSET_DECOMPRESSOR ${CMAKE_SOURCE_DIR}/host/assets/brotli_decompress.cpp)
else()
  include(cmake/gzip.cmake)
  set(LUMENO_ASSET_SUFFIX gz)
  set(LUMENO_ASSET_DECOMPRESSOR ${CMAKE_SOURCE_DIR}/host/assets/gzip_decompress.cpp)
endif()
# The read-only data section's name differs between ELF and PE, and PE's
# assembler has no `.previous` (the generated file holds nothing else, so
# going back to .text is the same there).
if(WIN32)
  set(LUMENO_ASSET_SECTION ".section .rdata,\\\"dr\\\"")
  set(LUMENO_ASSET_SECTION_END ".text")
else()
  set(LUMENO_ASSET_SECTION ".section .rodata")
  set(LUMENO_ASSET_SECTION_END ".previous")
endif()

foreach(illustration home-quick-use onboarding-workflow)
  add_custom_command(
    OUTPUT ${LUMENO_ASSET_DIR}/${illustration}.png
    COMMAND ${RSVG_CONVERT} --width 1536 --height 1024
            --output ${LUMENO_ASSET_DIR}/${illustration}.png
            ${CMAKE_SOURCE_DIR}/assets/illustrations/${illustration}.svg
    DEPENDS ${CMAKE_SOURCE_DIR}/assets/illustrations/${illustration}.svg
    VERBATIM)
endforeach()

# name in the binary | source file
set(LUMENO_ASSETS
  "index|${LUMENO_ASSET_DIR}/index.html"
  "launcher_css|${LUMENO_CLIENT_DIR}/launcher.css"
  "launcher_js|${LUMENO_CLIENT_DIR}/launcher.js"
  "i18n_js|${LUMENO_CLIENT_DIR}/i18n.js"
  "home_quick_use|${LUMENO_ASSET_DIR}/home-quick-use.png"
  "onboarding_workflow|${LUMENO_ASSET_DIR}/onboarding-workflow.png")

set(LUMENO_ASSET_INCBINS "")
set(LUMENO_COMPRESSED_ASSETS "")
foreach(entry ${LUMENO_ASSETS})
  string(REPLACE "|" ";" parts "${entry}")
  list(GET parts 0 name)
  list(GET parts 1 source)
  set(compressed ${LUMENO_ASSET_DIR}/${name}.${LUMENO_ASSET_SUFFIX})
  if(LUMENO_ASSET_COMPRESSION STREQUAL "brotli")
    add_custom_command(OUTPUT ${compressed}
      COMMAND ${BROTLI} -q 11 -n -f -o ${compressed} ${source}
      DEPENDS ${source}
      VERBATIM)
  else()
    lumeno_add_gzip(${source} ${compressed})
  endif()
  list(APPEND LUMENO_COMPRESSED_ASSETS ${compressed})
  string(APPEND LUMENO_ASSET_INCBINS
    "    \".global lumeno_asset_${name}\\n\"\n"
    "    \"lumeno_asset_${name}:\\n\"\n"
    "    \".incbin \\\"${compressed}\\\"\\n\"\n"
    "    \".global lumeno_asset_${name}_end\\n\"\n"
    "    \"lumeno_asset_${name}_end:\\n\"\n")
endforeach()

configure_file(host/assets/embedded_data.cpp.in ${CMAKE_BINARY_DIR}/generated/embedded_data.cpp @ONLY)
set_source_files_properties(${CMAKE_BINARY_DIR}/generated/embedded_data.cpp
  PROPERTIES OBJECT_DEPENDS "${LUMENO_COMPRESSED_ASSETS}")
set(LUMENO_EMBEDDED_ASSET_SOURCES
  ${CMAKE_SOURCE_DIR}/host/assets/embedded_assets.cpp
  ${LUMENO_ASSET_DECOMPRESSOR}
  ${CMAKE_BINARY_DIR}/generated/embedded_data.cpp)
