// Windows backend of the global-shortcut service: system-wide hot keys
// (RegisterHotKey) of a message-only window, so WM_HOTKEY reaches the
// service through the message loop of the thread that made it, the main
// thread. Windows reports hot-key presses only; a release is seen by polling
// the key's state on a short timer while a combination is held.
#include <windows.h>

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/shortcut_service.h"
#include "platform/windows/message_window.h"
#include "platform/windows/virtual_keys.h"
#include "platform/windows/wide_text.h"

namespace lumeno::platform {
namespace {

constexpr wchar_t kWindowClass[] = L"LumenoShortcutService";
constexpr UINT_PTR kReleaseTimer = 1;
// Short enough that a release reads as immediate, long enough to cost nothing.
constexpr UINT kReleasePollMs = 15;

class HotkeyShortcutService final : public ShortcutService {
 public:
  // REQUIRES: `window` is a message-only window of kWindowClass.
  explicit HotkeyShortcutService(HWND window) : window_(window) {
    SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  }

  ~HotkeyShortcutService() override {
    for (const auto& [id, hotkey] : hotkeys_) UnregisterHotKey(window_, id);
    DestroyWindow(window_);
  }

  void set_handler(ShortcutHandler handler) override { handler_ = std::move(handler); }

  Status register_combination(const KeyCombination& combination) override {
    if (find(combination) != hotkeys_.end()) {
      return Error{combination.to_string() + " is already registered"};
    }
    const unsigned key = win32::virtual_key_for_code(combination.key);
    if (key == 0) return Error{"no key of the keyboard layout produces " + combination.key};
    // Hot-key ids of an application lie in 0x0000–0xBFFF, where the
    // combination's own id does not fit: each takes the lowest free number.
    int id = 1;
    while (hotkeys_.count(id) != 0) ++id;
    // MOD_NOREPEAT: holding the combination sends no further WM_HOTKEY.
    if (!RegisterHotKey(window_, id, hotkey_modifiers(combination.modifiers) | MOD_NOREPEAT, key)) {
      const DWORD error = GetLastError();
      if (error == ERROR_HOTKEY_ALREADY_REGISTERED) {
        return Error{combination.to_string() + " is already taken by another application"};
      }
      return prefixed("register " + combination.to_string(), system_error_text(error));
    }
    hotkeys_.emplace(id, Hotkey{combination, key});
    return {};
  }

  Status unregister_combination(const KeyCombination& combination) override {
    auto found = find(combination);
    if (found == hotkeys_.end()) return Error{combination.to_string() + " is not registered"};
    if (!UnregisterHotKey(window_, found->first)) {
      return prefixed("unregister " + combination.to_string(), system_error_text(GetLastError()));
    }
    held_.erase(found->first);
    hotkeys_.erase(found);
    return {};
  }

  bool is_registered(const KeyCombination& combination) const override {
    return find(combination) != hotkeys_.end();
  }
  bool available() const override { return true; }

  static LRESULT CALLBACK window_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    auto* self = reinterpret_cast<HotkeyShortcutService*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (self != nullptr && message == WM_HOTKEY) {
      self->on_press(static_cast<int>(wparam));
      return 0;
    }
    if (self != nullptr && message == WM_TIMER && wparam == kReleaseTimer) {
      self->poll_releases();
      return 0;
    }
    return DefWindowProcW(window, message, wparam, lparam);
  }

 private:
  struct Hotkey {
    KeyCombination combination;
    unsigned key;  // virtual-key code
  };

  std::map<int, Hotkey>::const_iterator find(const KeyCombination& combination) const {
    for (auto it = hotkeys_.begin(); it != hotkeys_.end(); ++it) {
      if (it->second.combination.id() == combination.id()) return it;
    }
    return hotkeys_.end();
  }

  void on_press(int id) {
    auto found = hotkeys_.find(id);
    if (found == hotkeys_.end() || !held_.insert(id).second) return;
    SetTimer(window_, kReleaseTimer, kReleasePollMs, nullptr);
    // A copy: the handler may unregister the combination.
    const KeyCombination pressed = found->second.combination;
    if (handler_) handler_(pressed, KeyState::Pressed);
  }

  // By key alone, as on X11: the modifiers may have been let go first.
  void poll_releases() {
    std::vector<KeyCombination> released;
    for (auto it = held_.begin(); it != held_.end();) {
      const Hotkey& hotkey = hotkeys_.at(*it);
      if (GetAsyncKeyState(static_cast<int>(hotkey.key)) & 0x8000) {
        ++it;
      } else {
        released.push_back(hotkey.combination);
        it = held_.erase(it);
      }
    }
    if (held_.empty()) KillTimer(window_, kReleaseTimer);
    for (const KeyCombination& combination : released) {
      if (handler_) handler_(combination, KeyState::Released);
    }
  }

  static UINT hotkey_modifiers(std::uint8_t modifiers) {
    UINT mask = 0;
    if (modifiers & modifier::kCtrl) mask |= MOD_CONTROL;
    if (modifiers & modifier::kShift) mask |= MOD_SHIFT;
    if (modifiers & modifier::kAlt) mask |= MOD_ALT;
    if (modifiers & modifier::kSuper) mask |= MOD_WIN;
    return mask;
  }

  HWND window_;
  ShortcutHandler handler_;
  std::map<int, Hotkey> hotkeys_;  // by hot-key id
  std::set<int> held_;             // ids of pressed combinations not yet released
};

}  // namespace

std::unique_ptr<ShortcutService> make_shortcut_service() {
  Result<HWND> window =
      win32::create_message_window(kWindowClass, &HotkeyShortcutService::window_procedure);
  if (!window.ok()) return make_unavailable_shortcut_service(window.error());
  return std::make_unique<HotkeyShortcutService>(window.value());
}

}  // namespace lumeno::platform
