// Windows backend of simulated typing: SendInput, whose key events go to the
// thread of the foreground window and there to its focused control.
//
// A line feed is the Enter key and a tab the Tab key; every other character
// goes as Unicode keyboard input (KEYEVENTF_UNICODE), each UTF-16 code unit
// a key-down and a key-up, so neither the layout nor Caps Lock changes it. A
// surrogate pair goes in one call: nothing can come between its halves.
//
// Before each key the session checks that the foreground window is still the
// one it was when the session opened and that the owner has not cancelled
// it. Windows has no way to hold the focus still from the check to the key
// (the X11 backend grabs the server for that; BlockInput needs administrator
// rights), so a switch at that very moment can take one key with it.
//
// Pacing: keys go at a steady rate, and every so many keys the session waits
// until the target has read every key sent so far. Windows tells no one that
// directly, and a message sent to the target would be handled ahead of its
// queued keys; but a thread gets WM_PAINT only once it has no input left in
// its queue. So the session marks one pixel of the focused control as needing
// a repaint and waits until the control's update region is empty again: by
// then its thread has read the keys that came before.
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/keyboard.h"
#include "platform/windows/terminal_windows.h"
#include "platform/windows/wide_text.h"

namespace lumeno::platform {
namespace {

using Clock = std::chrono::steady_clock;

// One key per interval on average. Sleeps on Windows last a timer tick
// (often 15.6 ms), so keys that fall behind the rate by less than a tick go
// at once after a sleep; more is never made up in a burst.
constexpr auto kKeyInterval = std::chrono::microseconds(500);
constexpr auto kLongestBurst = std::chrono::milliseconds(16);
constexpr auto kReleaseTimeout = std::chrono::seconds(10);
constexpr auto kHeldKeyPoll = std::chrono::milliseconds(10);
constexpr auto kCatchUpTimeout = std::chrono::seconds(2);
// Keys between two round trips to the target while typing.
constexpr std::size_t kKeysPerRoundTrip = 16;
constexpr WORD kKeyV = 'V';

bool any_key_down() {
  // From VK_BACK on: the codes below it are mouse buttons. VK_PACKET is the
  // code of Unicode input, this session's own.
  for (int key = VK_BACK; key <= 0xFE; ++key) {
    if (key != VK_PACKET && (GetAsyncKeyState(key) & 0x8000) != 0) return true;
  }
  return false;
}

Status wait_until_keys_released() {
  const auto deadline = Clock::now() + kReleaseTimeout;
  while (any_key_down()) {
    if (Clock::now() > deadline) return Error{"keys are still held down"};
    std::this_thread::sleep_for(kHeldKeyPoll);
  }
  return {};
}

bool has_input_desktop() {
  // A service, or any process while the workstation is locked, cannot reach
  // the desktop that receives the user's input.
  HDESK desktop = OpenInputDesktop(0, FALSE, DESKTOP_READOBJECTS);
  if (desktop == nullptr) return false;
  CloseDesktop(desktop);
  return true;
}

INPUT key_event(WORD virtual_key, bool up) {
  INPUT input{};
  input.type = INPUT_KEYBOARD;
  input.ki.wVk = virtual_key;
  // Some applications (terminals among them) read the scan code.
  input.ki.wScan = static_cast<WORD>(MapVirtualKeyW(virtual_key, MAPVK_VK_TO_VSC));
  input.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
  return input;
}

INPUT unicode_event(wchar_t unit, bool up) {
  INPUT input{};
  input.type = INPUT_KEYBOARD;
  input.ki.wScan = static_cast<WORD>(unit);
  input.ki.dwFlags = KEYEVENTF_UNICODE | (up ? KEYEVENTF_KEYUP : 0);
  return input;
}

// One character's events: a press and release of its key, or of each of its
// code units.
std::vector<INPUT> character_events(std::wstring_view units) {
  std::vector<INPUT> events;
  if (units == L"\n" || units == L"\t") {
    const WORD key = units == L"\n" ? VK_RETURN : VK_TAB;
    events = {key_event(key, false), key_event(key, true)};
  } else {
    for (wchar_t unit : units) {
      events.push_back(unicode_event(unit, false));
      events.push_back(unicode_event(unit, true));
    }
  }
  return events;
}

bool is_high_surrogate(wchar_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool is_low_surrogate(wchar_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

std::mutex& typing_turn() {
  static std::mutex turn;
  return turn;
}

class SendInputSession final : public TypingSession {
 public:
  explicit SendInputSession(std::unique_lock<std::mutex> turn)
      : turn_(std::move(turn)), target_(GetForegroundWindow()) {}

  Result<TypingProgress> type(const std::string& text) override {
    const std::wstring units = widen(text);
    TypingProgress progress;
    for (std::size_t i = 0; i < units.size();) {
      const std::size_t length =
          is_high_surrogate(units[i]) && i + 1 < units.size() && is_low_surrogate(units[i + 1]) ? 2 : 1;
      Result<Interruption> sent =
          send_if_focused(character_events(std::wstring_view(units).substr(i, length)));
      if (!sent.ok()) return Error{sent.error()};
      progress.interruption = sent.value();
      if (progress.interruption != Interruption::Uninterrupted) return progress;
      i += length;
      ++progress.characters;
      if (progress.characters % kKeysPerRoundTrip == 0) wait_for_target();
    }
    wait_for_target();
    return progress;
  }

  Result<Interruption> paste() override {
    std::vector<WORD> held = {VK_CONTROL};
    if (is_terminal(target_)) held.push_back(VK_SHIFT);
    std::vector<INPUT> events;
    for (WORD key : held) events.push_back(key_event(key, false));
    events.push_back(key_event(kKeyV, false));
    events.push_back(key_event(kKeyV, true));
    for (auto key = held.rbegin(); key != held.rend(); ++key) events.push_back(key_event(*key, true));
    return send_if_focused(std::move(events));
  }

  void cancel() override { cancelled_ = true; }

 private:
  Interruption interruption() const {
    if (cancelled_) return Interruption::Cancelled;
    if (GetForegroundWindow() != target_) return Interruption::FocusMoved;
    return Interruption::Uninterrupted;
  }

  // Sends `events` unless the focus has moved or the session is cancelled.
  //
  // While the user holds a key down it waits: a held modifier would turn
  // Enter, Tab or the paste keys into other shortcuts of the target.
  Result<Interruption> send_if_focused(std::vector<INPUT> events) {
    bool waited = false;
    for (;;) {
      const Interruption stopped = interruption();
      if (stopped != Interruption::Uninterrupted) return stopped;
      if (!any_key_down()) break;
      waited = true;
      std::this_thread::sleep_for(kHeldKeyPoll);
    }
    const UINT count = static_cast<UINT>(events.size());
    const UINT sent = SendInput(count, events.data(), sizeof(INPUT));
    if (sent != count) {
      const DWORD error = GetLastError();
      release_keys(events, sent);
      return Error{"Windows refused a key event (error " + std::to_string(error) + ")"};
    }
    const auto now = Clock::now();
    next_key_ = waited ? now : std::max(next_key_ + kKeyInterval, now - kLongestBurst);
    if (next_key_ > now) std::this_thread::sleep_until(next_key_);
    return Interruption::Uninterrupted;
  }

  // After Windows took only the first `sent` of `events`: releases the keys
  // those pressed, so that none stays held.
  static void release_keys(const std::vector<INPUT>& events, UINT sent) {
    std::vector<INPUT> releases;
    for (UINT i = 0; i < sent; ++i) {
      if ((events[i].ki.dwFlags & KEYEVENTF_KEYUP) != 0) continue;
      INPUT up = events[i];
      up.ki.dwFlags |= KEYEVENTF_KEYUP;
      releases.push_back(up);
    }
    std::reverse(releases.begin(), releases.end());
    if (!releases.empty()) SendInput(static_cast<UINT>(releases.size()), releases.data(), sizeof(INPUT));
  }

  // Returns once the target's thread has read every key sent so far. A
  // target that does not repaint in time (hidden, or busy for long) is not
  // waited for again in this session.
  void wait_for_target() {
    if (!target_repaints_) return;
    GUITHREADINFO info{};
    info.cbSize = sizeof info;
    HWND focus = GetGUIThreadInfo(GetWindowThreadProcessId(target_, nullptr), &info) && info.hwndFocus != nullptr
                     ? info.hwndFocus
                     : target_;
    const RECT pixel{0, 0, 1, 1};
    if (!InvalidateRect(focus, &pixel, FALSE)) return;
    const auto deadline = Clock::now() + kCatchUpTimeout;
    while (GetUpdateRect(focus, nullptr, FALSE)) {
      if (Clock::now() > deadline) {
        target_repaints_ = false;
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }

  std::unique_lock<std::mutex> turn_;
  const HWND target_;  // the foreground window typing goes to
  std::atomic<bool> cancelled_{false};
  bool target_repaints_ = true;
  Clock::time_point next_key_;
};

class SendInputKeyboard final : public Keyboard {
 public:
  bool available() override { return has_input_desktop(); }

  Result<std::unique_ptr<TypingSession>> open() override {
    std::unique_lock<std::mutex> turn(typing_turn());
    if (!has_input_desktop()) return Error{"this process cannot reach the input desktop"};
    Status released = wait_until_keys_released();
    if (!released.ok()) return Error{released.error()};
    return std::unique_ptr<TypingSession>(new SendInputSession(std::move(turn)));
  }
};

}  // namespace

std::unique_ptr<Keyboard> make_keyboard() { return std::make_unique<SendInputKeyboard>(); }

}  // namespace lumeno::platform
