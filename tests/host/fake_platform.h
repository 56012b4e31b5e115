// Stand-ins for the platform services the host's commands use, recording
// what was asked of them in one log, in order. Thread-safe: insertion
// threads reach them too. Posted main-loop work runs at once.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "host_platform.h"

namespace lumeno::testing {

// The shared log and the failures the fakes are told to report.
class FakeLog {
 public:
  // Wakes every thread blocked in wait_for, so a waiter rechecks the entry count after each
  // addition.
  void add(const std::string& entry) {
    std::lock_guard<std::mutex> lock(mutex_);
    entries_.push_back(entry);
    changed_.notify_all();
  }
  // Returns a copy taken under the lock, so the caller can inspect it while other threads keep
  // adding.
  std::vector<std::string> entries() {
    std::lock_guard<std::mutex> lock(mutex_);
    return entries_;
  }
  // Empties only the entries; failures set with fail stay in force. It does not notify, so a
  // thread already in wait_for keeps counting from the cleared log.
  void clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    entries_.clear();
  }
  // The log once it has `count` entries; what there is after a generous bound.
  std::vector<std::string> wait_for(std::size_t count) {
    std::unique_lock<std::mutex> lock(mutex_);
    // The predicate guards against spurious wakeups. After five seconds the log is returned as it
    // stands, possibly shorter than `count`, so callers must check its size. A `count` of zero
    // returns at once.
    changed_.wait_for(lock, std::chrono::seconds(5), [&] { return entries_.size() >= count; });
    return entries_;
  }

  // An operation named here fails with the mapped text.
  void fail(const std::string& operation, const std::string& error) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Setting the same operation again replaces its text. Nothing shown ever removes a failure.
    failures_[operation] = error;
  }
  std::optional<std::string> failure(const std::string& operation) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto found = failures_.find(operation);
    if (found == failures_.end()) return std::nullopt;
    return found->second;
  }

  // Logs `operation` and answers its failure, if one was set.
  Status record(const std::string& operation) {
    add(operation);
    if (auto error = failure(operation)) return Error{*error};
    return {};
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> entries_;
  std::map<std::string, std::string> failures_;
};

class FakeMainWindow : public platform::MainWindow {
 public:
  explicit FakeMainWindow(FakeLog& log) : log_(log) {}
  std::atomic<bool> visible{true};

  Result<bool> is_visible() override {
    // Consults injected failures but never logs, so visibility checks leave no trace in the log.
    if (auto error = log_.failure("is_visible")) return Error{*error};
    return visible.load();
  }
  Status show() override { return change("show", true); }
  Status hide() override { return change("hide", false); }
  Status restore() override { return log_.record("restore"); }
  Status focus() override { return log_.record("focus"); }
  Status close() override { return change("close", false); }

 private:
  // Visibility changes only when the recorded operation succeeds. For example, after fail("hide",
  // "x"), hide() logs "hide" and returns the error, and `visible` stays true.
  Status change(const std::string& operation, bool now_visible) {
    Status done = log_.record(operation);
    if (done.ok()) visible = now_visible;
    return done;
  }
  FakeLog& log_;
};

class FakeDesktop : public platform::Desktop {
 public:
  explicit FakeDesktop(FakeLog& log) : window(log), log_(log) {}
  bool has_window = true;
  FakeMainWindow window;

  // Clearing has_window makes the desktop report that no main window exists.
  platform::MainWindow* find_main_window() override { return has_window ? &window : nullptr; }
  // Runs the task at once on the calling thread, so anything it logs is in the log before
  // post_to_main returns.
  void post_to_main(std::function<void()> task) override { task(); }
  void emit(const std::string& event, const Json& payload) override {
    // Logged as "emit", the event name and the payload's JSON text, separated by spaces. emit
    // cannot be made to fail.
    log_.add("emit " + event + " " + payload.dump());
  }

 private:
  FakeLog& log_;
};

