#include "insertion.h"

#include <cstdio>
#include <system_error>

#include "window_shortcut.h"

namespace lumeno {
namespace {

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

constexpr char kNoPreflight[] = "当前系统不使用 macOS 插入权限预检。";
constexpr char kNoPermissionNeeded[] = "当前系统无需辅助功能授权，可以直接模拟键盘输入。";

// Details the user never sees go to standard error.
void diagnose(const std::string& what, const std::string& error) {
  std::fprintf(stderr, "desktop insertion: %s: %s\n", what.c_str(), error.c_str());
}

}  // namespace

Status validate_insertion_text(const std::string& text) {
  if (text.empty()) return Error{kEmpty};
  if (text.size() > kLongestText) return Error{kTooLong};
  if (text.find('\0') != std::string::npos) return Error{kUnsupportedCharacter};
  return {};
}

Insertion::Insertion(InsertionState& state, PreviousApplicationState& previous,
                     HostPlatform platform, KeyCombination shortcut, InsertionTiming timing)
    : state_(state),
      previous_(previous),
      platform_(platform),
      shortcut_(std::move(shortcut)),
      timing_(std::move(timing)) {}

Insertion::~Insertion() {
  std::vector<Worker> workers;
  {
    std::lock_guard<std::mutex> lock(threads_mutex_);
    stopping_ = true;
    workers.swap(workers_);
  }
  stopping_changed_.notify_all();
  for (Worker& worker : workers) worker.thread.join();
}

void Insertion::register_commands(CommandTable& table) {
  table.add("desktop_arm_insert", {{"text", ArgType::Text}},
            [this](const Args& args) { return arm(args.text("text")); });
  table.add_deferred("desktop_insert_into_previous_app", {{"text", ArgType::Text}},
                     [this](const Args& args, Reply reply) {
                       insert_into_previous_app(args.text("text"), std::move(reply));
                     });
  table.add("desktop_cancel_insert", {}, [this](const Args&) { return cancel(); });
  table.add("desktop_get_insert_permission_status", {},
            [this](const Args&) -> Result<Json> { return permission_status(); });
}

void Insertion::on_shortcut_pressed() {
  start_thread([this] { finish_press(); });
}

Result<Json> Insertion::arm(const std::string& text) {
  Status valid = validate_insertion_text(text);
  if (!valid.ok()) return Error{valid.error()};
  if (!platform_.shortcuts.is_registered(shortcut_)) return Error{kShortcutUnavailable};

  const std::uint64_t number = state_.arming_counter.fetch_add(1);
  const auto armed_at = timing_.now();
  {
    std::lock_guard<std::mutex> lock(state_.mutex);
    state_.armed = ArmedInsertion{text, armed_at, number};
  }
  // From here on a failure leaves the text armed without an expiry thread;
  // a late press finds it too old.
  platform::MainWindow* window = platform_.desktop.find_main_window();
  if (window == nullptr) return Error{kNoMainWindow};
  Status hidden = window->hide();
  if (!hidden.ok()) return Error{kHideFailed + hidden.error()};
  start_thread([this, number] { expire(number); });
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
    target = previous_.window;
  }
  if (!target || !platform_.foreground.exists(*target)) return reply(Error{kOneStepUnsupported});
  platform::MainWindow* window = platform_.desktop.find_main_window();
  if (window == nullptr) return reply(Error{kNoMainWindow});
  Status hidden = window->hide();
  if (!hidden.ok()) return reply(Error{kHideFailed + hidden.error()});

  const bool started = start_thread([this, text, target = *target, reply] {
    Status activated = platform_.foreground.activate(target);
    if (!activated.ok()) diagnose("activate the previous application", activated.error());
    Status done = activated.ok() ? type_into_focus(text) : Status(Error{kOneStepUnsupported});
    if (!done.ok()) {
      platform_.desktop.post_to_main([this] { (void)show_and_focus(platform_.desktop); });
    }
    platform_.desktop.post_to_main([reply, done] {
      reply(done.ok() ? Result<Json>(Json{{"automatic", true}}) : Result<Json>(Error{done.error()}));
    });
  });
  if (!started) {
    (void)show_and_focus(platform_.desktop);
    reply(Error{kTypingFailed});
  }
}

Result<Json> Insertion::cancel() {
  std::lock_guard<std::mutex> lock(state_.mutex);
  state_.armed.reset();
  return Json(nullptr);
}

Json Insertion::permission_status() {
  const bool ready = platform_.keyboard.available();
  return Json{{"supported", ready},
              {"ready", ready},
              {"accessibility",
               {{"ready", ready}, {"message", ready ? kNoPermissionNeeded : kNoPreflight}}}};
}

void Insertion::expire(std::uint64_t number) {
  if (!sleep_until_expiry()) return;
  bool removed = false;
  {
    std::lock_guard<std::mutex> lock(state_.mutex);
    if (state_.armed && state_.armed->number == number) {
      state_.armed.reset();
      removed = true;
    }
  }
  if (removed) report_failure(kExpired);
}

void Insertion::finish_press() {
  Result<std::string> taken = take_armed();
  Status typed = taken.ok() ? type_into_focus(taken.value()) : Status(Error{taken.error()});
  if (!typed.ok()) return report_failure(typed.error());
  platform_.desktop.emit(kResultEvent, Json{{"ok", true}, {"message", kInserted}});
}

Result<std::string> Insertion::take_armed() {
  std::optional<ArmedInsertion> armed;
  {
    std::lock_guard<std::mutex> lock(state_.mutex);
    armed.swap(state_.armed);
  }
  if (!armed) return Error{kNothingArmed};
  if (timing_.now() - armed->armed_at > timing_.expiry) return Error{kPressedTooLate};
  return std::move(armed->text);
}

Status Insertion::type_into_focus(const std::string& text) {
  Result<std::unique_ptr<platform::TypingSession>> session = platform_.keyboard.open();
  if (!session.ok()) {
    diagnose("set up typing", session.error());
    return Error{kCannotType};
  }
  Status typed = session.value()->type(text);
  if (!typed.ok()) {
    diagnose("type", typed.error());
    return Error{kTypingFailed};
  }
  return {};
}

void Insertion::report_failure(const std::string& message) {
  platform_.desktop.post_to_main([this] { (void)show_and_focus(platform_.desktop); });
  platform_.desktop.emit(kResultEvent, Json{{"ok", false}, {"message", message}});
}

bool Insertion::start_thread(std::function<void()> body) {
  std::lock_guard<std::mutex> lock(threads_mutex_);
  // Join the threads that have finished so the list stays short.
  for (auto it = workers_.begin(); it != workers_.end();) {
    if (it->finished->load()) {
      it->thread.join();
      it = workers_.erase(it);
    } else {
      ++it;
    }
  }
  auto finished = std::make_shared<std::atomic<bool>>(false);
  try {
    std::thread thread([body = std::move(body), finished] {
      body();
      finished->store(true);
    });
    workers_.push_back({std::move(thread), finished});
  } catch (const std::system_error& error) {
    diagnose("start a thread", error.what());
    return false;
  }
  return true;
}

bool Insertion::sleep_until_expiry() {
  std::unique_lock<std::mutex> lock(threads_mutex_);
  return !stopping_changed_.wait_for(lock, timing_.expiry, [this] { return stopping_; });
}

}  // namespace lumeno
