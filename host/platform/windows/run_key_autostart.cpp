// Windows backend of start at login: a value under the user's Run key, which
// the shell reads at logon, holding the quoted path of the running program
// and --hidden.
#include <windows.h>

#include <string>

#include "platform/autostart.h"
#include "platform/windows/wide_text.h"

namespace lumeno::platform {
namespace {

constexpr wchar_t kRunKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
constexpr wchar_t kValue[] = L"Lumeno";
// The value as errors name it.
constexpr char kShownValue[] = "HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Run\\Lumeno";

Result<std::wstring> running_program() {
  // The path may be longer than MAX_PATH; a truncated one fills the buffer.
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) return prefixed("find the running program", system_error_text(GetLastError()));
    if (length < path.size()) {
      path.resize(length);
      return path;
    }
    path.resize(path.size() * 2);
  }
}

}  // namespace

Result<bool> starts_at_login() {
  const LSTATUS read =
      RegGetValueW(HKEY_CURRENT_USER, kRunKey, kValue, RRF_RT_ANY, nullptr, nullptr, nullptr);
  if (read == ERROR_FILE_NOT_FOUND) return false;
  if (read != ERROR_SUCCESS) {
    return prefixed(std::string("read Windows registry value ") + kShownValue, system_error_text(read));
  }
  return true;
}

Status set_start_at_login(bool enabled) {
  if (!enabled) {
    const LSTATUS removed = RegDeleteKeyValueW(HKEY_CURRENT_USER, kRunKey, kValue);
    if (removed != ERROR_SUCCESS && removed != ERROR_FILE_NOT_FOUND) {
      return prefixed(std::string("remove Windows registry value ") + kShownValue, system_error_text(removed));
    }
    return {};
  }
  Result<std::wstring> program = running_program();
  if (!program.ok()) return Error{program.error()};
  // Quoted: the path may hold spaces ("C:\Program Files\...").
  const std::wstring command = L"\"" + program.value() + L"\" --hidden";
  const LSTATUS written =
      RegSetKeyValueW(HKEY_CURRENT_USER, kRunKey, kValue, REG_SZ, command.c_str(),
                      static_cast<DWORD>((command.size() + 1) * sizeof(wchar_t)));
  if (written != ERROR_SUCCESS) {
    return prefixed(std::string("write Windows registry value ") + kShownValue, system_error_text(written));
  }
  return {};
}

}  // namespace lumeno::platform
