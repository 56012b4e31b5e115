// The hot-key shortcut service under Wine, on the test's own X display.
// Wine turns a key press into WM_HOTKEY only while one of its windows has
// the X focus, so each key test shows a window of its own and has xdotool,
// started on the Linux side through Wine's `start /unix`, focus that window
// and press the keys there; the presses then reach the service as they would
// on Windows, through the message loop the test pumps.
#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <string>
#include <vector>

#include "accelerator.h"
#include "platform/shortcut_service.h"
#include "platform/windows/virtual_keys.h"

namespace lumeno::platform {
namespace {

using Clock = std::chrono::steady_clock;

KeyCombination parsed(const char* text) {
  Result<KeyCombination> combination = parse_accelerator(text);
  EXPECT_TRUE(combination.ok()) << text;
  return combination.value();
}

struct Report {
  std::string combination;
  KeyState state;
  Clock::time_point at;
};

// A visible top-level window that xdotool can find by its title.
class FocusWindow {
 public:
  explicit FocusWindow(const wchar_t* title) {
    WNDCLASSW window_class{};
    window_class.lpfnWndProc = DefWindowProcW;
    window_class.hInstance = GetModuleHandleW(nullptr);
    window_class.lpszClassName = L"LumenoShortcutTestWindow";
    RegisterClassW(&window_class);  // the second test finds it registered
    window_ = CreateWindowExW(0, window_class.lpszClassName, title, WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                              100, 100, 320, 200, nullptr, nullptr, window_class.hInstance, nullptr);
  }
  ~FocusWindow() { DestroyWindow(window_); }
  bool ok() const { return window_ != nullptr; }

 private:
  HWND window_;
};

// Runs xdotool with `arguments` on the Linux side; the process handle of
// Wine's `start`, which waits for xdotool and ends with its exit code.
HANDLE start_xdotool(const std::wstring& arguments) {
  std::wstring command = L"start.exe /wait /unix /usr/bin/xdotool " + arguments;
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                      &startup, &process)) {
    ADD_FAILURE() << "start xdotool: Windows error " << GetLastError();
    return nullptr;
  }
  CloseHandle(process.hThread);
  return process.hProcess;
}

// Dispatches this thread's messages until `done` or the deadline; `done`'s last answer.
template <typename Condition>
bool pump_until(Condition done, std::chrono::seconds deadline = std::chrono::seconds(15)) {
  const Clock::time_point end = Clock::now() + deadline;
  while (!done()) {
    if (Clock::now() >= end) return false;
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
  }
  return true;
}

// xdotool's exit code once it has ended (pumping meanwhile), or -1.
int finish_xdotool(HANDLE process) {
  if (process == nullptr) return -1;
  DWORD code = STILL_ACTIVE;
  pump_until([&] { return GetExitCodeProcess(process, &code) && code != STILL_ACTIVE; });
  CloseHandle(process);
  return code == STILL_ACTIVE ? -1 : static_cast<int>(code);
}

class ShortcutKeysTest : public ::testing::Test {
 protected:
  void SetUp() override {
    service_ = make_shortcut_service();
    ASSERT_TRUE(service_->available());
    service_->set_handler([this](const KeyCombination& combination, KeyState state) {
      reports_.push_back({combination.to_string(), state, Clock::now()});
    });
    ASSERT_TRUE(service_->register_combination(parsed(kDefaultWindowShortcut)).ok());
  }

  // Presses keys with xdotool in a focused window of the test until two
  // reports have come; the xdotool actions follow the focusing.
  void press(const wchar_t* title, const std::wstring& actions) {
    FocusWindow window(title);
    ASSERT_TRUE(window.ok());
    HANDLE xdotool = start_xdotool(L"search --sync --name \"" + std::wstring(title) +
                                   L"\" windowfocus --sync " + actions);
    const bool reported = pump_until([&] { return reports_.size() >= 2; });
    const int exit_code = finish_xdotool(xdotool);
    ASSERT_EQ(exit_code, 0) << "xdotool failed";
    ASSERT_TRUE(reported) << reports_.size() << " reports within the deadline";
  }

