/*
 * Registers the commands the web view calls for starting at login, running in the background and
 * quitting. Each settings reply combines the platform's current login-start state with
 * state.keep_running_in_background, which load_background_settings fills from the local database.
 * The setters answer with the whole record, so the caller sees the state after the write.
 */
#include "background.h"

#include "platform/autostart.h"
#include "store/preferences.h"

namespace lumeno {
namespace {

// Login start is queried from the platform on every call. If that query fails, the whole record
// fails.
Result<Json> settings_record(const HostState& state) {
  Result<bool> at_login = platform::starts_at_login();
  if (!at_login.ok()) return Error{at_login.error()};
  return Json{{"start_at_login", at_login.value()},
              {"keep_running_in_background", state.keep_running_in_background.load()}};
}

}  // namespace

void register_background_commands(CommandTable& table, HostState& state, platform::Desktop& desktop) {
  table.add_async("desktop_get_background_settings", {},
                  [&state](const Args&) { return settings_record(state); });

  // On success the record reads the platform state back, so the reply shows what the platform
  // reports rather than the requested value.
  table.add_async("desktop_set_start_at_login", {{"enabled", ArgType::Boolean}},
                  [&state](const Args& args) -> Result<Json> {
                    Status written = platform::set_start_at_login(args.boolean("enabled"));
                    if (!written.ok()) return prefixed("set start at login", written.error());
                    return settings_record(state);
                  });

  table.add_async("desktop_set_keep_running_in_background", {{"enabled", ArgType::Boolean}},
                  [&state](const Args& args) -> Result<Json> {
                    const bool enabled = args.boolean("enabled");
                    // The preference is written before the in-memory flag changes, so a failed
                    // write leaves the flag as it was.
                    Status stored = store_keep_running_preference(state.local_db, enabled);
                    if (!stored.ok()) return Error{stored.error()};
                    state.keep_running_in_background = enabled;
                    return settings_record(state);
                  });

  // The way out while closing the window only hides it.
  table.add("desktop_quit", {}, [&desktop](const Args&) -> Result<Json> {
    // Fails when no main window exists. On success the reply is a JSON null.
    platform::MainWindow* window = desktop.find_main_window();
    if (window == nullptr) return Error{"main desktop window is unavailable"};
    Status closed = window->close();
    if (!closed.ok()) return prefixed("close desktop window", closed.error());
    return Json(nullptr);
  });
}

// If the read fails, the error is returned and the in-memory flag is left unchanged.
Status load_background_settings(HostState& state) {
  Result<bool> keep_running = read_keep_running_preference(state.local_db);
  if (!keep_running.ok()) return Error{keep_running.error()};
  state.keep_running_in_background = keep_running.value();
  return {};
}

}  // namespace lumeno
