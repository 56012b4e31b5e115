// Linux backend of start at login: an XDG autostart desktop entry.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "app_config.h"
#include "platform/autostart.h"
#include "platform/linux/xdg_autostart.h"

namespace lumeno::platform {
namespace {

Result<std::string> autostart_file() {
  const char* config = std::getenv("XDG_CONFIG_HOME");
  if (config != nullptr && config[0] == '/') {
    return std::string(config) + "/autostart/" + config::kIdentifier + ".desktop";
  }
  const char* home = std::getenv("HOME");
  if (home == nullptr || home[0] != '/') {
    return Error{"resolve autostart directory: neither XDG_CONFIG_HOME nor HOME is an absolute path"};
  }
  return std::string(home) + "/.config/autostart/" + config::kIdentifier + ".desktop";
}

Result<std::string> running_program() {
  std::error_code error;
  std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return Error{"find the running program: " + error.message()};
  return program.string();
}

}  // namespace

Result<std::string> desktop_entry_argument(const std::string& argument) {
  if (argument.find_first_of("\n\r") != std::string::npos || argument.find('\0') != std::string::npos) {
    return Error{"a line break cannot be written in a desktop entry: " + argument};
  }
  // First the command line's quoting: an argument with a reserved character
  // goes in double quotes, in which these four take a backslash.
  std::string quoted = argument;
  if (argument.empty() || argument.find_first_of(" \t\"'\\><~|&;$*?#()`") != std::string::npos) {
    quoted = "\"";
    for (char c : argument) {
      if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
      quoted += c;
    }
    quoted += '"';
  }
  // Then the entry's own escapes, read before the quoting: a backslash is
  // doubled, and so is %, which would otherwise start a field code.
  std::string value;
  for (char c : quoted) {
    if (c == '\\' || c == '%') value += c;
    value += c;
  }
  return value;
}

Result<bool> starts_at_login() {
  Result<std::string> file = autostart_file();
  if (!file.ok()) return Error{file.error()};
  std::error_code error;
  const bool exists = std::filesystem::exists(file.value(), error);
  if (error) return Error{"read " + file.value() + ": " + error.message()};
  return exists;
}

Status set_start_at_login(bool enabled) {
  Result<std::string> file = autostart_file();
  if (!file.ok()) return Error{file.error()};
  const std::filesystem::path path = file.value();
  std::error_code error;
  if (!enabled) {
    std::filesystem::remove(path, error);
    if (error) return Error{"remove " + path.string() + ": " + error.message()};
    return {};
  }
  Result<std::string> program = running_program();
  if (!program.ok()) return Error{program.error()};
  Result<std::string> command = desktop_entry_argument(program.value());
  if (!command.ok()) return Error{command.error()};
  std::filesystem::create_directories(path.parent_path(), error);
  if (error) return Error{"create " + path.parent_path().string() + ": " + error.message()};

  // Written whole to a neighbour and renamed, so the session never reads half an entry.
  const std::filesystem::path written = path.string() + ".new";
  {
    std::ofstream out(written, std::ios::binary | std::ios::trunc);
    out << "[Desktop Entry]\n"
        << "Type=Application\n"
        << "Name=" << config::kProductName << "\n"
        << "Exec=" << command.value() << " --hidden\n"
        << "Icon=" << config::kIdentifier << "\n"
        << "Terminal=false\n"
        << "X-GNOME-Autostart-enabled=true\n";
    out.close();
    if (!out) {
      std::filesystem::remove(written, error);
      return Error{"write " + written.string() + ": " + std::system_category().message(EIO)};
    }
  }
  std::filesystem::rename(written, path, error);
  if (error) {
    std::error_code ignored;
    std::filesystem::remove(written, ignored);
    return Error{"write " + path.string() + ": " + error.message()};
  }
  return {};
}

}  // namespace lumeno::platform