  std::unique_ptr<ShortcutService> service_;
  std::vector<Report> reports_;
};

TEST_F(ShortcutKeysTest, APressAndThenItsReleaseArriveThroughTheMessageLoop) {
  press(L"lumeno shortcut tap", L"key ctrl+shift+space");
  ASSERT_EQ(reports_.size(), 2u);
  EXPECT_EQ(reports_[0].combination, "Ctrl+Shift+Space");
  EXPECT_EQ(reports_[0].state, KeyState::Pressed);
  EXPECT_EQ(reports_[1].combination, "Ctrl+Shift+Space");
  EXPECT_EQ(reports_[1].state, KeyState::Released);
}

// Held past the X server's key repeat delay (660 ms): still one press, and
// the release comes when the key goes up, not while it is held.
TEST_F(ShortcutKeysTest, HoldingReportsOnePressAndTheReleaseWhenLetGo) {
  press(L"lumeno shortcut hold",
        L"keydown ctrl+shift+space sleep 1.5 keyup space sleep 0.3 keyup ctrl+shift");
  // Wine handles key events in order: once it has seen the last one, a
  // press repeated while the key was held would have been reported.
  ASSERT_TRUE(pump_until([] { return (GetAsyncKeyState(VK_SHIFT) & 0x8000) == 0; }));
  ASSERT_EQ(reports_.size(), 2u);
  EXPECT_EQ(reports_[0].state, KeyState::Pressed);
  EXPECT_EQ(reports_[1].state, KeyState::Released);
  const auto held = std::chrono::duration_cast<std::chrono::milliseconds>(reports_[1].at - reports_[0].at);
  EXPECT_GE(held.count(), 1000) << "released while the key was held";
}

TEST(HotkeyShortcutService, ACombinationHeldElsewhereIsRefusedUntilUnregistered) {
  std::unique_ptr<ShortcutService> first = make_shortcut_service();
  std::unique_ptr<ShortcutService> second = make_shortcut_service();
  const KeyCombination combination = parsed("Ctrl+Alt+F7");

  ASSERT_TRUE(first->register_combination(combination).ok());
  EXPECT_TRUE(first->is_registered(combination));
  EXPECT_EQ(first->register_combination(parsed("control+alt+f7")).error(),
            "Ctrl+Alt+F7 is already registered");
  Status taken = second->register_combination(combination);
  EXPECT_EQ(taken.error(), "Ctrl+Alt+F7 is already taken by another application");
  EXPECT_FALSE(second->is_registered(combination));

  ASSERT_TRUE(first->unregister_combination(combination).ok());
  EXPECT_FALSE(first->is_registered(combination));
  EXPECT_EQ(first->unregister_combination(combination).error(), "Ctrl+Alt+F7 is not registered");
  EXPECT_TRUE(second->register_combination(combination).ok());
}

// A key added to the accelerator grammar needs a virtual key, or it could
// never be registered.
TEST(VirtualKeys, EveryShortcutKeyHasAVirtualKey) {
  for (std::string_view code : key_codes()) {
    EXPECT_NE(win32::virtual_key_for_code(code), 0u) << code;
  }
  const std::pair<const char*, unsigned> cases[] = {
      {"KeyV", 'V'},          {"Digit7", '7'},         {"F24", VK_F24},
      {"Numpad0", VK_NUMPAD0}, {"Space", VK_SPACE},     {"PageDown", VK_NEXT},
      {"Slash", VK_OEM_2},     {"Backquote", VK_OEM_3}, {"NumpadEnter", VK_RETURN},
      {"Hyper", 0},
  };
  for (const auto& [code, key] : cases) EXPECT_EQ(win32::virtual_key_for_code(code), key) << code;
}

}  // namespace
}  // namespace lumeno::platform
