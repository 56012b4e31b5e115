/*
 * Tests the commands that read and save the window shortcut, and its registration at start-up,
 * against a real store and a fake shortcut service. The fake's log records each register and
 * unregister, and it can mark combinations as taken or make a step fail. The tests check the saved
 * text, what the service holds, and what WindowShortcutState treats as the window shortcut. A
 * second fixture tests toggle_main_window and how the application used before is remembered across
 * toggles and focus notes.
 */
#include "window_shortcut.h"

#include <gtest/gtest.h>

#include "fake_platform.h"
#include "store/preferences.h"
#include "temp_store.h"

namespace lumeno {
namespace {

using testing::FakePlatform;
using Log = std::vector<std::string>;

// Used when nothing is stored. A fresh store's start-up registers it while stored() still reports
// "(none)".
constexpr const char* kDefault = "CmdOrCtrl+Shift+Space";

// Only called with texts that parse.
KeyCombination combination(const std::string& text) { return parse_accelerator(text).value(); }

constexpr const char* kToggleCommand = "/opt/lumeno/lumeno --toggle";

// The answer both commands give. enabled follows from a non-empty shortcut, and available is false
// only in the session test.
Json record(const std::string& shortcut, bool registered, bool available = true) {
  return Json{{"shortcut", shortcut},       {"default_shortcut", kDefault},
              {"enabled", !shortcut.empty()}, {"registered", registered},
              {"available", available},     {"toggle_command", kToggleCommand}};
}

// The two commands over a real store, a fake shortcut service, and the
// registration the set-up step made.
class WindowShortcutCommands : public testing::StoreTest {
 protected:
  // Binds the commands to this fixture's store, state and fake service before any test calls them.
  void SetUp() override {
    StoreTest::SetUp();
    register_window_shortcut_commands(table_, db_, state_, platform_.shortcuts, kToggleCommand);
  }

  // Clearing the log afterwards leaves only the test's own platform actions in it.
  void start_up() {
    ASSERT_TRUE(register_window_shortcut_at_startup(db_, state_, platform_.shortcuts).ok());
    platform_.log.clear();
  }

  Result<Json> call(const std::string& name, const Json& args = Json::object()) {
    // Starts as an error, so a command that never calls back shows "no answer" instead of a stale
    // value.
    Result<Json> answer = Error{"no answer"};
    table_.dispatch(name, args, [&](Result<Json> result) { answer = std::move(result); });
    return answer;
  }
  Result<Json> set(const std::string& shortcut) {
    return call("desktop_set_window_shortcut", {{"shortcut", shortcut}});
  }
  std::string stored() {
    testing::Rows rows = query("SELECT value FROM desktop_preferences WHERE key = 'window_toggle_shortcut'");
    return rows.empty() ? "(none)" : rows[0];
  }
  bool holds(const std::string& text) { return platform_.shortcuts.is_registered(combination(text)); }

  // Makes every later write of the preference fail.
  void refuse_preference_writes() {
    exec("CREATE TRIGGER no_insert BEFORE INSERT ON desktop_preferences "
         "BEGIN SELECT RAISE(FAIL, 'read-only for the test'); END;"
         "CREATE TRIGGER no_update BEFORE UPDATE ON desktop_preferences "
         "BEGIN SELECT RAISE(FAIL, 'read-only for the test'); END;");
  }

