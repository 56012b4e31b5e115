// The clipboard's text as another application sets and reads it.
#pragma once

#include <windows.h>

#include <cstring>
#include <string>

#include "platform/windows/wide_text.h"
#include "text_window.h"

namespace lumeno::testing {

// The clipboard opened by this thread, once no one else holds it open.
class OpenedClipboard {
 public:
  OpenedClipboard() { opened_ = wait_until([] { return OpenClipboard(nullptr) != FALSE; }); }
  ~OpenedClipboard() {
    if (opened_) CloseClipboard();
  }
  OpenedClipboard(const OpenedClipboard&) = delete;
  OpenedClipboard& operator=(const OpenedClipboard&) = delete;
  bool opened() const { return opened_; }

 private:
  bool opened_ = false;
};

// REQUIRES: the clipboard is open.
inline void put_format(UINT format, const void* data, std::size_t size) {
  HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, size);
  std::memcpy(GlobalLock(memory), data, size);
  GlobalUnlock(memory);
  SetClipboardData(format, memory);
}

// Whether the clipboard now holds `text` (UTF-8) and nothing else.
inline bool set_clipboard_text(const std::string& text) {
  OpenedClipboard clipboard;
  if (!clipboard.opened()) return false;
  EmptyClipboard();
  const std::wstring units = platform::widen(text);
  put_format(CF_UNICODETEXT, units.c_str(), (units.size() + 1) * sizeof(wchar_t));
  return true;
}

// The clipboard's text (UTF-8); "(none)" without one.
inline std::string clipboard_text() {
  OpenedClipboard clipboard;
  HANDLE data = clipboard.opened() ? GetClipboardData(CF_UNICODETEXT) : nullptr;
  if (data == nullptr) return "(none)";
  std::string text = platform::narrow(static_cast<const wchar_t*>(GlobalLock(data))).value_or("\xEF\xBF\xBD");
  GlobalUnlock(data);
  return text;
}

}  // namespace lumeno::testing
