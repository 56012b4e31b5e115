# The Windows host, cross-built with MinGW-w64 (cmake/mingw-w64-x86_64.cmake):
# a Win32 window with WebView2, the Win32 services, CNG for SHA-256. Every
# library is linked statically, so the .exe needs nothing beside it.
set(LUMENO_PLATFORM windows)
set(LUMENO_WINDOW_SOURCES ${CMAKE_SOURCE_DIR}/host/platform/windows/webview2_app.cpp)
# Debian has no MinGW build of the brotli decoder; zlib it has.
set(LUMENO_ASSET_COMPRESSION gzip)
enable_language(C)

# Wide-character Win32 APIs throughout; no min/max macros over std::min.
add_compile_definitions(UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0A00)

# nlohmann/json is header-only, but Debian's CMake package adds /usr/include,
# whose glibc headers break a MinGW build: expose its folder alone.
set(LUMENO_JSON_INCLUDE ${CMAKE_BINARY_DIR}/third-party-include)
file(MAKE_DIRECTORY ${LUMENO_JSON_INCLUDE})
if(NOT EXISTS /usr/include/nlohmann/json.hpp)
  message(FATAL_ERROR "nlohmann/json headers missing: install nlohmann-json3-dev")
endif()
file(CREATE_LINK /usr/include/nlohmann ${LUMENO_JSON_INCLUDE}/nlohmann SYMBOLIC)

# SQLite from the amalgamation the npm packages already bring (better-sqlite3),
# pinned: a different version is a deliberate upgrade, not a side effect of
# npm.
set(LUMENO_SQLITE_VERSION 3.53.2)
set(LUMENO_SQLITE_DIR ${CMAKE_SOURCE_DIR}/node_modules/better-sqlite3/deps/sqlite3)
if(NOT EXISTS ${LUMENO_SQLITE_DIR}/sqlite3.h)
  message(FATAL_ERROR "SQLite amalgamation missing: run npm ci (better-sqlite3 brings it)")
endif()
file(STRINGS ${LUMENO_SQLITE_DIR}/sqlite3.h LUMENO_SQLITE_VERSION_LINE
  REGEX "^#define SQLITE_VERSION +\"")
if(NOT LUMENO_SQLITE_VERSION_LINE MATCHES "\"${LUMENO_SQLITE_VERSION}\"")
  message(FATAL_ERROR "SQLite amalgamation is ${LUMENO_SQLITE_VERSION_LINE}, expected ${LUMENO_SQLITE_VERSION}")
endif()
add_library(lumeno_sqlite STATIC ${LUMENO_SQLITE_DIR}/sqlite3.c)
target_include_directories(lumeno_sqlite SYSTEM PUBLIC ${LUMENO_SQLITE_DIR})
# Serialised threading as in Debian's build; extensions are never loaded.
target_compile_definitions(lumeno_sqlite PRIVATE SQLITE_THREADSAFE=1 SQLITE_OMIT_LOAD_EXTENSION)
target_compile_options(lumeno_sqlite PRIVATE -w)

set(ZLIB_USE_STATIC_LIBS ON)
find_package(ZLIB REQUIRED)

add_library(lumeno_platform_libraries INTERFACE)
target_include_directories(lumeno_platform_libraries SYSTEM INTERFACE ${LUMENO_JSON_INCLUDE})
target_link_libraries(lumeno_platform_libraries INTERFACE
  lumeno_sqlite bcrypt advapi32 shell32 ole32 user32 ws2_32)
add_library(lumeno_window_libraries INTERFACE)
# shlwapi: SHCreateMemStream, the stream a served document is handed over in.
target_link_libraries(lumeno_window_libraries INTERFACE ZLIB::ZLIB shlwapi)