  FakePlatform platform_;
  WindowShortcutState state_;
  WorkerPool pool_{1};
  // The second argument runs each task at once on the calling thread.
  CommandTable table_{pool_, [](std::function<void()> task) { task(); }};
};

TEST_F(WindowShortcutCommands, StartUpRegistersTheStoredShortcutOrNone) {
  start_up();
  EXPECT_TRUE(holds(kDefault));
  EXPECT_EQ(call("desktop_get_window_shortcut").value(), record(kDefault, true));

  // After "" is stored, a new state registers nothing at start-up.
  ASSERT_TRUE(store_window_shortcut_preference(db_, "").ok());
  WindowShortcutState off;
  ASSERT_TRUE(register_window_shortcut_at_startup(db_, off, platform_.shortcuts).ok());
  EXPECT_FALSE(off.registered);
}

TEST_F(WindowShortcutCommands, StartUpReportsARefusedRegistration) {
  platform_.shortcuts.taken.insert(combination(kDefault).id());
  Status registered = register_window_shortcut_at_startup(db_, state_, platform_.shortcuts);
  // The start-up error carries the service's own message. The get answer keeps the default
  // shortcut but reports it as not registered.
  EXPECT_EQ(registered.error(), "register desktop window shortcut: Ctrl+Shift+Space is taken");
  EXPECT_EQ(call("desktop_get_window_shortcut").value(), record(kDefault, false));
}

TEST_F(WindowShortcutCommands, SameCombinationIsStoredWithoutRegisteringAgain) {
  start_up();
  // Same combination in another spelling. The text is stored trimmed, as typed, and the service is
  // not touched.
  EXPECT_EQ(set(" ctrl + shift + space ").value(), record("ctrl + shift + space", true));
  EXPECT_EQ(stored(), "ctrl + shift + space");
  EXPECT_EQ(platform_.log.entries(), Log{});
}

TEST_F(WindowShortcutCommands, NewShortcutIsRegisteredBeforeTheOldOneIsReleased) {
  start_up();
  EXPECT_EQ(set("Alt+A").value(), record("Alt+A", true));
  // The new combination is registered first, so a refusal leaves the old one held.
  EXPECT_EQ(platform_.log.entries(), (Log{"register Alt+KeyA", "unregister Ctrl+Shift+Space"}));
  EXPECT_EQ(stored(), "Alt+A");
  EXPECT_TRUE(is_window_shortcut(state_, combination("alt+a")));
  EXPECT_FALSE(is_window_shortcut(state_, combination(kDefault)));
}

TEST_F(WindowShortcutCommands, RefusalsChangeNothing) {
  start_up();
  platform_.shortcuts.taken.insert(combination("Ctrl+Alt+G").id());
  // Ctrl+Shift+V in either order and CmdOrCtrl+K share one message. Missing modifiers, Shift
  // alone, and a missing key each get their own. A taken combination's message ends with the
  // service's text.
  const std::pair<std::string, std::string> cases[] = {
      {"Ctrl+Shift+V", "该快捷键已被 Lumeno 的其他功能占用，请换一个组合。"},
      {"shift+ctrl+v", "该快捷键已被 Lumeno 的其他功能占用，请换一个组合。"},
      {"CmdOrCtrl+K", "该快捷键已被 Lumeno 的其他功能占用，请换一个组合。"},
      {"A+B", "快捷键需要包含 Command/Ctrl、Alt 或 Shift 修饰键。"},
      {"Shift+Tab", "快捷键需要包含 Ctrl、Alt 或 Super：只按 Shift 加一个键会占用正常输入。"},
      {"Ctrl++", "快捷键需要包含修饰键和一个按键。"},
      {"Ctrl+Alt+G", "快捷键不可用，可能已被其他应用占用：Ctrl+Alt+KeyG is taken"},
  };
  for (const auto& [shortcut, error] : cases) {
    Result<Json> answer = set(shortcut);
    ASSERT_FALSE(answer.ok()) << shortcut;
    EXPECT_EQ(answer.error(), error) << shortcut;
  }
  // None of the refusals stored anything, and the default is still held.
  EXPECT_EQ(stored(), "(none)");
  EXPECT_TRUE(holds(kDefault));
  EXPECT_TRUE(is_window_shortcut(state_, combination(kDefault)));
}

// A shortcut that was wanted but could not be registered at start, saved again
// once it is free: releasing "the old one" must not release the new
// registration of the same combination.
// A session without global shortcuts (Wayland) says so in both answers, so
// that the settings need not guess "taken"; saving is refused with that
// reason before the service is asked, and switching off still works.
TEST_F(WindowShortcutCommands, ASessionWithoutGlobalShortcutsSaysSo) {
  // With the service unusable, the get answer reports available as false.
  platform_.shortcuts.usable = false;
  EXPECT_EQ(call("desktop_get_window_shortcut").value(), record(kDefault, false, false));

  Result<Json> answer = set("Alt+F5");
  ASSERT_FALSE(answer.ok());
  EXPECT_EQ(answer.error(), "当前桌面会话不允许应用注册全局快捷键，请在系统的键盘设置中绑定命令。");
  // The refusal comes before the service is asked, so nothing is logged.
  EXPECT_EQ(platform_.log.entries(), Log{});
  EXPECT_EQ(stored(), "(none)");

  EXPECT_EQ(set("").value(), record("", false, false));
  EXPECT_EQ(stored(), "");
}

TEST_F(WindowShortcutCommands, SavingTheWantedButUnregisteredCombinationKeepsIt) {
  // Start-up fails, but the state still remembers the wanted combination.
  platform_.shortcuts.taken.insert(combination(kDefault).id());
  ASSERT_FALSE(register_window_shortcut_at_startup(db_, state_, platform_.shortcuts).ok());
  platform_.shortcuts.taken.clear();

  // Saving it once it is free must register it and keep it held.
  EXPECT_EQ(set("Ctrl+Shift+Space").value(), record("Ctrl+Shift+Space", true));
  EXPECT_TRUE(holds(kDefault));
  EXPECT_TRUE(is_window_shortcut(state_, combination(kDefault)));
}

TEST_F(WindowShortcutCommands, SwitchingOffReleasesAndStaysOff) {
  start_up();
  // White space alone switches the shortcut off, releasing it once.
  EXPECT_EQ(set("   ").value(), record("", false));
  EXPECT_EQ(platform_.log.entries(), Log{"unregister Ctrl+Shift+Space"});
  EXPECT_EQ(call("desktop_get_window_shortcut").value(), record("", false));
  EXPECT_FALSE(is_window_shortcut(state_, combination(kDefault)));

  // Switching off again has nothing to release.
  platform_.log.clear();
  EXPECT_EQ(set("").value(), record("", false));
  EXPECT_EQ(platform_.log.entries(), Log{});
}

TEST_F(WindowShortcutCommands, AFailedStoreUndoesTheNewRegistration) {
  start_up();
  refuse_preference_writes();
  Result<Json> answer = set("Alt+F5");
  ASSERT_FALSE(answer.ok());
  // rfind at position 0 checks that the error starts with the store prefix.
  EXPECT_EQ(answer.error().rfind("store desktop preference: ", 0), 0u) << answer.error();
  // The newly registered combination is released again, and the state keeps the default.
  EXPECT_EQ(platform_.log.entries(), (Log{"register Alt+F5", "unregister Alt+F5"}));
  EXPECT_TRUE(is_window_shortcut(state_, combination(kDefault)));
}

TEST_F(WindowShortcutCommands, AFailedReleaseOfTheOldShortcutUndoesEverything) {
  start_up();
  // Registering Alt+F5 works, but releasing the old one fails. Alt+F5 is released again and the
  // previous text is stored once more.
  platform_.log.fail("unregister Ctrl+Shift+Space", "server gone");
  Result<Json> answer = set("Alt+F5");
  ASSERT_FALSE(answer.ok());
  EXPECT_EQ(answer.error(), "unregister desktop window shortcut: server gone");
  EXPECT_FALSE(holds("Alt+F5"));
  EXPECT_TRUE(is_window_shortcut(state_, combination(kDefault)));
  EXPECT_EQ(stored(), kDefault);  // the previous text, stored again

  // Switching off needs the same release, so it fails the same way and changes nothing.
  Result<Json> off = set("");
  ASSERT_FALSE(off.ok());
  EXPECT_EQ(off.error(), "unregister desktop window shortcut: server gone");
  EXPECT_EQ(stored(), kDefault);
  EXPECT_TRUE(is_window_shortcut(state_, combination(kDefault)));
}

class MainWindowToggle : public ::testing::Test {
 protected:
  Status toggle() {
    return toggle_main_window(platform_.desktop, platform_.foreground, previous_);
  }
  FakePlatform platform_;
  PreviousApplicationState previous_;
};

TEST_F(MainWindowToggle, HidesAVisibleWindowAndShowsAHiddenOneInFront) {
  // The fake's window starts visible, so the first toggle only hides it.
  ASSERT_TRUE(toggle().ok());
  EXPECT_EQ(platform_.log.entries(), Log{"hide"});
  // The focused foreign window is what showing the window remembers as the application used
  // before.
  platform_.foreground.focused = 42;
  ASSERT_TRUE(toggle().ok());
  // Only showing tells the page, which then opens into search.
  EXPECT_EQ(platform_.log.entries(), (Log{"hide", "show", "restore", "focus",
                                          R"(emit desktop-window-shown {"cause":"shortcut"})"}));
  EXPECT_EQ(previous_.window, std::optional<platform::ForeignWindow>(42));

  // Shown again with nothing in front: nothing is remembered any more.
  platform_.foreground.focused.reset();
  ASSERT_TRUE(toggle().ok());
  ASSERT_TRUE(toggle().ok());
  EXPECT_EQ(previous_.window, std::nullopt);
}

// Only the focus the shortcut asked for keeps the application used before:
// a window raised from the taskbar or by a click came from somewhere else.
TEST_F(MainWindowToggle, TheWindowUsedBeforeLastsUntilTheWindowIsFocusedAnotherWay) {
  platform_.desktop.window.visible = false;
  platform_.foreground.focused = 42;
  ASSERT_TRUE(toggle().ok());
  // The first focus note after a shortcut show keeps the remembered window, and the next one
  // clears it.
  note_main_window_focused(previous_);  // the focus the shortcut asked for
  EXPECT_EQ(previous_.window, std::optional<platform::ForeignWindow>(42));
  note_main_window_focused(previous_);  // back after the user was elsewhere
  EXPECT_EQ(previous_.window, std::nullopt);
}

TEST_F(MainWindowToggle, FailuresNameTheStep) {
  platform_.desktop.has_window = false;
  EXPECT_EQ(toggle().error(), "main desktop window is unavailable");
  EXPECT_EQ(show_and_focus(platform_.desktop).error(), "main desktop window is unavailable");

  // visible picks the branch taken: true for is_visible and hide, false for the show steps.
  struct Case {
    const char* step;
    bool visible;  // before the toggle
    const char* error;
  };
  const Case cases[] = {
      {"is_visible", true, "read desktop window visibility: x"},
      {"hide", true, "hide desktop window: x"},
      {"show", false, "show desktop window: x"},
      {"restore", false, "restore desktop window: x"},
      {"focus", false, "focus desktop window: x"},
  };
  for (const Case& c : cases) {
    // A fresh fake per case keeps one case's failure from affecting the next. previous_ is shared.
    FakePlatform fresh;
    fresh.desktop.window.visible = c.visible;
    fresh.log.fail(c.step, "x");
    EXPECT_EQ(toggle_main_window(fresh.desktop, fresh.foreground, previous_).error(), c.error);
    // A window that failed to show says nothing to the page.
    for (const std::string& entry : fresh.log.entries()) EXPECT_EQ(entry.rfind("emit", 0), std::string::npos);
  }
}

}  // namespace
}  // namespace lumeno