class FakeShortcutService : public platform::ShortcutService {
 public:
  explicit FakeShortcutService(FakeLog& log) : log_(log) {}
  // Combinations another application holds.
  std::set<std::uint32_t> taken;

  // Only reported by available(). register_combination does not consult it.
  bool usable = true;

  void set_handler(platform::ShortcutHandler) override {}
  // Logs with add rather than record, so fail() has no effect here. Only membership in `taken`
  // rejects a combination, and the attempt is logged even when it is rejected.
  Status register_combination(const KeyCombination& combination) override {
    log_.add("register " + combination.to_string());
    std::lock_guard<std::mutex> lock(mutex_);
    if (taken.count(combination.id()) != 0) return Error{combination.to_string() + " is taken"};
    registered_.insert(combination.id());
    return {};
  }
  // Can be made to fail through fail("unregister " plus the combination's text). On failure the
  // combination stays registered. Erasing an id that is absent does nothing.
  Status unregister_combination(const KeyCombination& combination) override {
    Status done = log_.record("unregister " + combination.to_string());
    std::lock_guard<std::mutex> lock(mutex_);
    if (done.ok()) registered_.erase(combination.id());
    return done;
  }
  // Looks up by id(), not by the text used in the log.
  bool is_registered(const KeyCombination& combination) const override {
    std::lock_guard<std::mutex> lock(mutex_);
    return registered_.count(combination.id()) != 0;
  }
  bool available() const override { return usable; }

 private:
  FakeLog& log_;
  mutable std::mutex mutex_;
  std::set<std::uint32_t> registered_;
};

class FakeForeground : public platform::Foreground {
 public:
  explicit FakeForeground(FakeLog& log) : log_(log) {}
  std::optional<platform::ForeignWindow> focused;
  std::set<platform::ForeignWindow> windows;

  // `focused` and `windows` are independent: the focused window need not be among the windows that
  // exist().
  std::optional<platform::ForeignWindow> active() override { return focused; }
  bool available() override { return true; }
  bool exists(platform::ForeignWindow window) override { return windows.count(window) != 0; }
  Status activate(platform::ForeignWindow window) override {
    return log_.record("activate " + std::to_string(window));
  }

 private:
  FakeLog& log_;
};

class FakeKeyboard : public platform::Keyboard {
 public:
  explicit FakeKeyboard(FakeLog& log) : log_(log) {}
  bool usable = true;

  // Only reported here. open() still succeeds when `usable` is false.
  bool available() override { return usable; }
  // The session keeps references to the log and to this keyboard, so the keyboard must outlive
  // every session it opens.
  Result<std::unique_ptr<platform::TypingSession>> open() override {
    Status opened = log_.record("open keyboard");
    if (!opened.ok()) return Error{opened.error()};
    return std::unique_ptr<platform::TypingSession>(new Session(log_, *this));
  }

  // What `type` and `paste` answer instead of success, once each.
  std::optional<platform::TypingProgress> typed;
  std::optional<platform::Interruption> pasted;

 private:
  struct Session : platform::TypingSession {
    Session(FakeLog& log, FakeKeyboard& keyboard) : log(log), keyboard(keyboard) {}
    Result<platform::TypingProgress> type(const std::string& text) override {
      Status done = log.record("type " + text);
      if (!done.ok()) return Error{done.error()};
      // std::exchange clears `typed`, so only the next type call returns the preset progress.
      // Later calls report success again.
      if (auto stopped = std::exchange(keyboard.typed, std::nullopt)) return *stopped;
      std::size_t characters = 0;
      // Counts UTF-8 code points by skipping continuation bytes (10xxxxxx). For "é!", the bytes
      // are C3 A9 21: C3 counts, A9 is skipped and 21 counts, giving 2.
      for (unsigned char byte : text) characters += (byte & 0xC0) != 0x80;
      return platform::TypingProgress{characters, platform::Interruption::Uninterrupted};
    }
    Result<platform::Interruption> paste() override {
      Status done = log.record("paste");
      if (!done.ok()) return Error{done.error()};
      // As with `typed`, `pasted` is consumed by this call. With nothing set, the paste reports
      // Uninterrupted.
      return std::exchange(keyboard.pasted, std::nullopt).value_or(platform::Interruption::Uninterrupted);
    }
    void cancel() override { log.add("cancel"); }
    FakeLog& log;
    FakeKeyboard& keyboard;
  };
  FakeLog& log_;
};

