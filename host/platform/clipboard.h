// Lending the system clipboard for one paste: a text goes on the clipboard,
// the target application reads it, and the user's own content comes back.
#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "bridge/result.h"

namespace lumeno::platform {

// One lent text on the clipboard. Destroying the loan puts back what the
// clipboard held before it (every format, or no content at all), unless
// another application has taken the clipboard in the meantime: what it put
// there is newer than both and stays. Thread-safe; may outlive its
// Clipboard, and then puts nothing back.
class ClipboardLoan {
 public:
  virtual ~ClipboardLoan() = default;

  // Blocks until another application has read the lent text (asked for it
  // as text and got it; asking only which formats there are does not
  // count), at most `timeout`, and then until no request has come for a
  // moment, since one paste may ask several times (at most a second more).
  // True at once when the read happened before the call; false when nobody
  // read it in time.
  virtual bool wait_until_read(std::chrono::milliseconds timeout) = 0;

  // Reads so far no longer count for `wait_until_read`. Called just before
  // the paste keys: some applications read new clipboard content as soon
  // as it appears, which is not the paste.
  virtual void forget_reads() = 0;
};

// Thread-safe. Loans may overlap: the clipboard then offers the newest
// loan's text, and the user's content comes back when the last one ends.
class Clipboard {
 public:
  virtual ~Clipboard() = default;

  // Saves what the clipboard holds now, then puts `text` (UTF-8) on it as
  // plain text. An application that does not answer while its content is
  // saved counts as holding nothing. Blocks while it saves (over a second
  // only with a slow owner or megabytes of content): not on the main loop.
  // Fails when there is no clipboard (no X11 display) or another
  // application keeps it.
  virtual Result<std::unique_ptr<ClipboardLoan>> lend(const std::string& text) = 0;
};

// The session's clipboard (Linux: the X11 CLIPBOARD selection, served by a
// thread of its own from the first loan until the Clipboard is destroyed;
// content put back is served by this process, so it ends with it. Windows:
// the lent text is rendered on request by a thread of its own from the first
// loan on, which is how a read is seen; content put back is data on the
// clipboard and outlives this process. Formats whose content is a handle to
// an object, such as CF_BITMAP, come back through the formats Windows
// converts them to).
std::unique_ptr<Clipboard> make_clipboard();

}  // namespace lumeno::platform
