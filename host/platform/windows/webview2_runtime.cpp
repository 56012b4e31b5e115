/*
 * Finds the installed WebView2 runtime's client library through its EdgeUpdate registry value and
 * loads its environment-creation export. find_webview2_client tries the per-user root before the
 * per-machine one and takes the first registered folder whose library file exists.
 * load_webview2_runtime loads that library and looks up the export; it frees the module only when
 * the export is missing, so a returned pointer stays valid.
 */
#include "platform/windows/webview2_runtime.h"

#include <windows.h>

#include "platform/windows/wide_text.h"

namespace lumeno::platform::win32 {
namespace {

constexpr wchar_t kClientStateKey[] =
    L"Software\\Microsoft\\EdgeUpdate\\ClientState\\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}";
constexpr wchar_t kClientLibrary[] = L"\\EBWebView\\x64\\EmbeddedBrowserWebView.dll";
constexpr char kCreateEnvironment[] = "CreateWebViewEnvironmentWithOptionsInternal";

// The text value `name` of `key` under `root`, or empty.
std::wstring registry_text(HKEY root, const wchar_t* key, const wchar_t* name) {
  // RRF_SUBKEY_WOW6432KEY: the per-machine runtime registers in the 32-bit view.
  const DWORD flags = RRF_RT_REG_SZ | RRF_SUBKEY_WOW6432KEY;
  // The first query asks only for the size in bytes, terminating NUL included.
  DWORD size = 0;
  if (RegGetValueW(root, key, name, flags, nullptr, nullptr, &size) != ERROR_SUCCESS) return {};
  // Bytes become UTF-16 units: a 20-byte value gives 10 units.
  std::wstring text(size / sizeof(wchar_t), L'\0');
  // If the value grew between the two calls, this call fails and the result is empty.
  if (RegGetValueW(root, key, name, flags, nullptr, text.data(), &size) != ERROR_SUCCESS) return {};
  // Trims at the first NUL, which drops the terminator the registry copied in.
  text.resize(wcsnlen(text.c_str(), text.size()));
  return text;
}

}  // namespace

Result<std::wstring> find_webview2_client() {
  // A per-user install wins over a per-machine one.
  for (HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
    const std::wstring folder = registry_text(root, kClientStateKey, L"EBWebView");
    if (folder.empty()) continue;
    const std::wstring library = folder + kClientLibrary;
    // A registered folder whose library is gone falls through to the next root.
    if (GetFileAttributesW(library.c_str()) != INVALID_FILE_ATTRIBUTES) return library;
  }
  return Error{"the WebView2 runtime is not installed"};
}

Result<webview2::CreateEnvironmentInternal> load_webview2_runtime() {
  Result<std::wstring> library = find_webview2_client();
  if (!library.ok()) return Error{library.error()};
  HMODULE module = LoadLibraryW(library.value().c_str());
  if (module == nullptr) {
    // A path that cannot be narrowed appears empty in the message.
    return Error{"load " + narrow(library.value()).value_or("") + ": " + system_error_text(GetLastError())};
  }
  FARPROC create = GetProcAddress(module, kCreateEnvironment);
  if (create == nullptr) {
    FreeLibrary(module);
    return Error{narrow(library.value()).value_or("") + " has no " + kCreateEnvironment};
  }
  // Goes through void* to turn the untyped FARPROC into the export's typed pointer.
  return reinterpret_cast<webview2::CreateEnvironmentInternal>(reinterpret_cast<void*>(create));
}

}  // namespace lumeno::platform::win32
