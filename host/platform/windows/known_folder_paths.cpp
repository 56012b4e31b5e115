// The data directory under the user's Local AppData. That folder's access
// list admits the user alone, and what is created below it inherits the
// list, so nothing is narrowed here.
#include <windows.h>
#include <shlobj.h>

#include <filesystem>

#include "app_config.h"
#include "platform/paths.h"
#include "platform/windows/wide_text.h"

namespace lumeno::platform {

Result<std::string> data_directory() {
  PWSTR folder = nullptr;
  const HRESULT result = SHGetKnownFolderPath(FOLDERID_LocalAppData, KF_FLAG_DEFAULT, nullptr, &folder);
  std::optional<std::string> utf8 = SUCCEEDED(result) ? narrow(folder) : std::nullopt;
  CoTaskMemFree(folder);
  if (!SUCCEEDED(result)) {
    return prefixed("resolve data directory", system_error_text(static_cast<DWORD>(result)));
  }
  if (!utf8) return Error{"resolve data directory: the Local AppData path is not valid UTF-16"};
  return *utf8 + "\\" + config::kIdentifier;
}

Status create_private_directory(const std::string& dir) {
  std::filesystem::path partial;
  for (const std::filesystem::path& part : std::filesystem::path(widen(dir))) {
    partial /= part;
    // The root and drive parts exist; every other missing part is created.
    if (!partial.has_relative_path()) continue;
    if (!CreateDirectoryW(partial.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) {
      return Error{system_error_text(GetLastError())};
    }
  }
  const DWORD attributes = GetFileAttributesW(widen(dir).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return Error{system_error_text(GetLastError())};
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) return Error{system_error_text(ERROR_DIRECTORY)};
  return {};
}

Status make_file_private(const std::string&) { return {}; }

std::string program_command() {
  // Room for the longest path Windows allows.
  std::wstring path(32768, L'\0');
  const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
  path.resize(length);
  const std::string utf8 = narrow(path).value_or("lumeno.exe");
  return utf8.find(' ') == std::string::npos ? utf8 : "\"" + utf8 + "\"";
}

}  // namespace lumeno::platform
