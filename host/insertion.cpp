/*
 * Puts a text from the page into another application's input, in two ways. Arming stores the text
 * in the shared `InsertionState`, takes the global insertion shortcut and hides the main window. A
 * press of the shortcut takes the text back out, releases the shortcut and delivers the text on a
 * new thread, while an expiry thread drops an unused text after `timing_.expiry`. The one-step
 * path instead activates the window recorded in `PreviousApplicationState` and delivers there at
 * once. Results go back as a deferred reply or as the desktop-insert-result event, and failures
 * show the main window again.
 */
#include "insertion.h"

#include <cstdio>

#include "window_shortcut.h"

namespace lumeno {
namespace {

// The limit is in bytes: `validate_insertion_text` compares it with `text.size()`.
constexpr std::size_t kLongestText = 100000;
constexpr char kResultEvent[] = "desktop-insert-result";

constexpr char kEmpty[] = "没有可插入的内容。";
constexpr char kTooLong[] = "内容过长，请使用复制后手动粘贴。";
constexpr char kUnsupportedCharacter[] = "内容包含不支持的字符，请使用复制后手动粘贴。";
constexpr char kShortcutUnavailable[] = "全局快捷键不可用，可能已被其他应用占用；请使用复制。";
constexpr char kNoMainWindow[] = "主窗口不可用，无法准备插入。";
constexpr char kHideFailed[] = "隐藏 Lumeno 窗口失败：";
constexpr char kOneStepUnsupported[] = "当前系统暂不支持一键插入，请使用复制。";
constexpr char kNothingArmed[] = "没有待插入的内容。请回到 Lumeno 后重新点击“插入”。";
constexpr char kPressedTooLate[] = "插入已超时。请重新点击“插入”，再切回目标输入框。";
constexpr char kExpired[] = "插入已超时，内容未写入。请重新点击“插入”，或使用复制。";
constexpr char kCannotType[] = "无法向当前窗口输入。请聚焦普通文本框；管理员权限窗口请使用复制。";
constexpr char kTypingFailed[] = "插入失败。请确认目标是普通文本输入框；管理员权限窗口请使用复制。";
constexpr char kInserted[] = "已插入到当前输入框；内容尚未发送。";
// Each template holds `{typed}` and `{total}` once, as `replaced` substitutes only the first
// occurrence.
constexpr char kFocusMoved[] = "焦点已切换，已输入 {typed}/{total} 个字符，其余内容未发送。";
constexpr char kCancelled[] = "已取消输入，已输入 {typed}/{total} 个字符，其余内容未发送。";

// How long a paste target may take to ask for the clipboard's text.
constexpr auto kPasteReadTimeout = std::chrono::seconds(3);

constexpr char kNoPreflight[] = "当前系统不使用 macOS 插入权限预检。";
constexpr char kNoPermissionNeeded[] = "当前系统无需辅助功能授权，可以直接模拟键盘输入。";

// Details the user never sees go to standard error.
void diagnose(const std::string& what, const std::string& error) {
  std::fprintf(stderr, "desktop insertion: %s: %s\n", what.c_str(), error.c_str());
}

// Line breaks and tabs typed as keys would send a chat message, run a shell
// line or a notebook cell, or move the focus: such texts go as one paste.
bool needs_paste(const std::string& text) { return text.find_first_of("\n\r\t") != std::string::npos; }

// Counts every byte that is not a UTF-8 continuation byte (10xxxxxx); "héy" has 4 bytes and counts
// 3.
std::size_t count_characters(const std::string& text) {
  std::size_t count = 0;
  for (unsigned char byte : text) count += (byte & 0xC0) != 0x80;
  return count;
}

// `name` must occur in `text`: with `find` returning npos, `std::string::replace` throws
// `out_of_range`.
std::string replaced(std::string text, const std::string& name, std::size_t value) {
  const std::size_t at = text.find(name);
  return text.replace(at, name.size(), std::to_string(value));
}

// The answer fields of an insertion stopped part-way: the page words the
// notice from `interruption`, `typed` and `total`; `message` is the host's text.
Json interruption_fields(platform::Interruption interruption, std::size_t typed, std::size_t total) {
  // Any interruption other than `FocusMoved` is reported as "cancelled".
  const bool moved = interruption == platform::Interruption::FocusMoved;
  return Json{{"interruption", moved ? "focus_moved" : "cancelled"},
              {"typed", typed},
              {"total", total},
              {"message", replaced(replaced(moved ? kFocusMoved : kCancelled, "{typed}", typed),
                                   "{total}", total)}};
}

Json failure(const std::string& message) { return Json{{"ok", false}, {"message", message}}; }

}  // namespace

// Both entry points check this before changing any state or touching a window.
Status validate_insertion_text(const std::string& text) {
  if (text.empty()) return Error{kEmpty};
  if (text.size() > kLongestText) return Error{kTooLong};
  // A text containing an embedded NUL is refused.
  if (text.find('\0') != std::string::npos) return Error{kUnsupportedCharacter};
  return {};
}

Insertion::Insertion(InsertionState& state, PreviousApplicationState& previous,
                     HostPlatform platform, KeyCombination shortcut, InsertionTiming timing)
    : state_(state),
      previous_(previous),
      platform_(platform),
      shortcut_(std::move(shortcut)),
      cancel_key_(parse_accelerator("Escape").value()),
      timing_(std::move(timing)) {}

void Insertion::register_commands(CommandTable& table) {
  table.add("desktop_arm_insert", {{"text", ArgType::Text}},
            [this](const Args& args) { return arm(args.text("text")); });
  // Deferred: the reply is given later, through the main loop, by the thread that types.
  table.add_deferred("desktop_insert_into_previous_app", {{"text", ArgType::Text}},
                     [this](const Args& args, Reply reply) {
                       insert_into_previous_app(args.text("text"), std::move(reply));
                     });
  table.add("desktop_cancel_insert", {}, [this](const Args&) { return cancel(); });
  table.add("desktop_get_insert_permission_status", {},
            [this](const Args&) -> Result<Json> { return permission_status(); });
}

void Insertion::on_shortcut_pressed() {
  // `take_armed` empties the slot even for a late press, so one arming can be typed at most once.
  Result<std::string> taken = take_armed();
  // Released before typing: the paste keys of a terminal are this very shortcut.
  release_shortcut_unless_armed();
  // Delivery runs on its own thread so the press handler returns at once. That thread also reports
  // a refused press, such as one with nothing armed.
  start_thread([this, taken = std::move(taken)] { finish_press(taken); });
}

void Insertion::on_cancel_pressed() {
  std::lock_guard<std::mutex> lock(session_mutex_);
  // `typing_` is set only while text is typed key by key, so Esc at any other time, including
  // during a paste, does nothing.
  if (typing_ != nullptr) typing_->cancel();
}

Result<Json> Insertion::arm(const std::string& text) {
  Status valid = validate_insertion_text(text);
  if (!valid.ok()) return Error{valid.error()};
  if (!platform_.shortcuts.available()) return Error{kOneStepUnsupported};
  // The shortcut is taken only when it is not already held. The platform's error goes to standard
  // error, and the page gets the generic text.
  if (!platform_.shortcuts.is_registered(shortcut_)) {
    Status grabbed = platform_.shortcuts.register_combination(shortcut_);
    if (!grabbed.ok()) {
      diagnose("take the insertion shortcut", grabbed.error());
      return Error{kShortcutUnavailable};
    }
  }

  // The number ties each expiry thread to its own arming. For example, arm (0), then arm again
  // (1): when the expiry for 0 fires it finds 1 and leaves the text alone.
  const std::uint64_t number = state_.arming_counter.fetch_add(1);
  const auto armed_at = timing_.now();
  {
    std::lock_guard<std::mutex> lock(state_.mutex);
    // A new arming replaces any text armed before it.
    state_.armed = ArmedInsertion{text, armed_at, number};
  }
  // An arming that fails from here on is dropped with the shortcut, which
  // would otherwise stay taken with no expiry to let it go.
  const auto drop = [this](std::string error) -> Result<Json> {
    (void)cancel();
    return Error{std::move(error)};
  };
  platform::MainWindow* window = platform_.desktop.find_main_window();
  // From here on a failure goes through `drop`, which clears the text and releases the shortcut.
  if (window == nullptr) return drop(kNoMainWindow);
  Status hidden = window->hide();
  if (!hidden.ok()) return drop(kHideFailed + hidden.error());
  if (!start_thread([this, number] { expire(number); })) return drop(kTypingFailed);
  // Tells the page which shortcut to press and the expiry in whole seconds.
  return Json{{"shortcut", kInsertionShortcut},
              {"expires_in_seconds",
               std::chrono::duration_cast<std::chrono::seconds>(timing_.expiry).count()}};
}

void Insertion::insert_into_previous_app(const std::string& text, Reply reply) {
  Status valid = validate_insertion_text(text);
  if (!valid.ok()) return reply(Error{valid.error()});
  std::optional<platform::ForeignWindow> target;
  {
    std::lock_guard<std::mutex> lock(previous_.mutex);
    // A recorded window older than `previous_lifetime` is ignored, and the call answers
    // `kOneStepUnsupported`.
    if (timing_.now() - previous_.recorded_at <= timing_.previous_lifetime) target = previous_.window;
  }
  if (!target || !platform_.foreground.exists(*target)) return reply(Error{kOneStepUnsupported});
  platform::MainWindow* window = platform_.desktop.find_main_window();
  if (window == nullptr) return reply(Error{kNoMainWindow});
  // An armed text is given up: its shortcut is the paste keys of a terminal.
  (void)cancel();
  Status hidden = window->hide();
  if (!hidden.ok()) return reply(Error{kHideFailed + hidden.error()});

  const bool started = start_thread([this, text, target = *target, reply] {
    Status activated = platform_.foreground.activate(target);
    if (!activated.ok()) diagnose("activate the previous application", activated.error());
    // If activation fails, nothing is typed and the page gets `kOneStepUnsupported`.
    Result<Delivery> done = activated.ok() ? deliver(text) : Result<Delivery>(Error{kOneStepUnsupported});
    Result<Json> answer = Json{{"automatic", true}};
    if (!done.ok()) {
      answer = Error{done.error()};
    } else if (done.value().interruption != platform::Interruption::Uninterrupted) {
      answer = Json{{"automatic", false}};
      answer.value().update(
          interruption_fields(done.value().interruption, done.value().typed, done.value().total));
    }
    if (!done.ok() || done.value().interruption != platform::Interruption::Uninterrupted) {
      // On a failure or interruption the window is shown again. This is posted before the reply,
      // so it runs first.
      platform_.desktop.post_to_main([this] { (void)show_and_focus(platform_.desktop); });
    }
    platform_.desktop.post_to_main([reply, answer] { reply(answer); });
  });
  // The window was already hidden, so it is shown again before the error reply.
  if (!started) {
    (void)show_and_focus(platform_.desktop);
    reply(Error{kTypingFailed});
  }
}

Result<Json> Insertion::cancel() {
  {
    std::lock_guard<std::mutex> lock(state_.mutex);
    // The slot is cleared first, so `release_shortcut_unless_armed` finds it empty and lets the
    // shortcut go.
    state_.armed.reset();
  }
  release_shortcut_unless_armed();
  return Json(nullptr);
}

void Insertion::release_shortcut_unless_armed() {
  {
    std::lock_guard<std::mutex> lock(state_.mutex);
    // The shortcut stays taken while a text is armed, for example when a posted release from an
    // older expiry runs after a new arming.
    if (state_.armed) return;
  }
  if (!platform_.shortcuts.is_registered(shortcut_)) return;
  Status released = platform_.shortcuts.unregister_combination(shortcut_);
  if (!released.ok()) diagnose("release the insertion shortcut", released.error());
}

// Ready when the one-step insertion can work here: typing, and handing the
// focus back to the application used before.
Json Insertion::permission_status() {
  // Both typing and handing the focus back are required, and "supported" and "ready" carry the
  // same value.
  const bool ready = platform_.keyboard.available() && platform_.foreground.available();
  return Json{{"supported", ready},
              {"ready", ready},
              {"accessibility",
               {{"ready", ready}, {"message", ready ? kNoPermissionNeeded : kNoPreflight}}}};
}

void Insertion::expire(std::uint64_t number) {
  // When `sleep_unless_stopping` returns false, nothing is dropped or reported.
  if (!threads_.sleep_unless_stopping(timing_.expiry)) return;
  bool removed = false;
  {
    std::lock_guard<std::mutex> lock(state_.mutex);
    // Only the arming this thread was started for is dropped. A newer one has a different number.
    if (state_.armed && state_.armed->number == number) {
      state_.armed.reset();
      removed = true;
    }
  }
  if (!removed) return;
  // The release is posted to the main loop, like the Esc changes in `hold_cancel_key`.
  platform_.desktop.post_to_main([this] { release_shortcut_unless_armed(); });
  report_failure(failure(kExpired));
}

void Insertion::finish_press(Result<std::string> taken) {
  if (!taken.ok()) return report_failure(failure(taken.error()));
  Result<Delivery> done = deliver(taken.value());
  if (!done.ok()) return report_failure(failure(done.error()));
  if (done.value().interruption != platform::Interruption::Uninterrupted) {
    Json result{{"ok", false}};
    result.update(interruption_fields(done.value().interruption, done.value().typed, done.value().total));
    return report_failure(std::move(result));
  }
  // A success emits the event without showing the main window.
  platform_.desktop.emit(kResultEvent, Json{{"ok", true}, {"message", kInserted}});
}

Result<std::string> Insertion::take_armed() {
  std::optional<ArmedInsertion> armed;
  {
    std::lock_guard<std::mutex> lock(state_.mutex);
    // The swap empties the shared slot under the lock, so two presses cannot both take the text.
    armed.swap(state_.armed);
  }
  if (!armed) return Error{kNothingArmed};
  // Checked here as well, because a press can arrive after expiry but before the expiry thread has
  // dropped the text.
  if (timing_.now() - armed->armed_at > timing_.expiry) return Error{kPressedTooLate};
  return std::move(armed->text);
}

Result<Insertion::Delivery> Insertion::deliver(const std::string& text) {
  Result<std::unique_ptr<platform::TypingSession>> opened = platform_.keyboard.open();
  if (!opened.ok()) {
    diagnose("set up typing", opened.error());
    return Error{kCannotType};
  }
  platform::TypingSession& session = *opened.value();
  const std::size_t total = count_characters(text);
  // Texts with line breaks or tabs go through the clipboard. `total` is the character count either
  // way.
  if (needs_paste(text)) return paste(session, text, total);

  // Esc is held only around key-by-key typing, and it is cleared right after, whether typing
  // succeeded or failed.
  hold_cancel_key(&session);
  Result<platform::TypingProgress> typed = session.type(text);
  hold_cancel_key(nullptr);
  if (!typed.ok()) {
    diagnose("type", typed.error());
    return Error{kTypingFailed};
  }
  return Delivery{typed.value().characters, total, typed.value().interruption};
}

Result<Insertion::Delivery> Insertion::paste(platform::TypingSession& session,
                                             const std::string& text, std::size_t total) {
  Result<std::unique_ptr<platform::ClipboardLoan>> loan = platform_.clipboard.lend(text);
  if (!loan.ok()) {
    diagnose("put the text on the clipboard", loan.error());
    return Error{kTypingFailed};
  }
  loan.value()->forget_reads();
  Result<platform::Interruption> pasted = session.paste();
  if (!pasted.ok()) {
    diagnose("press the paste keys", pasted.error());
    return Error{kTypingFailed};
  }
  // An interrupted paste counts zero characters typed.
  if (pasted.value() != platform::Interruption::Uninterrupted) return Delivery{0, total, pasted.value()};
  // The user's clipboard comes back when the loan ends, once the target has
  // taken the text.
  if (!loan.value()->wait_until_read(kPasteReadTimeout)) {
    diagnose("paste", "the focused window did not ask for the text");
    return Error{kTypingFailed};
  }
  return Delivery{total, total, platform::Interruption::Uninterrupted};
}

void Insertion::hold_cancel_key(platform::TypingSession* session) {
  {
    std::lock_guard<std::mutex> lock(session_mutex_);
    // This is the same lock that `on_cancel_pressed` takes before it cancels the session.
    typing_ = session;
  }
  // Posted in order, so the last word is the state when it runs.
  platform_.desktop.post_to_main([this] {
    bool typing = false;
    {
      std::lock_guard<std::mutex> lock(session_mutex_);
      typing = typing_ != nullptr;
    }
    platform::ShortcutService& shortcuts = platform_.shortcuts;
    // The registration changes only when it differs from the current `typing_`. If typing is set
    // and then cleared before either post runs, both posts find false, and Esc is never taken.
    if (typing == shortcuts.is_registered(cancel_key_)) return;
    Status changed = typing ? shortcuts.register_combination(cancel_key_)
                            : shortcuts.unregister_combination(cancel_key_);
    // Without Esc the typing still stops when the focus moves.
    if (!changed.ok()) diagnose("hold Esc", changed.error());
  });
}

void Insertion::report_failure(Json result) {
  // The show is posted to the main loop, while the event is emitted from the calling thread.
  platform_.desktop.post_to_main([this] { (void)show_and_focus(platform_.desktop); });
  platform_.desktop.emit(kResultEvent, result);
}

bool Insertion::start_thread(std::function<void()> body) {
  // `start` returns the refusal text when no thread was started. It is logged, and the caller gets
  // false.
  std::optional<std::string> refused = threads_.start(std::move(body));
  if (refused) diagnose("start a thread", *refused);
  return !refused;
}

}  // namespace lumeno
