// The insertion commands of the Windows host over its real foreground,
// keyboard and clipboard (the window and the shortcut service are stand-ins):
// the one-step insertion is refused, the armed one reaches the focused
// window, typed or pasted.
#include "insertion.h"

#include <gtest/gtest.h>

#include <future>

#include "../host/fake_platform.h"
#include "support/clipboard_text.h"
#include "support/text_window.h"
#include "window_shortcut.h"

namespace lumeno {
namespace {

using namespace std::chrono_literals;
using testing::FakeLog;
using testing::TextWindow;

constexpr const char* kOneStepUnsupported = "当前系统暂不支持一键插入，请使用复制。";
constexpr const char* kInserted = "已插入到当前输入框；内容尚未发送。";

std::string inserted_event() {
  return "emit desktop-insert-result " + Json{{"ok", true}, {"message", kInserted}}.dump();
}

class WindowsInsertion : public ::testing::Test {
 protected:
  WindowsInsertion() { insertion_.register_commands(table_); }

  Result<Json> call(const std::string& name, const std::string& text) {
    auto answer = std::make_shared<std::promise<Result<Json>>>();
    table_.dispatch(name, {{"text", text}}, [answer](Result<Json> result) { answer->set_value(std::move(result)); });
    auto future = answer->get_future();
    if (future.wait_for(5s) != std::future_status::ready) return Error{"no answer"};
    return future.get();
  }

  // Arms `text`, presses the shortcut and waits for the outcome's event.
  std::string arm_and_press(const std::string& text) {
    Result<Json> armed = call("desktop_arm_insert", text);
    if (!armed.ok()) return armed.error();
    insertion_.on_shortcut_pressed();
    std::string event;
    testing::wait_until(
        [&] {
          for (const std::string& entry : log_.entries()) {
            if (entry.rfind("emit desktop-insert-result", 0) == 0) event = entry;
          }
          return !event.empty();
        },
        10s);
    return event;
  }

  FakeLog log_;
  testing::FakeDesktop desktop_{log_};
  testing::FakeShortcutService shortcuts_{log_};
  std::unique_ptr<platform::Foreground> foreground_ = platform::make_foreground();
  std::unique_ptr<platform::Keyboard> keyboard_ = platform::make_keyboard();
  std::unique_ptr<platform::Clipboard> clipboard_ = platform::make_clipboard();
  testing::FakeCredentialStore credentials_;
  testing::FakeBrowserOpener browser_{log_};
  InsertionState state_;
  PreviousApplicationState previous_;
  WorkerPool pool_{1};
  CommandTable table_{pool_, [](std::function<void()> task) { task(); }};
  Insertion insertion_{state_,
                       previous_,
                       {desktop_, shortcuts_, *foreground_, *keyboard_, credentials_, browser_, *clipboard_},
                       parse_accelerator(kInsertionShortcut).value()};
};

TEST_F(WindowsInsertion, OneStepInsertionIsRefusedAndTouchesNothing) {
  TextWindow target;
  ASSERT_TRUE(target.activate());
  desktop_.window.visible = false;
  // The window shortcut shows the main window from the target application.
  ASSERT_TRUE(toggle_main_window(desktop_, *foreground_, previous_).ok());
  EXPECT_EQ(previous_.window, std::nullopt);
  ASSERT_TRUE(target.activate());
  const std::size_t before = log_.entries().size();

  Result<Json> answer = call("desktop_insert_into_previous_app", "hello");

  ASSERT_FALSE(answer.ok());
  EXPECT_EQ(answer.error(), kOneStepUnsupported);
  EXPECT_EQ(log_.entries().size(), before);  // the main window neither hidden nor shown
  EXPECT_EQ(target.text(), "");
}

// The settings view learns the same from the permission record: one-step
// insertion is not supported here.
TEST_F(WindowsInsertion, ThePermissionRecordSaysOneStepInsertionIsUnsupported) {
  auto answer = std::make_shared<std::promise<Result<Json>>>();
  table_.dispatch("desktop_get_insert_permission_status", Json::object(),
                  [answer](Result<Json> result) { answer->set_value(std::move(result)); });
  Result<Json> record = answer->get_future().get();
  ASSERT_TRUE(record.ok()) << record.error();
  EXPECT_EQ(record.value(), (Json{{"supported", false},
                                  {"ready", false},
                                  {"accessibility", {{"ready", false}, {"message", "当前系统不使用 macOS 插入权限预检。"}}}}));
}

TEST_F(WindowsInsertion, ArmedTextIsTypedWhereTheShortcutIsPressed) {
  TextWindow target;
  ASSERT_TRUE(target.activate());
  EXPECT_EQ(arm_and_press("hello 你好 😀"), inserted_event());
  EXPECT_TRUE(target.wait_for_text("hello 你好 😀")) << target.text();
}

TEST_F(WindowsInsertion, ArmedTextInLinesIsPastedAndTheClipboardComesBack) {
  ASSERT_TRUE(testing::set_clipboard_text("the user's"));
  TextWindow target;
  ASSERT_TRUE(target.activate());
  EXPECT_EQ(arm_and_press("line one\nline two\tend"), inserted_event());
  EXPECT_TRUE(target.wait_for_text("line one\nline two\tend")) << target.text();
  EXPECT_EQ(testing::clipboard_text(), "the user's");  // back before the event
}

}  // namespace
}  // namespace lumeno
