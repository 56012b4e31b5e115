/*
 * Wires the host together for both the app and the CLI harness. register_host_commands fills the
 * command table from each subsystem, handing the link and OAuth commands lambdas that post work to
 * the main loop through a desktop captured by reference. run_setup_step then opens the local store
 * and restores the window shortcut and background settings. handle_shortcut routes each key press
 * on the main thread to the insertion or to the main-window toggle.
 */
#include "setup.h"

#include <cstdio>

#include "background.h"
#include "credentials/keychain_commands.h"
#include "links.h"
#include "oauth/oauth_commands.h"
#include "platform/paths.h"
#include "store/store_commands.h"
#include "window_shortcut.h"

namespace lumeno {

void register_host_commands(CommandTable& commands, HostState& state,
                            const HostPlatform& host, Insertion& insertion) {
  register_store_commands(commands, state.local_db);
  register_keychain_commands(commands, host.credentials);
  // Link commands get a way to run work on the main thread; the lambda keeps a reference to
  // host.desktop, so the desktop must outlive every task it posts.
  register_link_commands(commands, host.browser, [&desktop = host.desktop](std::function<void()> task) {
    desktop.post_to_main(std::move(task));
  });
  // The listener thread raises the window through the main loop.
  register_oauth_commands(commands, state.oauth_callback, [&desktop = host.desktop] {
    // The inner lambda captures the same desktop reference and discards show_and_focus's status,
    // so no error reaches the listener thread.
    desktop.post_to_main([&desktop] { (void)show_and_focus(desktop); });
  });
  // The command bound to the shortcut is this program started with the same --toggle option
  // parse_start_options accepts.
  register_window_shortcut_commands(commands, state.local_db, state.window_shortcut,
                                    host.shortcuts, platform::program_command() + " --toggle");
  register_background_commands(commands, state, host.desktop);
  insertion.register_commands(commands);
}

Status run_setup_step(HostState& state, const HostPlatform& host) {
  Result<std::string> data_dir = platform::data_directory();
  if (!data_dir.ok()) return Error{data_dir.error()};
  // Only a missing data directory or a store that cannot be initialised ends set-up, and
  // state.local_db is assigned only after both succeed.
  Result<LocalDb> db = initialize_local_store(data_dir.value());
  if (!db.ok()) return Error{db.error()};
  state.local_db = db.value();

  Status window_shortcut =
      register_window_shortcut_at_startup(state.local_db, state.window_shortcut, host.shortcuts);
  if (!window_shortcut.ok()) {
    std::fprintf(stderr, "desktop window shortcut is unavailable: %s\n", window_shortcut.error().c_str());
  }
  Status background = load_background_settings(state);
  if (!background.ok()) {
    std::fprintf(stderr, "background settings are unavailable: %s\n", background.error().c_str());
  }
  // Once the store is open, set-up always reports success.
  return {};
}

void handle_shortcut(HostState& state, const HostPlatform& host, Insertion& insertion,
                     const KeyCombination& pressed, platform::KeyState key_state) {
  // Any key state other than Pressed, releases among them, is ignored before any shortcut is
  // compared.
  if (key_state != platform::KeyState::Pressed) return;
  // The insertion shortcut and the cancel key are checked first, so a combination that also equals
  // the window shortcut never toggles the window.
  if (pressed.id() == insertion.shortcut().id()) {
    insertion.on_shortcut_pressed();
    return;
  }
  if (pressed.id() == insertion.cancel_key().id()) {
    insertion.on_cancel_pressed();
    return;
  }
  if (!is_window_shortcut(state.window_shortcut, pressed)) return;
  Status toggled =
      toggle_main_window(host.desktop, host.foreground, state.previous_application);
  if (!toggled.ok()) std::fprintf(stderr, "desktop window shortcut failed: %s\n", toggled.error().c_str());
}

}  // namespace lumeno
