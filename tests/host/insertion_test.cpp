#include "insertion.h"

#include <gtest/gtest.h>

#include <future>

#include "fake_platform.h"

namespace lumeno {
namespace {

using namespace std::chrono_literals;
using testing::FakePlatform;
using Log = std::vector<std::string>;

constexpr const char* kInserted = "已插入到当前输入框；内容尚未发送。";
constexpr const char* kNothingArmed = "没有待插入的内容。请回到 Lumeno 后重新点击“插入”。";
constexpr const char* kOneStepUnsupported = "当前系统暂不支持一键插入，请使用复制。";
const Log kShown = {"show", "restore", "focus"};

std::string result(bool ok, const std::string& message) {
  return "emit desktop-insert-result " + Json{{"ok", ok}, {"message", message}}.dump();
}

Log joined(std::initializer_list<Log> parts) {
  Log all;
  for (const Log& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// The insertion commands and presses over fake platform services. The clock
// that dates armings is the test's own: it moves only when told to.
class InsertionTest : public ::testing::Test {
 protected:
  explicit InsertionTest(std::chrono::steady_clock::duration expiry = 20s)
      : insertion_(state_, previous_, platform_.host(),
                   parse_accelerator(kInsertionShortcut).value(),
                   {expiry, [this] { return now_.load(); }}) {
    insertion_.register_commands(table_);
    EXPECT_TRUE(platform_.shortcuts.register_combination(insertion_.shortcut()).ok());
    platform_.log.clear();
  }

  Result<Json> call(const std::string& name, const Json& args = Json::object()) {
    auto answer = std::make_shared<std::promise<Result<Json>>>();
    table_.dispatch(name, args, [answer](Result<Json> result) { answer->set_value(std::move(result)); });
    auto future = answer->get_future();
    if (future.wait_for(5s) != std::future_status::ready) return Error{"no answer"};
    return future.get();
  }
  Result<Json> arm(const std::string& text) { return call("desktop_arm_insert", {{"text", text}}); }
  Result<Json> insert(const std::string& text) {
    return call("desktop_insert_into_previous_app", {{"text", text}});
  }

  // Presses the insertion shortcut and waits until the log has grown by
  // `entries`; answers the new entries.
  Log press(std::size_t entries) {
    const std::size_t before = platform_.log.entries().size();
    insertion_.on_shortcut_pressed();
    Log log = platform_.log.wait_for(before + entries);
    return Log(log.begin() + static_cast<long>(before), log.end());
  }

  std::atomic<std::chrono::steady_clock::time_point> now_{};
  FakePlatform platform_;
  InsertionState state_;
  PreviousApplicationState previous_;
  WorkerPool pool_{1};
  CommandTable table_{pool_, [](std::function<void()> task) { task(); }};
  Insertion insertion_;  // last: its threads end before what they use
};

TEST_F(InsertionTest, TextRulesComeFirstForBothCommands) {
  const std::string longest(100000, 'x');
  const std::pair<std::string, std::string> refused[] = {
      {"", "没有可插入的内容。"},
      {longest + "x", "内容过长，请使用复制后手动粘贴。"},
      {std::string("a\0b", 3), "内容包含不支持的字符，请使用复制后手动粘贴。"},
  };
  for (const char* command : {"desktop_arm_insert", "desktop_insert_into_previous_app"}) {
    for (const auto& [text, error] : refused) {
      Result<Json> answer = call(command, {{"text", text}});
      ASSERT_FALSE(answer.ok());
      EXPECT_EQ(answer.error(), error) << command << " " << text.size();
    }
  }
  EXPECT_EQ(platform_.log.entries(), Log{});
  EXPECT_EQ(state_.arming_counter.load(), 0u);

  EXPECT_TRUE(arm(longest).ok());
  EXPECT_TRUE(arm(" \t ").ok());  // blanks are a text too
}

TEST_F(InsertionTest, ArmingNeedsTheInsertionShortcut) {
  ASSERT_TRUE(platform_.shortcuts.unregister_combination(insertion_.shortcut()).ok());
  platform_.log.clear();
  EXPECT_EQ(arm("hello").error(), "全局快捷键不可用，可能已被其他应用占用；请使用复制。");
  EXPECT_FALSE(state_.armed.has_value());
  EXPECT_EQ(platform_.log.entries(), Log{});
}

TEST_F(InsertionTest, APressTypesTheArmedTextOnce) {
  EXPECT_EQ(arm("hello\n世界").value(),
            (Json{{"shortcut", "CmdOrCtrl+Shift+V"}, {"expires_in_seconds", 20}}));
  EXPECT_EQ(platform_.log.entries(), Log{"hide"});
  EXPECT_EQ(press(3), (Log{"open keyboard", "type hello\n世界", result(true, kInserted)}));
  EXPECT_FALSE(platform_.desktop.window.visible);

  // The second press finds nothing and brings the window back.
  EXPECT_EQ(press(4), joined({kShown, {result(false, kNothingArmed)}}));
}

TEST_F(InsertionTest, ArmingAgainReplacesTheText) {
  ASSERT_TRUE(arm("first").ok());
  ASSERT_TRUE(arm("second").ok());
  EXPECT_EQ(state_.arming_counter.load(), 2u);
  EXPECT_EQ(press(3), (Log{"open keyboard", "type second", result(true, kInserted)}));
}

TEST_F(InsertionTest, CancelDropsTheArmedTextWithoutShowingTheWindow) {
  EXPECT_EQ(call("desktop_cancel_insert").value(), Json(nullptr));  // nothing armed
  ASSERT_TRUE(arm("hello").ok());
  EXPECT_EQ(call("desktop_cancel_insert").value(), Json(nullptr));
  EXPECT_EQ(platform_.log.entries(), Log{"hide"});
  EXPECT_EQ(press(4), joined({kShown, {result(false, kNothingArmed)}}));
}

TEST_F(InsertionTest, APressLaterThanTheExpiryIsTooLate) {
  ASSERT_TRUE(arm("on time").ok());
  now_ = now_.load() + 20s;  // exactly the expiry still passes
  EXPECT_EQ(press(3), (Log{"open keyboard", "type on time", result(true, kInserted)}));

  ASSERT_TRUE(arm("late").ok());
  now_ = now_.load() + 20s + 1ns;
  EXPECT_EQ(press(4), joined({kShown, {result(false, "插入已超时。请重新点击“插入”，再切回目标输入框。")}}));
}

// The text is armed before the window is touched; it stays armed when that
// fails, for a press to take.
TEST_F(InsertionTest, WindowFailuresAfterArmingLeaveTheTextArmed) {
  platform_.desktop.has_window = false;
  EXPECT_EQ(arm("one").error(), "主窗口不可用，无法准备插入。");
  EXPECT_EQ(state_.armed->text, "one");
  platform_.desktop.has_window = true;
  platform_.log.fail("hide", "refused");
  EXPECT_EQ(arm("two").error(), "隐藏 Lumeno 窗口失败：refused");
  EXPECT_EQ(press(3), (Log{"open keyboard", "type two", result(true, kInserted)}));
}

TEST_F(InsertionTest, TypingThatCannotStartShowsTheWindowAndReports) {
  platform_.log.fail("open keyboard", "no display");
  ASSERT_TRUE(arm("x").ok());
  EXPECT_EQ(press(5), joined({{"open keyboard"}, kShown,
                              {result(false, "无法向当前窗口输入。请聚焦普通文本框；管理员权限窗口请使用复制。")}}));
}

TEST_F(InsertionTest, TypingThatFailsShowsTheWindowAndReports) {
  platform_.log.fail("type x", "connection lost");
  ASSERT_TRUE(arm("x").ok());
  EXPECT_EQ(press(6), joined({{"open keyboard", "type x"}, kShown,
                              {result(false, "插入失败。请确认目标是普通文本输入框；管理员权限窗口请使用复制。")}}));
}

TEST_F(InsertionTest, PermissionStatusFollowsTheTypingFacility) {
  EXPECT_EQ(call("desktop_get_insert_permission_status").value(),
            (Json{{"supported", true},
                  {"ready", true},
                  {"accessibility", {{"ready", true}, {"message", "当前系统无需辅助功能授权，可以直接模拟键盘输入。"}}}}));
  platform_.keyboard.usable = false;
  EXPECT_EQ(call("desktop_get_insert_permission_status").value(),
            (Json{{"supported", false},
                  {"ready", false},
                  {"accessibility", {{"ready", false}, {"message", "当前系统不使用 macOS 插入权限预检。"}}}}));
}

TEST_F(InsertionTest, OneStepTypesIntoTheRecordedWindow) {
  previous_.window = 7;
  platform_.foreground.windows = {7};
  EXPECT_EQ(insert("hello").value(), (Json{{"automatic", true}}));
  EXPECT_EQ(platform_.log.entries(), (Log{"hide", "activate 7", "open keyboard", "type hello"}));
  EXPECT_FALSE(state_.armed.has_value());
}

TEST_F(InsertionTest, OneStepIsRefusedWithoutALivingRecordedWindow) {
  EXPECT_EQ(insert("hello").error(), kOneStepUnsupported);  // nothing recorded
  previous_.window = 7;                                     // recorded, since closed
  EXPECT_EQ(insert("hello").error(), kOneStepUnsupported);
  EXPECT_EQ(platform_.log.entries(), Log{});
}

TEST_F(InsertionTest, OneStepFailuresAnswerTheirTextAndShowTheWindowAgain) {
  previous_.window = 7;
  platform_.foreground.windows = {7};
  platform_.desktop.has_window = false;
  EXPECT_EQ(insert("x").error(), "主窗口不可用，无法准备插入。");
  platform_.desktop.has_window = true;

  struct Case {
    const char* failing;
    const char* error;
    Log log;
  };
  const Case cases[] = {
      {"hide", "隐藏 Lumeno 窗口失败：x", {"hide"}},
      {"activate 7", kOneStepUnsupported, joined({{"hide", "activate 7"}, kShown})},
      {"open keyboard", "无法向当前窗口输入。请聚焦普通文本框；管理员权限窗口请使用复制。",
       joined({{"hide", "activate 7", "open keyboard"}, kShown})},
      {"type x", "插入失败。请确认目标是普通文本输入框；管理员权限窗口请使用复制。",
       joined({{"hide", "activate 7", "open keyboard", "type x"}, kShown})},
  };
  for (const Case& c : cases) {
    FakePlatform fresh;
    fresh.foreground.windows = {7};
    fresh.log.fail(c.failing, "x");
    InsertionState state;
    PreviousApplicationState previous;
    previous.window = 7;
    Insertion insertion(state, previous, fresh.host(), parse_accelerator(kInsertionShortcut).value());
    CommandTable table(pool_, [](std::function<void()> task) { task(); });
    insertion.register_commands(table);
    auto answer = std::make_shared<std::promise<Result<Json>>>();
    table.dispatch("desktop_insert_into_previous_app", {{"text", "x"}},
                   [answer](Result<Json> r) { answer->set_value(std::move(r)); });
    auto future = answer->get_future();
    ASSERT_EQ(future.wait_for(5s), std::future_status::ready) << c.failing;
    EXPECT_EQ(future.get().error(), c.error) << c.failing;
    EXPECT_EQ(fresh.log.entries(), c.log) << c.failing;
  }
}

class InsertionExpiry : public InsertionTest {
 protected:
  InsertionExpiry() : InsertionTest(50ms) {}
};

TEST_F(InsertionExpiry, AnUnusedArmingExpiresAndShowsTheWindow) {
  ASSERT_TRUE(arm("x").ok());
  const Log expired = joined({{"hide"}, kShown, {result(false, "插入已超时，内容未写入。请重新点击“插入”，或使用复制。")}});
  EXPECT_EQ(platform_.log.wait_for(5), expired);
  EXPECT_FALSE(state_.armed.has_value());
}

TEST_F(InsertionExpiry, OnlyTheLatestArmingExpires) {
  ASSERT_TRUE(arm("first").ok());
  ASSERT_TRUE(arm("second").ok());
  // The first arming's thread wakes first and finds another arming.
  Log log = platform_.log.wait_for(6);
  EXPECT_EQ(log, joined({{"hide", "hide"}, kShown,
                         {result(false, "插入已超时，内容未写入。请重新点击“插入”，或使用复制。")}}));
}

TEST_F(InsertionExpiry, AUsedArmingDoesNotExpire) {
  ASSERT_TRUE(arm("x").ok());
  EXPECT_EQ(press(3), (Log{"open keyboard", "type x", result(true, kInserted)}));
  std::this_thread::sleep_for(250ms);  // five expiries
  EXPECT_EQ(platform_.log.entries().size(), 4u);
}

}  // namespace
}  // namespace lumeno
