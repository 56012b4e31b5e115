// Simulated typing into the window that has the keyboard focus, as if the
// user had typed the text there. The clipboard is never touched.
#pragma once

#include <memory>
#include <string>

#include "result.h"

namespace lumeno::platform {

// One typing session; destroying it releases every key it holds down and
// undoes any change it made to the keyboard mapping.
class TypingSession {
 public:
  virtual ~TypingSession() = default;

  // Types `text` (UTF-8): every character exactly once and in order, a line
  // feed as the Enter key, a tab as the Tab key, every other character as
  // Unicode keyboard input. Fails when the events cannot be delivered.
  virtual Status type(const std::string& text) = 0;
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

// The session's facility (Linux: the X11 XTEST extension).
std::unique_ptr<Keyboard> make_keyboard();

}  // namespace lumeno::platform
