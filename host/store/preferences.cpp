/*
 * Keeps two host preferences as rows of desktop_preferences, one row per key, through a private
 * store function and a private read function that each open their own connection. The shortcut
 * reader trims what is stored, reads an empty result as switched off, and falls back to
 * kDefaultWindowShortcut when nothing is stored or the text fails validate_accelerator or is
 * reserved. The keep-running pair stores "on" or "off" and reads only an exact "on" as on.
 */
#include "store/preferences.h"

#include <optional>

#include "accelerator.h"
#include "bridge/text.h"
#include "store/connection.h"

namespace lumeno {
namespace {

constexpr const char* kWindowShortcutKey = "window_toggle_shortcut";
constexpr const char* kKeepRunningKey = "keep_running_in_background";
// Bounds the value only; the key is only checked for being non-blank, so a 257-byte value fails
// however short its key.
constexpr std::size_t kMaxPreferenceBytes = 256;

Status store_desktop_preference(const LocalDb& db, const std::string& key,
                                const std::string& value) {
  // A key of whitespace alone is rejected as well as an empty one.
  if (value.size() > kMaxPreferenceBytes || trim_whitespace(key).empty()) {
    return Error{"desktop preference is invalid"};
  }
  Result<Connection> connection = open_connection(db.path);
  if (!connection.ok()) return Error{connection.error()};
  // One row per key: storing a key again replaces its value instead of adding a row.
  Result<Statement> upsert = connection.value().prepare(
      "INSERT INTO desktop_preferences(key, value) VALUES (?1, ?2) "
      "ON CONFLICT(key) DO UPDATE SET value = excluded.value");
  if (!upsert.ok()) return prefixed("store desktop preference", upsert.error());
  Status stored = upsert.value().bind(1, key).bind(2, value).run();
  if (!stored.ok()) return prefixed("store desktop preference", stored.error());
  return {};
}

// The stored text under `key`, or nothing when none is stored.
Result<std::optional<std::string>> read_desktop_preference(const LocalDb& db, const std::string& key) {
  Result<Connection> connection = open_connection(db.path);
  if (!connection.ok()) return Error{connection.error()};
  Result<Statement> select =
      connection.value().prepare("SELECT value FROM desktop_preferences WHERE key = ?1");
  if (!select.ok()) return prefixed("read desktop preference", select.error());
  // bind returns the statement itself, so `statement` is the prepared statement held in `select`.
  Statement& statement = select.value().bind(1, key);
  Result<bool> row = statement.step();
  if (!row.ok()) return prefixed("read desktop preference", row.error());
  // No row gives an empty optional, which callers tell apart from a stored empty string.
  if (!row.value()) return std::optional<std::string>();
  return std::optional<std::string>(statement.text(0));
}

}  // namespace

Status store_window_shortcut_preference(const LocalDb& db, const std::string& value) {
  return store_desktop_preference(db, kWindowShortcutKey, value);
}

Result<std::string> read_window_shortcut_preference(const LocalDb& db) {
  Result<std::optional<std::string>> stored = read_desktop_preference(db, kWindowShortcutKey);
  if (!stored.ok()) return Error{stored.error()};
  if (!stored.value()) return std::string(kDefaultWindowShortcut);

  // Whitespace around the stored text is dropped before it is checked or returned, so a value of
  // only spaces reads as switched off.
  std::string value = trim_whitespace(*stored.value());
  if (value.empty()) return value;  // switched off
  // A hand-edited or outdated value falls back to the default.
  Result<KeyCombination> combination = validate_accelerator(value);
  if (!combination.ok() || is_reserved(combination.value())) {
    return std::string(kDefaultWindowShortcut);
  }
  return value;
}

Status store_keep_running_preference(const LocalDb& db, bool keep_running) {
  return store_desktop_preference(db, kKeepRunningKey, keep_running ? "on" : "off");
}

Result<bool> read_keep_running_preference(const LocalDb& db) {
  Result<std::optional<std::string>> stored = read_desktop_preference(db, kKeepRunningKey);
  if (!stored.ok()) return Error{stored.error()};
  // An empty optional, "off", or any other text, including "On", compares unequal and reads as
  // false.
  return stored.value() == std::optional<std::string>("on");
}

}  // namespace lumeno
