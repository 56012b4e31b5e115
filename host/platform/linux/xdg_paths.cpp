#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "app_config.h"
#include "platform/paths.h"

namespace lumeno::platform {

Result<std::string> data_directory() {
  // A relative XDG_DATA_HOME is invalid and must be ignored.
  const char* xdg = std::getenv("XDG_DATA_HOME");
  if (xdg != nullptr && xdg[0] == '/') return std::string(xdg) + "/" + config::kIdentifier;
  const char* home = std::getenv("HOME");
  if (home == nullptr || home[0] != '/') {
    return Error{"resolve data directory: neither XDG_DATA_HOME nor HOME is an absolute path"};
  }
  return std::string(home) + "/.local/share/" + config::kIdentifier;
}

namespace {

std::string os_error(int error) { return std::system_category().message(error); }

// Clears the group and other bits of the mode of `status`'s file at `path`.
// A file system that keeps no Unix modes (a FAT or network mount) or a
// read-only one refuses; the store works there as before, so that is no error.
Status take_others_access(const std::string& path, const struct stat& status) {
  if ((status.st_mode & 077) == 0 || ::chmod(path.c_str(), status.st_mode & 07700) == 0) return {};
  if (errno == EPERM || errno == EROFS || errno == ENOTSUP) return {};
  return Error{os_error(errno)};
}

}  // namespace

Status create_private_directory(const std::string& dir) {
  std::filesystem::path partial;
  for (const std::filesystem::path& part : std::filesystem::path(dir)) {
    partial /= part;
    if (::mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST) return Error{os_error(errno)};
  }
  struct stat status {};
  if (::stat(dir.c_str(), &status) != 0) return Error{os_error(errno)};
  if (!S_ISDIR(status.st_mode)) return Error{os_error(ENOTDIR)};
  return take_others_access(dir, status);
}

Status make_file_private(const std::string& path) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) {
    if (errno == ENOENT) return {};
    return Error{os_error(errno)};
  }
  return take_others_access(path, status);
}

}  // namespace lumeno::platform
