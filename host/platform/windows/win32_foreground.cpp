// Windows backend of the foreground.
//
// It never names the window in front: Windows lets a process take the
// foreground only in narrow cases (the foreground lock), so handing the focus
// back to another application after the main window has shown cannot be
// relied on. With no previous application recorded, the one-step insertion is
// refused, and the armed insertion (typed where the user presses the
// insertion shortcut) is the way into another application here.
#include <windows.h>

#include <chrono>
#include <sstream>
#include <thread>

#include "platform/foreground.h"

namespace lumeno::platform {
namespace {

constexpr auto kActivationTimeout = std::chrono::seconds(3);

HWND handle(ForeignWindow window) { return reinterpret_cast<HWND>(static_cast<std::uintptr_t>(window)); }

class Win32Foreground final : public Foreground {
 public:
  std::optional<ForeignWindow> active() override { return std::nullopt; }

  bool available() override { return false; }

  bool exists(ForeignWindow window) override { return IsWindow(handle(window)) != FALSE; }

  Status activate(ForeignWindow window) override {
    const HWND target = handle(window);
    if (IsIconic(target)) ShowWindow(target, SW_RESTORE);
    SetForegroundWindow(target);
    const auto deadline = std::chrono::steady_clock::now() + kActivationTimeout;
    while (GetForegroundWindow() != target) {
      if (std::chrono::steady_clock::now() > deadline) {
        std::ostringstream text;
        text << "window 0x" << std::hex << window << " did not get the keyboard focus";
        return Error{text.str()};
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return {};
  }
};

}  // namespace

std::unique_ptr<Foreground> make_foreground() { return std::make_unique<Win32Foreground>(); }

}  // namespace lumeno::platform
