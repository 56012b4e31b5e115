/*
 * Converts text between UTF-8 and UTF-16 with the Win32 calls. Each conversion first asks for the
 * output length, then converts into a buffer of exactly that size. The error-text helper formats a
 * Win32 code, trims it and narrows it with the same conversion.
 */
#include "platform/windows/wide_text.h"

namespace lumeno::platform {

std::wstring widen(std::string_view utf8) {
  // A zero length would make the measuring call fail, so empty input returns early.
  if (utf8.empty()) return {};
  const int units = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(units), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), units);
  return wide;
}

std::optional<std::string> narrow(std::wstring_view utf16) {
  if (utf16.empty()) return std::string();
  // Without WC_ERR_INVALID_CHARS a lone surrogate would become U+FFFD.
  const int bytes = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, utf16.data(),
                                        static_cast<int>(utf16.size()), nullptr, 0, nullptr, nullptr);
  // Zero from the measuring call means invalid UTF-16 under WC_ERR_INVALID_CHARS.
  if (bytes == 0) return std::nullopt;
  std::string utf8(static_cast<std::size_t>(bytes), '\0');
  WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, utf16.data(), static_cast<int>(utf16.size()),
                      utf8.data(), bytes, nullptr, nullptr);
  return utf8;
}

std::string system_error_text(DWORD error) {
  wchar_t* buffer = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, error, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  // The length excludes the NUL; on failure, length 0 and a null buffer give empty text.
  std::wstring text(buffer != nullptr ? buffer : L"", length);
  LocalFree(buffer);
  // System messages end in a line break, which is trimmed here.
  while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' ')) {
    text.pop_back();
  }
  std::optional<std::string> utf8 = narrow(text);
  // With no usable text, code 5 becomes "error 5".
  if (!utf8 || utf8->empty()) return "error " + std::to_string(error);
  return *utf8;
}

}  // namespace lumeno::platform
