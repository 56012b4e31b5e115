/*
 * Keeps the desktop window's global shortcut in step across three places: the preference text in
 * the store, the registration (held or not, and the combination's id) in WindowShortcutState under
 * its mutex, and the shortcut service. is_window_shortcut checks each press against that record.
 * Setting or switching off the shortcut undoes every earlier step when a later one fails, so the
 * three stay consistent. The show and toggle functions record the foreign application in front
 * before the window comes up, and note_main_window_focused consumes that record on the window's
 * first focus. Two commands let the page read and set the shortcut.
 */
#include "window_shortcut.h"

#include "bridge/text.h"
#include "store/preferences.h"

namespace lumeno {
namespace {

constexpr char kNoMainWindow[] = "main desktop window is unavailable";
constexpr char kReserved[] = "该快捷键已被 Lumeno 的其他功能占用，请换一个组合。";
constexpr char kTaken[] = "快捷键不可用，可能已被其他应用占用：";
constexpr char kNoGlobalShortcuts[] = "当前桌面会话不允许应用注册全局快捷键，请在系统的键盘设置中绑定命令。";
// Tells the page why the window came up, so that it can open into search.
constexpr char kShownEvent[] = "desktop-window-shown";

// A copy of the registration taken under the state's mutex, so both fields are always read or
// written together.
struct Registration {
  bool registered;
  std::uint32_t identity;
};

Registration read_registration(WindowShortcutState& state) {
  std::lock_guard<std::mutex> lock(state.mutex);
  return {state.registered, state.identity};
}

void write_registration(WindowShortcutState& state, Registration registration) {
  std::lock_guard<std::mutex> lock(state.mutex);
  state.registered = registration.registered;
  state.identity = registration.identity;
}

// enabled follows the stored text alone and registered follows the record, so a stored shortcut
// that failed to register at startup answers enabled but not registered.
Json shortcut_record(const std::string& shortcut, bool registered) {
  return Json{{"shortcut", shortcut},
              {"default_shortcut", kDefaultWindowShortcut},
              {"enabled", !shortcut.empty()},
              {"registered", registered}};
}

// Both commands' answers also say whether this session has global shortcuts
// at all, and which command line toggles the window, for the desktop's own
// shortcut settings where it has none or the combination is taken.
Result<Json> with_session_fields(Result<Json> answer, const platform::ShortcutService& shortcuts,
                                 const std::string& toggle_command) {
  // A failed answer passes through without the session fields.
  if (answer.ok()) {
    answer.value()["available"] = shortcuts.available();
    answer.value()["toggle_command"] = toggle_command;
  }
  return answer;
}

// Releases the combination `text` names if the service holds it; a blank or
// unparsable text holds nothing.
Status unregister_text(platform::ShortcutService& shortcuts, const std::string& text) {
  const std::string trimmed = trim_whitespace(text);
  if (trimmed.empty()) return {};
  Result<KeyCombination> combination = parse_accelerator(trimmed);
  // A combination the service does not hold counts as released, so a text that was stored but
  // never registered does not make the change fail.
  if (!combination.ok() || !shortcuts.is_registered(combination.value())) return {};
  Status released = shortcuts.unregister_combination(combination.value());
  if (!released.ok()) return prefixed("unregister desktop window shortcut", released.error());
  return {};
}

// Compares ids, so differently written texts that parse to the same combination match.
bool names_combination(const std::string& text, const KeyCombination& combination) {
  Result<KeyCombination> parsed = parse_accelerator(trim_whitespace(text));
  return parsed.ok() && parsed.value().id() == combination.id();
}

Result<Json> switch_off(const LocalDb& db, WindowShortcutState& state,
                        platform::ShortcutService& shortcuts, const std::string& previous_text) {
  // The preference is cleared first; if releasing then fails, the old text is written back, so the
  // store keeps naming the combination still held.
  Status stored = store_window_shortcut_preference(db, "");
  if (!stored.ok()) return Error{stored.error()};
  Status released = unregister_text(shortcuts, previous_text);
  if (!released.ok()) {
    (void)store_window_shortcut_preference(db, previous_text);
    return Error{released.error()};
  }
  write_registration(state, {false, 0});
  return shortcut_record("", false);
}

Result<Json> set_window_shortcut(const LocalDb& db, WindowShortcutState& state,
                                 platform::ShortcutService& shortcuts,
                                 const std::string& requested) {
  Result<std::string> previous_text = read_window_shortcut_preference(db);
  if (!previous_text.ok()) return Error{previous_text.error()};
  // This is the registration restored if a later step fails.
  const Registration previous = read_registration(state);

  const std::string text = trim_whitespace(requested);
  if (text.empty()) return switch_off(db, state, shortcuts, previous_text.value());

  Result<KeyCombination> parsed = validate_accelerator(text);
  if (!parsed.ok()) return Error{parsed.error()};
  const KeyCombination& combination = parsed.value();
  if (is_reserved(combination)) return Error{kReserved};
  // The reserved check comes first, so a reserved combination gets its own refusal even in a
  // session without global shortcuts.
  if (!shortcuts.available()) return Error{kNoGlobalShortcuts};

  // The combination already held, perhaps spelled differently, is not registered again; only the
  // stored text changes.
  if (previous.registered && previous.identity == combination.id()) {
    Status stored = store_window_shortcut_preference(db, text);
    if (!stored.ok()) return Error{stored.error()};
    return shortcut_record(text, true);
  }

  Status registered = shortcuts.register_combination(combination);
  // The service's error text is appended after kTaken.
  if (!registered.ok()) return Error{kTaken + registered.error()};
  // The record is updated before storing, so presses of the new combination are recognised at
  // once; a store failure rolls the record back along with the registration.
  write_registration(state, {true, combination.id()});
  Status stored = store_window_shortcut_preference(db, text);
  if (!stored.ok()) {
    (void)shortcuts.unregister_combination(combination);
    write_registration(state, previous);
    return Error{stored.error()};
  }

  // A previous text that was wanted but not registered may name the very
  // combination just registered; releasing it would drop the new
  // registration while the record says it is held.
  if (!names_combination(previous_text.value(), combination)) {
    // The old combination is released last, so every failure before this point leaves it held and
    // the record pointing at it.
    Status released = unregister_text(shortcuts, previous_text.value());
    // Every step is undone: the new combination is released, and the record and the stored text
    // are restored.
    if (!released.ok()) {
      (void)shortcuts.unregister_combination(combination);
      write_registration(state, previous);
      (void)store_window_shortcut_preference(db, previous_text.value());
      return Error{released.error()};
    }
  }
  return shortcut_record(text, true);
}

}  // namespace

// Stops at the first failing step, and the error is prefixed with that step's name.
Status show_and_focus(platform::Desktop& desktop) {
  platform::MainWindow* window = desktop.find_main_window();
  if (window == nullptr) return Error{kNoMainWindow};
  Status shown = window->show();
  if (!shown.ok()) return prefixed("show desktop window", shown.error());
  Status restored = window->restore();
  if (!restored.ok()) return prefixed("restore desktop window", restored.error());
  Status focused = window->focus();
  if (!focused.ok()) return prefixed("focus desktop window", focused.error());
  return {};
}

Status bring_up_main_window(platform::Desktop& desktop, platform::Foreground& foreground,
                            PreviousApplicationState& previous, const std::string& cause) {
  platform::MainWindow* window = desktop.find_main_window();
  if (window == nullptr) return Error{kNoMainWindow};
  Result<bool> visible = window->is_visible();
  if (!visible.ok()) return prefixed("read desktop window visibility", visible.error());
  // Shown already, the window in front may be this one: the application
  // recorded before stays the one to type into.
  if (!visible.value()) {
    std::optional<platform::ForeignWindow> active = foreground.active();
    std::lock_guard<std::mutex> lock(previous.mutex);
    previous.window = active;
    previous.recorded_at = std::chrono::steady_clock::now();
    // Set only when an application was found, so that the next focus keeps this record instead of
    // clearing it.
    previous.awaiting_focus = active.has_value();
  }
  Status shown = show_and_focus(desktop);
  // The event goes out only when every step succeeded, carrying the cause, for example "shortcut"
  // from toggle_main_window.
  if (shown.ok()) desktop.emit(kShownEvent, Json{{"cause", cause}});
  return shown;
}

Status toggle_main_window(platform::Desktop& desktop, platform::Foreground& foreground,
                          PreviousApplicationState& previous) {
  platform::MainWindow* window = desktop.find_main_window();
  if (window == nullptr) return Error{kNoMainWindow};
  Result<bool> visible = window->is_visible();
  if (!visible.ok()) return prefixed("read desktop window visibility", visible.error());
  if (visible.value()) {
    Status hidden = window->hide();
    if (!hidden.ok()) return prefixed("hide desktop window", hidden.error());
    return {};
  }
  return bring_up_main_window(desktop, foreground, previous, "shortcut");
}

// The first focus after a recorded application only clears the flag. Any later focus, or one with
// no record pending, forgets the recorded application.
void note_main_window_focused(PreviousApplicationState& previous) {
  std::lock_guard<std::mutex> lock(previous.mutex);
  if (previous.awaiting_focus) {
    previous.awaiting_focus = false;
  } else {
    previous.window.reset();
  }
}

Status register_window_shortcut_at_startup(const LocalDb& db, WindowShortcutState& state,
                                           platform::ShortcutService& shortcuts) {
  Result<std::string> text = read_window_shortcut_preference(db);
  if (!text.ok()) return Error{text.error()};
  // An empty preference means switched off: the record is cleared and nothing is registered.
  if (text.value().empty()) {
    write_registration(state, {false, 0});
    return {};
  }
  Result<KeyCombination> combination = validate_accelerator(text.value());
  // No reserved or availability check here. A failure returns before the record is written.
  if (!combination.ok()) return Error{combination.error()};
  Status registered = shortcuts.register_combination(combination.value());
  if (!registered.ok()) return prefixed("register desktop window shortcut", registered.error());
  write_registration(state, {true, combination.value().id()});
  return {};
}

// Matches by id, and only while the record says the combination is registered.
bool is_window_shortcut(WindowShortcutState& state, const KeyCombination& pressed) {
  const Registration current = read_registration(state);
  return current.registered && current.identity == pressed.id();
}

void register_window_shortcut_commands(CommandTable& table, const LocalDb& db,
                                       WindowShortcutState& state,
                                       platform::ShortcutService& shortcuts,
                                       std::string toggle_command) {
  // The handlers keep pointers, so db, state and shortcuts must outlive the table.
  const LocalDb* store = &db;
  WindowShortcutState* record = &state;
  platform::ShortcutService* service = &shortcuts;

  table.add("desktop_get_window_shortcut", {},
            [store, record, service, toggle_command](const Args&) -> Result<Json> {
              Result<std::string> shortcut = read_window_shortcut_preference(*store);
              if (!shortcut.ok()) return Error{shortcut.error()};
              return with_session_fields(
                  shortcut_record(shortcut.value(), read_registration(*record).registered), *service,
                  toggle_command);
            });

  // The text goes to set_window_shortcut as given, and there it is trimmed; a blank text switches
  // the shortcut off.
  table.add("desktop_set_window_shortcut", {{"shortcut", ArgType::Text}},
            [store, record, service, toggle_command](const Args& args) -> Result<Json> {
              return with_session_fields(
                  set_window_shortcut(*store, *record, *service, args.text("shortcut")), *service,
                  toggle_command);
            });
}

}  // namespace lumeno
