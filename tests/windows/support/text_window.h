// A real top-level window holding a multi-line EDIT control, served by a
// thread of its own as another application's window would be, for typing
// and pasting into. Its EDIT control takes Enter as a line break and Tab as
// a tab, and has the keyboard focus whenever the window is active.
#pragma once

#include <windows.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/windows/wide_text.h"

namespace lumeno::testing {

// Waits until `done` holds, at most `timeout`; whether it held.
inline bool wait_until(const std::function<bool()>& done,
                       std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

class TextWindow {
 public:
  // `window_class` names the top-level window's class, as a terminal's
  // would be named.
  explicit TextWindow(std::wstring window_class = L"LumenoTestTextWindow")
      : class_name_(std::move(window_class)) {
    std::unique_lock<std::mutex> lock(mutex_);
    thread_ = std::thread([this] { run(); });
    created_.wait(lock, [this] { return ready_; });
  }

  ~TextWindow() {
    PostMessageW(window_, WM_CLOSE, 0, 0);
    thread_.join();
    UnregisterClassW(class_name_.c_str(), GetModuleHandleW(nullptr));
  }

  TextWindow(const TextWindow&) = delete;
  TextWindow& operator=(const TextWindow&) = delete;

  HWND window() const { return window_; }

  // Makes the window the foreground window, its EDIT control focused.
  bool activate() {
    SetForegroundWindow(window_);
    return wait_until([this] { return GetForegroundWindow() == window_ && focused(); });
  }

  // What the EDIT control holds (UTF-8), line breaks as line feeds.
  std::string text() const {
    const auto length = SendMessageW(edit_, WM_GETTEXTLENGTH, 0, 0);
    std::wstring units(static_cast<std::size_t>(length) + 1, L'\0');
    const auto copied = SendMessageW(edit_, WM_GETTEXT, units.size(), reinterpret_cast<LPARAM>(units.data()));
    units.resize(static_cast<std::size_t>(copied));
    std::wstring lines;
    for (std::size_t i = 0; i < units.size(); ++i) {
      if (units[i] == L'\r' && i + 1 < units.size() && units[i + 1] == L'\n') continue;
      lines += units[i];
    }
    return platform::narrow(lines).value_or("\xEF\xBF\xBD");
  }

  bool wait_for_text(const std::string& expected) {
    return wait_until([&] { return text() == expected; });
  }

  // The presses of V the EDIT control got, as "ctrl+V", "ctrl+shift+V" or "V".
  std::vector<std::string> v_presses() {
    std::lock_guard<std::mutex> lock(mutex_);
    return v_presses_;
  }

 private:
  bool focused() const {
    GUITHREADINFO info{};
    info.cbSize = sizeof info;
    return GetGUIThreadInfo(GetWindowThreadProcessId(window_, nullptr), &info) && info.hwndFocus == edit_;
  }

  void run() {
    WNDCLASSW window_class{};
    window_class.lpfnWndProc = &TextWindow::window_procedure;
    window_class.hInstance = GetModuleHandleW(nullptr);
    window_class.lpszClassName = class_name_.c_str();
    RegisterClassW(&window_class);
    window_ = CreateWindowExW(0, class_name_.c_str(), L"Lumeno test target", WS_OVERLAPPEDWINDOW,
                              40, 40, 480, 320, nullptr, nullptr, window_class.hInstance, this);
    edit_ = CreateWindowExW(0, L"EDIT", L"",
                            WS_CHILD | WS_VISIBLE | WS_VSCROLL | ES_MULTILINE | ES_WANTRETURN | ES_AUTOVSCROLL,
                            0, 0, 460, 280, window_, nullptr, window_class.hInstance, nullptr);
    SetWindowLongPtrW(edit_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    edit_procedure_ = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(edit_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&TextWindow::edit_hook)));
    // Shown once the EDIT control exists, so that activation focuses it.
    ShowWindow(window_, SW_SHOW);
    {
      std::lock_guard<std::mutex> lock(mutex_);
      ready_ = true;
    }
    created_.notify_all();
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
  }

  static LRESULT CALLBACK window_procedure(HWND window, UINT message, WPARAM w, LPARAM l) {
    if (message == WM_NCCREATE) {
      auto* create = reinterpret_cast<CREATESTRUCTW*>(l);
      SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* self = reinterpret_cast<TextWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    switch (message) {
      case WM_ACTIVATE:
      case WM_SETFOCUS:
        // Under Wine the focus may stay on the frame after activation.
        if (self != nullptr && self->edit_ != nullptr && (message != WM_ACTIVATE || LOWORD(w) != WA_INACTIVE)) {
          SetFocus(self->edit_);
        }
        return 0;
      case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
      default:
        return DefWindowProcW(window, message, w, l);
    }
  }

  static LRESULT CALLBACK edit_hook(HWND edit, UINT message, WPARAM w, LPARAM l) {
    auto* self = reinterpret_cast<TextWindow*>(GetWindowLongPtrW(edit, GWLP_USERDATA));
    if (message == WM_KEYDOWN && w == 'V') {
      std::string press;
      if (GetKeyState(VK_CONTROL) & 0x8000) press += "ctrl+";
      if (GetKeyState(VK_SHIFT) & 0x8000) press += "shift+";
      std::lock_guard<std::mutex> lock(self->mutex_);
      self->v_presses_.push_back(press + "V");
    }
    return CallWindowProcW(self->edit_procedure_, edit, message, w, l);
  }

  std::wstring class_name_;
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable created_;
  bool ready_ = false;
  HWND window_ = nullptr;
  HWND edit_ = nullptr;
  WNDPROC edit_procedure_ = nullptr;
  std::vector<std::string> v_presses_;  // guarded by mutex_
};

}  // namespace lumeno::testing
