// Simulated typing into the window that has the keyboard focus, as if the
// user had typed the text there, and the paste keys of that window.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "bridge/result.h"

namespace lumeno::platform {

// Why a typing session stopped before the end of its text.
enum class Interruption {
  Uninterrupted,
  FocusMoved,  // the keyboard focus left the window that had it when the session opened
  Cancelled,   // the user pressed Esc
};

struct TypingProgress {
  std::size_t characters = 0;  // code points delivered
  Interruption interruption = Interruption::Uninterrupted;
};

// One typing session; destroying it releases every key it holds down and
// undoes any change it made to the keyboard mapping.
class TypingSession {
 public:
  virtual ~TypingSession() = default;

  // Types `text` (UTF-8): every character exactly once and in order, a line
  // feed as the Enter key, a tab as the Tab key, every other character as
  // Unicode keyboard input. Returns once the focused application has handled
  // every key, or at once when the focus moves or the session is cancelled.
  // Fails when the events cannot be delivered.
  virtual Result<TypingProgress> type(const std::string& text) = 0;

  // Presses the focused window's paste keys: Ctrl+Shift+V in a terminal
  // (whose bracketed paste keeps a shell from running the text), Ctrl+V
  // anywhere else. Interrupted, without a key sent, when the focus has moved.
  virtual Result<Interruption> paste() = 0;

  // Thread-safe: ends a running `type` before its next key, as Cancelled.
  virtual void cancel() = 0;
};

// Thread-safe. Sessions of one process take turns: `open` waits while
// another session of this process is typing.
class Keyboard {
 public:
  virtual ~Keyboard() = default;

  // Whether this session can simulate typing at all.
  virtual bool available() = 0;

  // Sets up a session once the user has released every key (typed text would
  // otherwise combine with a held modifier such as Ctrl). Fails when typing
  // is not available or keys stay held for several seconds.
  virtual Result<std::unique_ptr<TypingSession>> open() = 0;
};

// The session's facility (Linux: the X11 XTEST extension, unavailable in a
// Wayland session, whose own windows its keys never reach; Windows: SendInput,
// paced by the target's repaints since Windows reports no other sign that a
// window has read its keys).
std::unique_ptr<Keyboard> make_keyboard();

}  // namespace lumeno::platform
