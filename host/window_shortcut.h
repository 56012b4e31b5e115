// The window shortcut: its two commands and its registration at start-up,
// toggling the main window, and the show-and-focus step that insertion and
// the sign-in listener reuse.
#pragma once

#include "accelerator.h"
#include "bridge/bridge.h"
#include "host_state.h"
#include "platform/desktop_app.h"
#include "platform/foreground.h"
#include "platform/shortcut_service.h"

namespace lumeno {

// Main thread: shows the main window, restores it if minimised and gives it
// the keyboard focus. Answers the first failing action's text.
Status show_and_focus(platform::Desktop& desktop);

// Main thread: records the window that has the focus in `previous` (unless
// the main window is shown already), shows and focuses the main window, and
// emits `desktop-window-shown` with
// {"cause": `cause`}, which tells the page why the window came up.
Status bring_up_main_window(platform::Desktop& desktop, platform::Foreground& foreground,
                            PreviousApplicationState& previous, const std::string& cause);

// Main thread: hides the main window when it is visible; otherwise brings it
// up with the cause "shortcut". Hiding emits nothing.
Status toggle_main_window(platform::Desktop& desktop, platform::Foreground& foreground,
                          PreviousApplicationState& previous);

// Main thread, each time the main window gets the keyboard focus: the focus
// the window shortcut asked for keeps `previous`; any other (the taskbar, a
// click, a raise by the host) forgets it, since the user came from elsewhere.
void note_main_window_focused(PreviousApplicationState& previous);

// The set-up step's registration of the stored window shortcut. On failure
// the shortcut stays unregistered.
Status register_window_shortcut_at_startup(const LocalDb& db, WindowShortcutState& state,
                                           platform::ShortcutService& shortcuts);

// Whether `pressed` is the window shortcut the host holds now.
bool is_window_shortcut(WindowShortcutState& state, const KeyCombination& pressed);

// desktop_get_window_shortcut and desktop_set_window_shortcut, whose records
// say whether `shortcuts` is available in this session and name
// `toggle_command`, the command line that toggles the main window. Setting
// a shortcut where the service is unavailable is refused. Everything passed
// by reference must outlive `table`; `db` is read when a command runs.
void register_window_shortcut_commands(CommandTable& table, const LocalDb& db,
                                       WindowShortcutState& state,
                                       platform::ShortcutService& shortcuts,
                                       std::string toggle_command);

}  // namespace lumeno
