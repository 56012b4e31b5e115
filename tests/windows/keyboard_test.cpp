// The SendInput keyboard typing into real EDIT controls, read back with
// WM_GETTEXT: what a session reports must be what the control holds.
#include <gtest/gtest.h>

#include <future>
#include <string>
#include <thread>

#include "platform/keyboard.h"
#include "support/text_window.h"

namespace lumeno::platform {
namespace {

using testing::TextWindow;
using testing::wait_until;

// Code points of `text` (UTF-8), up to `count`.
std::string first_characters(const std::string& text, std::size_t count) {
  std::size_t end = 0;
  for (std::size_t seen = 0; end < text.size(); ++end) {
    if ((static_cast<unsigned char>(text[end]) & 0xC0) != 0x80 && seen++ == count) break;
  }
  return text.substr(0, end);
}

std::unique_ptr<TypingSession> open_session(Keyboard& keyboard) {
  Result<std::unique_ptr<TypingSession>> opened = keyboard.open();
  if (!opened.ok()) ADD_FAILURE() << opened.error();
  return opened.ok() ? std::move(opened).value() : nullptr;
}

void press(WORD key, bool up) {
  INPUT input{};
  input.type = INPUT_KEYBOARD;
  input.ki.wVk = key;
  input.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
  SendInput(1, &input, sizeof input);
}

TEST(SendInputKeyboard, TypesEveryCharacterExactlyWithTabAndLineFeedAsKeys) {
  std::unique_ptr<Keyboard> keyboard = make_keyboard();
  ASSERT_TRUE(keyboard->available());
  TextWindow target;
  ASSERT_TRUE(target.activate());
  const std::string text = "hello 你好 😀\tx\ny";

  std::unique_ptr<TypingSession> session = open_session(*keyboard);
  ASSERT_NE(session, nullptr);
  Result<TypingProgress> typed = session->type(text);

  ASSERT_TRUE(typed.ok()) << typed.error();
  EXPECT_EQ(typed.value().interruption, Interruption::Uninterrupted);
  EXPECT_EQ(typed.value().characters, 14u);  // the emoji is one, though two UTF-16 units
  EXPECT_TRUE(target.wait_for_text(text)) << target.text();
}

TEST(SendInputKeyboard, CancelStopsBeforeTheNextKeyAndReportsWhatArrived) {
  std::unique_ptr<Keyboard> keyboard = make_keyboard();
  TextWindow target;
  ASSERT_TRUE(target.activate());
  const std::string text(3000, 'a');
  std::unique_ptr<TypingSession> session = open_session(*keyboard);
  ASSERT_NE(session, nullptr);

  std::thread canceller([&] {
    wait_until([&] { return target.text().size() >= 20; });
    session->cancel();
  });
  Result<TypingProgress> typed = session->type(text);
  canceller.join();

  ASSERT_TRUE(typed.ok()) << typed.error();
  EXPECT_EQ(typed.value().interruption, Interruption::Cancelled);
  EXPECT_GE(typed.value().characters, 20u);
  EXPECT_LT(typed.value().characters, text.size());
  EXPECT_TRUE(target.wait_for_text(first_characters(text, typed.value().characters)))
      << target.text().size() << " arrived, " << typed.value().characters << " reported";
}

TEST(SendInputKeyboard, StopsWhenTheForegroundWindowChangesAndTypesNothingAfter) {
  std::unique_ptr<Keyboard> keyboard = make_keyboard();
  TextWindow target, other;
  ASSERT_TRUE(target.activate());
  std::string text;
  for (int i = 0; i < 300; ++i) text += "字符";
  std::unique_ptr<TypingSession> session = open_session(*keyboard);
  ASSERT_NE(session, nullptr);

  std::thread switcher([&] {
    wait_until([&] { return target.text().size() >= 30; });
    other.activate();
  });
  Result<TypingProgress> typed = session->type(text);
  switcher.join();

  ASSERT_TRUE(typed.ok()) << typed.error();
  EXPECT_EQ(typed.value().interruption, Interruption::FocusMoved);
  EXPECT_LT(typed.value().characters, 600u);
  // Nothing is typed twice or out of order, nothing after the switch was
  // seen. Keys still queued for the old window's thread at the switch (at
  // most the 16 keys between two catch-ups and the one sent at the switch,
  // 3 bytes each here) are dropped by Wine.
  const std::string expected = first_characters(text, typed.value().characters);
  std::string arrived;
  ASSERT_TRUE(wait_until([&] {
    arrived = target.text() + other.text();
    return arrived.size() + 17 * 3 >= expected.size();
  })) << arrived.size() << " bytes arrived, " << expected.size() << " reported";
  EXPECT_EQ(expected.substr(0, target.text().size()), target.text());
  EXPECT_LE(arrived.size(), expected.size());
  // What the other window got follows on, in order, after the keys Wine may
  // have dropped at the switch.
  const std::size_t other_at = expected.find(other.text(), target.text().size());
  ASSERT_NE(other_at, std::string::npos) << other.text();
  EXPECT_LE(other_at - target.text().size(), 17u * 3);
}

TEST(SendInputKeyboard, PastesWithTheKeysOfTheFocusedWindowsKind) {
  struct Case {
    const wchar_t* window_class;
    const char* keys;
  };
  const Case cases[] = {
      {L"LumenoTestTextWindow", "ctrl+V"},
      {L"ConsoleWindowClass", "ctrl+shift+V"},
      {L"CASCADIA_HOSTING_WINDOW_CLASS", "ctrl+shift+V"},
  };
  std::unique_ptr<Keyboard> keyboard = make_keyboard();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    TextWindow target(c.window_class);
    ASSERT_TRUE(target.activate());
    std::unique_ptr<TypingSession> session = open_session(*keyboard);
    ASSERT_NE(session, nullptr);

    Result<Interruption> pasted = session->paste();

    ASSERT_TRUE(pasted.ok()) << pasted.error();
    EXPECT_EQ(pasted.value(), Interruption::Uninterrupted);
    EXPECT_TRUE(wait_until([&] { return !target.v_presses().empty(); }));
    EXPECT_EQ(target.v_presses(), std::vector<std::string>{c.keys});
  }
}

TEST(SendInputKeyboard, PastesNothingOnceTheFocusHasMoved) {
  std::unique_ptr<Keyboard> keyboard = make_keyboard();
  TextWindow target, other;
  ASSERT_TRUE(target.activate());
  std::unique_ptr<TypingSession> session = open_session(*keyboard);
  ASSERT_NE(session, nullptr);
  ASSERT_TRUE(other.activate());

  Result<Interruption> pasted = session->paste();

  ASSERT_TRUE(pasted.ok()) << pasted.error();
  EXPECT_EQ(pasted.value(), Interruption::FocusMoved);
  // A typed marker arrives after any stray paste keys would have.
  session.reset();
  std::unique_ptr<TypingSession> marker = open_session(*keyboard);
  ASSERT_TRUE(marker->type("m").ok());
  EXPECT_TRUE(other.wait_for_text("m"));
  EXPECT_TRUE(target.v_presses().empty());
  EXPECT_TRUE(other.v_presses().empty());
}

TEST(SendInputKeyboard, WaitsForHeldKeysToBeReleasedBeforeTyping) {
  std::unique_ptr<Keyboard> keyboard = make_keyboard();
  TextWindow target;
  ASSERT_TRUE(target.activate());
  press(VK_CONTROL, false);
  ASSERT_TRUE(wait_until([] { return (GetAsyncKeyState(VK_CONTROL) & 0x8000) != 0; }));

  std::future<void> typing = std::async(std::launch::async, [&] {
    std::unique_ptr<TypingSession> session = open_session(*keyboard);
    if (session != nullptr) (void)session->type("\n");
  });
  // Enter with Ctrl held would be another key; nothing goes while it is held.
  EXPECT_EQ(typing.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout);
  EXPECT_EQ(target.text(), "");
  press(VK_CONTROL, true);

  EXPECT_EQ(typing.wait_for(std::chrono::seconds(5)), std::future_status::ready);
  EXPECT_TRUE(target.wait_for_text("\n"));
}

}  // namespace
}  // namespace lumeno::platform
