// Insertion of a prepared text into another application's text field: armed
// for the insertion shortcut, or in one step into the application that was in
// front before the window shortcut showed the main window. A single line is
// typed as if the user had typed it; a text with line breaks or tabs arrives
// as one paste, since those keys would send, run or move the focus. Outcomes
// of armed insertions reach the page as the event `desktop-insert-result`.
//
// The insertion shortcut is held only while a text is armed, and Esc only
// while a text is being typed: both belong to the user's other applications
// the rest of the time.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>

#include "accelerator.h"
#include "bridge/bridge.h"
#include "host_platform.h"
#include "host_state.h"
#include "thread_group.h"

namespace lumeno {

// The text rules of both insertion commands; the text is taken as received.
Status validate_insertion_text(const std::string& text);

// How long an armed insertion and a recorded previous application last, and
// the clock they are measured with.
struct InsertionTiming {
  std::chrono::steady_clock::duration expiry = std::chrono::seconds(20);
  std::chrono::steady_clock::duration previous_lifetime = std::chrono::minutes(2);
  std::function<std::chrono::steady_clock::time_point()> now = std::chrono::steady_clock::now;
};

// Owns the expiry and insertion threads it starts.
class Insertion {
 public:
  // `state`, `previous` and what `platform` refers to must outlive this
  // object; `shortcut` is the parsed insertion shortcut.
  Insertion(InsertionState& state, PreviousApplicationState& previous, HostPlatform platform,
            KeyCombination shortcut, InsertionTiming timing = {});
  Insertion(const Insertion&) = delete;
  Insertion& operator=(const Insertion&) = delete;

  const KeyCombination& shortcut() const { return shortcut_; }
  const KeyCombination& cancel_key() const { return cancel_key_; }

  // desktop_arm_insert, desktop_insert_into_previous_app (deferred: it
  // answers once the text is typed), desktop_cancel_insert and
  // desktop_get_insert_permission_status. This object must outlive `table`.
  void register_commands(CommandTable& table);

  // Main thread, on every press of the insertion shortcut: releases the
  // shortcut and starts an insertion thread that delivers the armed text to
  // the focused window.
  void on_shortcut_pressed();

  // Main thread, on a press of Esc while a text is being typed: stops it.
  void on_cancel_pressed();

 private:
  // What reached the target of an insertion.
  struct Delivery {
    std::size_t typed;
    std::size_t total;
    platform::Interruption interruption;
  };

  Result<Json> arm(const std::string& text);
  void insert_into_previous_app(const std::string& text, Reply reply);
  Result<Json> cancel();
  Json permission_status();

  void expire(std::uint64_t number);
  void finish_press(Result<std::string> taken);
  Result<std::string> take_armed();
  // Main thread: lets the insertion shortcut go unless a text is armed.
  void release_shortcut_unless_armed();
  Result<Delivery> deliver(const std::string& text);
  Result<Delivery> paste(platform::TypingSession& session, const std::string& text,
                         std::size_t total);
  // Esc goes to the running session while it types.
  void hold_cancel_key(platform::TypingSession* session);
  // Off the main thread: shows the main window again, then emits `result`.
  void report_failure(Json result);

  // Runs `body` on a thread of its own; false (with a diagnostic) when no
  // thread can be started.
  bool start_thread(std::function<void()> body);

  InsertionState& state_;
  PreviousApplicationState& previous_;
  HostPlatform platform_;
  KeyCombination shortcut_;
  KeyCombination cancel_key_;
  InsertionTiming timing_;

  std::mutex session_mutex_;
  platform::TypingSession* typing_ = nullptr;  // the session typing now

  ThreadGroup threads_;  // last: its threads end before what they use
};

}  // namespace lumeno
