/*
 * Exercises the insertion commands and shortcut presses against a fake platform that logs each
 * request it receives, so every test compares that log with the exact sequence it expects. The
 * fixture builds an Insertion over shared state and registers its commands in a table whose posted
 * work runs inline. Time comes from an atomic clock that the test moves by hand. Commands are
 * dispatched and awaited through a promise, while presses call the shortcut handler directly and
 * wait for the log to grow. Helpers build the expected typing, pasting and result-event sequences,
 * and a subclass shortens the expiry to reach the background timeout.
 */
#include "insertion.h"

#include <gtest/gtest.h>

#include <future>

#include "fake_platform.h"

namespace lumeno {
namespace {

using namespace std::chrono_literals;
using testing::FakePlatform;
using Log = std::vector<std::string>;

// These messages are compared verbatim with what Insertion reports, so any change of wording there
// has to be made here too.
constexpr const char* kInserted = "已插入到当前输入框；内容尚未发送。";
constexpr const char* kNothingArmed = "没有待插入的内容。请回到 Lumeno 后重新点击“插入”。";
constexpr const char* kOneStepUnsupported = "当前系统暂不支持一键插入，请使用复制。";
// The log entries for bringing the main window back, in this order; every path that gives up or is
// interrupted ends with them.
const Log kShown = {"show", "restore", "focus"};
// Built from the same parsed accelerator the fixture hands to Insertion, so the text matches
// whatever to_string yields; value() relies on kInsertionShortcut parsing.
const std::string kGrab = "register " + parse_accelerator(kInsertionShortcut).value().to_string();
const std::string kRelease = "unregister " + parse_accelerator(kInsertionShortcut).value().to_string();

// What typing `text` as keys asks of the platform: Esc is held meanwhile.
Log typed(const std::string& text) {
  // Escape is registered just before the text is typed and unregistered after, so the expected
  // entries put the type entry between those two.
  const std::string esc = parse_accelerator("Escape").value().to_string();
  return {"open keyboard", "register " + esc, "type " + text, "unregister " + esc};
}

// What pasting `text` asks of the platform when the target reads it.
Log pasted(const std::string& text) { return {"open keyboard", "lend " + text, "paste", "read", "give back"}; }

// The entry the fake logs for a finished press; the payload goes through the same Json dump so the
// text compares exactly.
std::string result(bool ok, const std::string& message) {
  return "emit desktop-insert-result " + Json{{"ok", ok}, {"message", message}}.dump();
}

// Concatenates the expected segments in order, e.g. joined({{a}, {b, c}}) gives {a, b, c}.
Log joined(std::initializer_list<Log> parts) {
  Log all;
  for (const Log& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// The insertion commands and presses over fake platform services. The clock
// that dates armings is the test's own: it moves only when told to.
class InsertionTest : public ::testing::Test {
 protected:
  // The 20 s default expiry is what the arm reply reports as expires_in_seconds. The 2 min bounds
  // how old a recorded previous window may be for one-step insertion. The lambda reads now_, so
  // the clock stays at its zero value until a test moves it.
  explicit InsertionTest(std::chrono::steady_clock::duration expiry = 20s)
      : insertion_(state_, previous_, platform_.host(),
                   parse_accelerator(kInsertionShortcut).value(),
                   {expiry, 2min, [this] { return now_.load(); }}) {
    insertion_.register_commands(table_);
  }

  // The promise is shared so the reply callback keeps it alive even if this call gives up first;
  // after 5 s without a reply it answers Error "no answer" instead of hanging the test.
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
    // Counting first lets the helper return only what this press added: with 3 entries before and
    // entries = 6 it waits for 9 and returns the last 6.
    const std::size_t before = platform_.log.entries().size();
    insertion_.on_shortcut_pressed();
    // The press may finish on another thread, so waiting for the log to reach its size is what
    // synchronizes with it, not the call's return.
    Log log = platform_.log.wait_for(before + entries);
    return Log(log.begin() + static_cast<long>(before), log.end());
  }
  bool grabbed() { return platform_.shortcuts.is_registered(insertion_.shortcut()); }
  // Sets the recorded window and its time from the test clock, and makes the window alive in the
  // fake's foreground list, which one-step insertion checks.
  void record_previous(platform::ForeignWindow window) {
    previous_.window = window;
    previous_.recorded_at = now_.load();
    platform_.foreground.windows = {window};
  }

  // Atomic because the expiry thread reads it while the test thread moves it.
  std::atomic<std::chrono::steady_clock::time_point> now_{};
  FakePlatform platform_;
  InsertionState state_;
  PreviousApplicationState previous_;
  WorkerPool pool_{1};
  // The second argument runs each posted task at once on the posting thread.
  CommandTable table_{pool_, [](std::function<void()> task) { task(); }};
  Insertion insertion_;  // last: its threads end before what they use
};

// The limit is 100000 bytes: longest passes and one byte more is refused. An embedded NUL is
// refused as well. Refusals must touch no platform service and must not count as an arming.
TEST_F(InsertionTest, TextRulesComeFirstForBothCommands) {
  const std::string longest(100000, 'x');
  const std::pair<std::string, std::string> refused[] = {
      {"", "没有可插入的内容。"},
      {longest + "x", "内容过长，请使用复制后手动粘贴。"},
      {std::string("a\0b", 3), "内容包含不支持的字符，请使用复制后手动粘贴。"},
  };
  // Both commands check the text with the same rules and the same messages.
  for (const char* command : {"desktop_arm_insert", "desktop_insert_into_previous_app"}) {
    for (const auto& [text, error] : refused) {
      Result<Json> answer = call(command, {{"text", text}});
      ASSERT_FALSE(answer.ok());
      EXPECT_EQ(answer.error(), error) << command << " " << text.size();
    }
  }
  EXPECT_EQ(platform_.log.entries(), Log{});
  // The counter grows only on a successful arming; two armings make it 2 below.
  EXPECT_EQ(state_.arming_counter.load(), 0u);

  EXPECT_TRUE(arm(longest).ok());
  EXPECT_TRUE(arm(" \t ").ok());  // blanks are a text too
}

// Ctrl+Shift+V is the paste keys of every terminal: the host takes it for
// an armed text only.
TEST_F(InsertionTest, TheInsertionShortcutIsHeldOnlyWhileATextIsArmed) {
  EXPECT_FALSE(grabbed());
  EXPECT_EQ(arm("hello").value(), (Json{{"shortcut", "CmdOrCtrl+Shift+V"}, {"expires_in_seconds", 20}}));
  // The shortcut is grabbed before the window is hidden.
  EXPECT_EQ(platform_.log.entries(), (Log{kGrab, "hide"}));
  EXPECT_TRUE(grabbed());
  // A second arming logs only another hide: no second register.
  ASSERT_TRUE(arm("again").ok());  // held already
  EXPECT_EQ(platform_.log.entries(), (Log{kGrab, "hide", "hide"}));

  // Released before the typing starts, so the target may get these keys.
  EXPECT_EQ(press(6), joined({{kRelease}, typed("again"), {result(true, kInserted)}}));
  EXPECT_FALSE(grabbed());

  ASSERT_TRUE(arm("dropped").ok());
  // Cancelling answers null and releases the shortcut.
  EXPECT_EQ(call("desktop_cancel_insert").value(), Json(nullptr));
  EXPECT_FALSE(grabbed());
  EXPECT_EQ(call("desktop_cancel_insert").value(), Json(nullptr));  // nothing armed
}

TEST_F(InsertionTest, ArmingIsRefusedWithoutTheShortcut) {
  // Marking the id as taken makes registration fail with the occupied-shortcut message; once the
  // shortcuts are unusable, the unsupported message is given instead.
  platform_.shortcuts.taken.insert(insertion_.shortcut().id());
  EXPECT_EQ(arm("hello").error(), "全局快捷键不可用，可能已被其他应用占用；请使用复制。");
  platform_.shortcuts.usable = false;
  EXPECT_EQ(arm("hello").error(), kOneStepUnsupported);
  EXPECT_FALSE(state_.armed.has_value());
  // Only the first attempt reached register; the unusable service is refused before any request.
  EXPECT_EQ(platform_.log.entries(), Log{"register " + insertion_.shortcut().to_string()});
}

TEST_F(InsertionTest, APressFindingNothingArmedBringsTheWindowBack) {
  // No line break or tab, so the mixed text is typed as keys.
  ASSERT_TRUE(arm("hello 世界").ok());
  EXPECT_EQ(press(6), joined({{kRelease}, typed("hello 世界"), {result(true, kInserted)}}));
  // After a successful insert the window stays hidden.
  EXPECT_FALSE(platform_.desktop.window.visible);
  // Four entries: show, restore and focus, then the failed result.
  EXPECT_EQ(press(4), joined({kShown, {result(false, kNothingArmed)}}));
}

TEST_F(InsertionTest, ArmingAgainReplacesTheText) {
  ASSERT_TRUE(arm("first").ok());
  ASSERT_TRUE(arm("second").ok());
  // The counter counts armings, not the texts held: replacing one still adds one.
  EXPECT_EQ(state_.arming_counter.load(), 2u);
  EXPECT_EQ(press(6), joined({{kRelease}, typed("second"), {result(true, kInserted)}}));
}

TEST_F(InsertionTest, APressLaterThanTheExpiryIsTooLate) {
  ASSERT_TRUE(arm("on time").ok());
  now_ = now_.load() + 20s;  // exactly the expiry still passes
  EXPECT_EQ(press(6), joined({{kRelease}, typed("on time"), {result(true, kInserted)}}));

  ASSERT_TRUE(arm("late").ok());
  // Five entries: the shortcut is still released, then the window is shown and the timeout is
  // reported.
  now_ = now_.load() + 20s + 1ns;
  EXPECT_EQ(press(5), joined({{kRelease}, kShown, {result(false, "插入已超时。请重新点击“插入”，再切回目标输入框。")}}));
}

// An arming whose window step fails is dropped with the shortcut: nothing
// would let it go otherwise.
TEST_F(InsertionTest, WindowFailuresWhileArmingDropTheTextAndTheShortcut) {
  // Without a main window the arming fails, and the shortcut grabbed for it is released again.
  platform_.desktop.has_window = false;
  EXPECT_EQ(arm("one").error(), "主窗口不可用，无法准备插入。");
  EXPECT_FALSE(state_.armed.has_value());
  EXPECT_FALSE(grabbed());
  platform_.desktop.has_window = true;
  // log.fail makes the fake fail the "hide" request with "refused"; the reported error appends
  // that text after its own prefix.
  platform_.log.fail("hide", "refused");
  EXPECT_EQ(arm("two").error(), "隐藏 Lumeno 窗口失败：refused");
  EXPECT_FALSE(state_.armed.has_value());
  EXPECT_FALSE(grabbed());
}

// Each case gets a fresh platform, state and Insertion so a failure cannot leak into the next;
// these use Insertion's default timings.
TEST_F(InsertionTest, DeliveryFailuresShowTheWindowAndReport) {
  struct Case {
    const char* failing;
    const char* text;
    Log delivery;
    const char* error;
  };
  const char* cannot_type = "无法向当前窗口输入。请聚焦普通文本框；管理员权限窗口请使用复制。";
  const char* failed = "插入失败。请确认目标是普通文本输入框；管理员权限窗口请使用复制。";
  const Log typing_x = typed("x");
  // A failure to open the keyboard has its own message, while later failures share the generic
  // one. A failing paste still gives the clipboard back, but a failing lend never had it.
  const Case cases[] = {
      {"open keyboard", "x", {"open keyboard"}, cannot_type},
      {"type x", "x", typing_x, failed},
      {"lend a\nb", "a\nb", {"open keyboard", "lend a\nb"}, failed},
      {"paste", "a\nb", {"open keyboard", "lend a\nb", "paste", "give back"}, failed},
  };
  for (const Case& c : cases) {
    FakePlatform fresh;
    fresh.log.fail(c.failing, "x");
    InsertionState state;
    PreviousApplicationState previous;
    Insertion insertion(state, previous, fresh.host(), parse_accelerator(kInsertionShortcut).value());
    CommandTable table(pool_, [](std::function<void()> task) { task(); });
    insertion.register_commands(table);
    // The reply is ignored and the arming's entries are cleared, so the expected log starts at the
    // release.
    table.dispatch("desktop_arm_insert", {{"text", c.text}}, [](Result<Json>) {});
    fresh.log.clear();
    insertion.on_shortcut_pressed();
    const Log expected = joined({{kRelease}, c.delivery, kShown, {result(false, c.error)}});
    EXPECT_EQ(fresh.log.wait_for(expected.size()), expected) << c.failing;
  }
}

// Line breaks and tabs typed as keys would send a chat message or run a
// shell line: such a text arrives as one paste, and the user's clipboard
// comes back once the target has read it.
TEST_F(InsertionTest, TextsWithLineBreaksOrTabsArriveAsOnePaste) {
  // Each text holds a \n, \r or \t. Seven entries: the release, the five paste entries and the
  // result.
  for (const std::string text : {"第一行\n第二行", "a\r\nb", "name:\tvalue"}) {
    ASSERT_TRUE(arm(text).ok());
    // Cleared each round so press counts from an empty log.
    platform_.log.clear();
    EXPECT_EQ(press(7), joined({{kRelease}, pasted(text), {result(true, kInserted)}})) << text;
  }

  // A target that never asks for the text did not get it.
  platform_.clipboard.read = false;
  ASSERT_TRUE(arm("a\nb").ok());
  platform_.log.clear();
  // Ten entries: the release, five paste entries with "not read" in place of "read", the three
  // window entries and the failure.
  EXPECT_EQ(press(10), joined({{kRelease, "open keyboard", "lend a\nb", "paste", "not read", "give back"},
                               kShown,
                               {result(false, "插入失败。请确认目标是普通文本输入框；管理员权限窗口请使用复制。")}}));
}

TEST_F(InsertionTest, AStoppedInsertionSaysHowMuchWasTyped) {
  // Builds the event for an interrupted delivery, which carries the interruption kind and the
  // typed and total counts.
  auto stopped = [](const char* kind, std::size_t typed, std::size_t total, const std::string& message) {
    return "emit desktop-insert-result " +
           Json{{"ok", false}, {"interruption", kind}, {"typed", typed}, {"total", total}, {"message", message}}.dump();
  };
  // The fake reports typing stopped after 3 characters. The total of 8 counts characters, not
  // UTF-8 bytes: h, e, l, l, o, a space and two CJK characters. Nine entries: the release, four
  // typing entries, three window entries and the event.
  platform_.keyboard.typed = platform::TypingProgress{3, platform::Interruption::FocusMoved};
  ASSERT_TRUE(arm("hello 世界").ok());
  platform_.log.clear();
  EXPECT_EQ(press(9), joined({{kRelease}, typed("hello 世界"), kShown,
                              {stopped("focus_moved", 3, 8, "焦点已切换，已输入 3/8 个字符，其余内容未发送。")}}));

  // Same shape with the cancelled kind: 1 of 3 typed.
  platform_.keyboard.typed = platform::TypingProgress{1, platform::Interruption::Cancelled};
  ASSERT_TRUE(arm("abc").ok());
  platform_.log.clear();
  EXPECT_EQ(press(9), joined({{kRelease}, typed("abc"), kShown,
                              {stopped("cancelled", 1, 3, "已取消输入，已输入 1/3 个字符，其余内容未发送。")}}));

  // A paste stopped before its keys sends nothing; the clipboard comes back.
  platform_.keyboard.pasted = platform::Interruption::FocusMoved;
  ASSERT_TRUE(arm("a\nb").ok());
  platform_.log.clear();
  // The total of 3 counts the line break as a character.
  EXPECT_EQ(press(9), joined({{kRelease, "open keyboard", "lend a\nb", "paste", "give back"}, kShown,
                              {stopped("focus_moved", 0, 3, "焦点已切换，已输入 0/3 个字符，其余内容未发送。")}}));
}

// supported and ready both follow whether the keyboard service is usable, and the message changes
// with them.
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

// One-step delivery hides the window, activates the recorded window 7 and then types or pastes. It
// answers through the reply, so no result event is emitted.
TEST_F(InsertionTest, OneStepDeliversIntoTheRecordedWindow) {
  record_previous(7);
  EXPECT_EQ(insert("hello").value(), (Json{{"automatic", true}}));
  EXPECT_EQ(platform_.log.entries(), joined({{"hide", "activate 7"}, typed("hello")}));
  platform_.log.clear();
  EXPECT_EQ(insert("a\nb").value(), (Json{{"automatic", true}}));
  EXPECT_EQ(platform_.log.entries(), joined({{"hide", "activate 7"}, pasted("a\nb")}));

  // Stopped part-way: the answer says how far it got, and the window comes back.
  platform_.log.clear();
  // An interrupted one-step answers automatic false with the counts, and the window is shown
  // again.
  platform_.keyboard.typed = platform::TypingProgress{2, platform::Interruption::FocusMoved};
  EXPECT_EQ(insert("hello").value(), (Json{{"automatic", false},
                                           {"interruption", "focus_moved"},
                                           {"typed", 2},
                                           {"total", 5},
                                           {"message", "焦点已切换，已输入 2/5 个字符，其余内容未发送。"}}));
  EXPECT_EQ(platform_.log.entries(), joined({{"hide", "activate 7"}, typed("hello"), kShown}));
}

// A one-step insert releases the shortcut of an armed text first and drops that text.
TEST_F(InsertionTest, OneStepGivesUpAnArmedText) {
  ASSERT_TRUE(arm("armed").ok());
  record_previous(7);
  platform_.log.clear();
  EXPECT_EQ(insert("now").value(), (Json{{"automatic", true}}));
  EXPECT_FALSE(state_.armed.has_value());
  EXPECT_EQ(platform_.log.entries(), joined({{kRelease, "hide", "activate 7"}, typed("now")}));
}

// All three refusals give the same message and make no platform request.
TEST_F(InsertionTest, OneStepNeedsALivingRecentlyRecordedWindow) {
  EXPECT_EQ(insert("hello").error(), kOneStepUnsupported);  // nothing recorded
  record_previous(7);
  platform_.foreground.windows = {};  // since closed
  EXPECT_EQ(insert("hello").error(), kOneStepUnsupported);
  platform_.foreground.windows = {7};
  // Recorded 2 min + 1 ns ago, which is past the bound.
  now_ = now_.load() + 2min + 1ns;  // too long ago
  EXPECT_EQ(insert("hello").error(), kOneStepUnsupported);
  EXPECT_EQ(platform_.log.entries(), Log{});
  // Back to exactly 2 min after recording.
  now_ = now_.load() - 1ns;  // exactly two minutes still count
  EXPECT_TRUE(insert("hello").ok());
}

TEST_F(InsertionTest, OneStepFailuresAnswerTheirTextAndShowTheWindowAgain) {
  record_previous(7);
  platform_.desktop.has_window = false;
  EXPECT_EQ(insert("x").error(), "主窗口不可用，无法准备插入。");
  platform_.desktop.has_window = true;

  struct Case {
    const char* failing;
    const char* error;
    Log log;
  };
  // A failing hide logs nothing more because the window was never hidden. A failing activation
  // reports the unsupported message and shows the window again.
  const Case cases[] = {
      {"hide", "隐藏 Lumeno 窗口失败：x", {"hide"}},
      {"activate 7", kOneStepUnsupported, joined({{"hide", "activate 7"}, kShown})},
      {"open keyboard", "无法向当前窗口输入。请聚焦普通文本框；管理员权限窗口请使用复制。",
       joined({{"hide", "activate 7", "open keyboard"}, kShown})},
      {"type x", "插入失败。请确认目标是普通文本输入框；管理员权限窗口请使用复制。",
       joined({{"hide", "activate 7"}, typed("x"), kShown})},
  };
  for (const Case& c : cases) {
    FakePlatform fresh;
    fresh.foreground.windows = {7};
    fresh.log.fail(c.failing, "x");
    InsertionState state;
    PreviousApplicationState previous;
    previous.window = 7;
    // Recorded on the real clock because this Insertion uses default timings.
    previous.recorded_at = std::chrono::steady_clock::now();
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

// With a 50 ms expiry, an unused arming times out while the tests wait on the log, though now_
// never moves.
class InsertionExpiry : public InsertionTest {
 protected:
  InsertionExpiry() : InsertionTest(50ms) {}
};

const char* const kExpired = "插入已超时，内容未写入。请重新点击“插入”，或使用复制。";

TEST_F(InsertionExpiry, AnUnusedArmingExpiresReleasesTheShortcutAndShowsTheWindow) {
  ASSERT_TRUE(arm("x").ok());
  // The release comes first, then the window is shown and the timeout event is emitted.
  const Log expired = joined({{kGrab, "hide", kRelease}, kShown, {result(false, kExpired)}});
  EXPECT_EQ(platform_.log.wait_for(expired.size()), expired);
  EXPECT_FALSE(state_.armed.has_value());
  EXPECT_FALSE(grabbed());
}

TEST_F(InsertionExpiry, OnlyTheLatestArmingExpires) {
  ASSERT_TRUE(arm("first").ok());
  ASSERT_TRUE(arm("second").ok());
  // The first arming's thread wakes first and finds another arming.
  const Log expired = joined({{kGrab, "hide", "hide", kRelease}, kShown, {result(false, kExpired)}});
  EXPECT_EQ(platform_.log.wait_for(expired.size()), expired);
}

TEST_F(InsertionExpiry, AUsedArmingDoesNotExpire) {
  ASSERT_TRUE(arm("x").ok());
  EXPECT_EQ(press(6), joined({{kRelease}, typed("x"), {result(true, kInserted)}}));
  std::this_thread::sleep_for(250ms);  // five expiries
  // Eight entries: the grab, the hide and the press's six. Nothing is appended by an expiry.
  EXPECT_EQ(platform_.log.entries().size(), 8u);
}

}  // namespace
}  // namespace lumeno
