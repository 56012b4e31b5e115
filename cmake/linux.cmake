# The Linux host: GTK 3 + WebKitGTK, X11 for shortcuts, typing and focus,
# the Secret Service, OpenSSL for SHA-256, brotli for the embedded documents.
set(LUMENO_PLATFORM linux)
set(LUMENO_WINDOW_SOURCES ${CMAKE_SOURCE_DIR}/host/platform/linux/gtk_app.cpp)
set(LUMENO_ASSET_COMPRESSION brotli)

find_package(PkgConfig REQUIRED)
find_package(nlohmann_json 3 REQUIRED)
find_package(OpenSSL REQUIRED)
find_package(SQLite3 REQUIRED)
pkg_check_modules(BROTLI REQUIRED IMPORTED_TARGET libbrotlidec)
pkg_check_modules(WEBKIT REQUIRED IMPORTED_TARGET gtk+-3.0 webkit2gtk-4.1)
pkg_check_modules(SECRET REQUIRED IMPORTED_TARGET libsecret-1)
# From 1.8 on libX11 is thread-safe by default; insertion threads open
# connections of their own.
pkg_check_modules(X11 REQUIRED IMPORTED_TARGET x11>=1.8 xtst glib-2.0)

add_library(lumeno_platform_libraries INTERFACE)
target_link_libraries(lumeno_platform_libraries INTERFACE
  nlohmann_json::nlohmann_json SQLite::SQLite3 OpenSSL::Crypto PkgConfig::SECRET PkgConfig::X11)
add_library(lumeno_window_libraries INTERFACE)
target_link_libraries(lumeno_window_libraries INTERFACE PkgConfig::WEBKIT PkgConfig::BROTLI)