// Logs each loan, its read and its end.
class FakeClipboard : public platform::Clipboard {
 public:
  explicit FakeClipboard(FakeLog& log) : log_(log) {}
  bool read = true;  // whether a paste target asks for the lent text

  Result<std::unique_ptr<platform::ClipboardLoan>> lend(const std::string& text) override {
    Status lent = log_.record("lend " + text);
    if (!lent.ok()) return Error{lent.error()};
    // The loan copies `read` now, so changing it later does not affect loans already handed out.
    return std::unique_ptr<platform::ClipboardLoan>(new Loan(log_, read));
  }

 private:
  struct Loan : platform::ClipboardLoan {
    Loan(FakeLog& log, bool read) : log(log), read(read) {}
    // Destroying the loan is what logs its end, so the log shows when the host released the
    // unique_ptr.
    ~Loan() override { log.add("give back"); }
    // The timeout is ignored. The answer comes at once from the flag captured at lend time.
    bool wait_until_read(std::chrono::milliseconds) override {
      log.add(read ? "read" : "not read");
      return read;
    }
    void forget_reads() override {}
    FakeLog& log;
    bool read;
  };
  FakeLog& log_;
};

// Secrets in memory, by account.
class FakeCredentialStore : public platform::CredentialStore {
 public:
  // Never logs and never fails. An unknown account yields an empty optional inside a success, not
  // an error.
  Result<std::optional<std::string>> read(const std::string& account) override {
    std::lock_guard<std::mutex> lock(mutex_);
    auto found = secrets_.find(account);
    if (found == secrets_.end()) return std::optional<std::string>();
    return std::optional<std::string>(found->second);
  }
  Status write(const std::string& account, const std::string& secret) override {
    std::lock_guard<std::mutex> lock(mutex_);
    secrets_[account] = secret;
    return {};
  }
  Status remove(const std::string& account) override {
    std::lock_guard<std::mutex> lock(mutex_);
    // Removing an account that is absent still succeeds.
    secrets_.erase(account);
    return {};
  }
  void close() override {}

 private:
  std::mutex mutex_;
  std::map<std::string, std::string> secrets_;
};

// Logs the address instead of starting a browser.
class FakeBrowserOpener : public platform::BrowserOpener {
 public:
  explicit FakeBrowserOpener(FakeLog& log) : log_(log) {}

  // The timeout is ignored. `done` is called exactly once, before hand_over returns: with the
  // error when "open <url>" is set to fail, otherwise with exit code 0.
  void hand_over(const std::string& url, std::chrono::milliseconds,
                 platform::HandOverDone done) override {
    Status opened = log_.record("open " + url);
    if (!opened.ok()) {
      done(Error{opened.error()});
      return;
    }
    done(std::optional<int>(0));
  }

 private:
  FakeLog& log_;
};

// Members are built in declaration order, so `log` must stay first for the other fakes to receive
// a constructed log.
struct FakePlatform {
  FakeLog log;
  FakeDesktop desktop{log};
  FakeShortcutService shortcuts{log};
  FakeForeground foreground{log};
  FakeKeyboard keyboard{log};
  FakeCredentialStore credentials;
  FakeBrowserOpener browser{log};
  FakeClipboard clipboard{log};

  // Passes the seven fakes in this order. Of them, only the credential store never touches the
  // log.
  HostPlatform host() { return {desktop, shortcuts, foreground, keyboard, credentials, browser, clipboard}; }
};

}  // namespace lumeno::testing
