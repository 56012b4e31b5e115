#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <sstream>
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

// `text` as one word of a POSIX shell's command line.
std::string shell_word(const std::string& text) {
  if (!text.empty() && text.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
                                              "0123456789/._+-") == std::string::npos) {
    return text;
  }
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// Whether a search of PATH for `name` finds the file `self`.
bool found_on_path(const std::string& name, const std::filesystem::path& self) {
  const char* path = std::getenv("PATH");
  std::istringstream directories(path != nullptr ? path : "");
  std::string directory;
  while (std::getline(directories, directory, ':')) {
    if (directory.empty() || directory[0] != '/') continue;  // the current folder is no install
    const std::filesystem::path candidate = std::filesystem::path(directory) / name;
    if (::access(candidate.c_str(), X_OK) != 0) continue;
    // The first executable of that name is the one the shell runs.
    std::error_code error;
    return std::filesystem::equivalent(candidate, self, error);
  }
  return false;
}

}  // namespace

std::string program_command() {
  std::error_code error;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return "lumeno";  // no /proc: the installed name is the best guess
  const std::string name = self.filename().string();
  return found_on_path(name, self) ? name : shell_word(self.string());
}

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
