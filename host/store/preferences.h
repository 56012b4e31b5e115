// Host preferences in the local store: the window shortcut, and whether
// closing the window keeps the process running.
#pragma once

#include <string>

#include "bridge/result.h"
#include "store/local_db.h"

namespace lumeno {

// Stores the window shortcut's accelerator text; "" means switched off.
// Values over 256 bytes fail with "desktop preference is invalid".
Status store_window_shortcut_preference(const LocalDb& db, const std::string& value);

// The window shortcut to use: kDefaultWindowShortcut when none is stored or
// the stored text is not a usable accelerator, "" when switched off, else the
// stored text trimmed.
Result<std::string> read_window_shortcut_preference(const LocalDb& db);

// Whether closing the main window hides it instead of ending the process;
// off unless stored on.
Status store_keep_running_preference(const LocalDb& db, bool keep_running);
Result<bool> read_keep_running_preference(const LocalDb& db);

}  // namespace lumeno
