#include "store/preferences.h"

#include "accelerator.h"
#include "bridge/text.h"
#include "store/connection.h"

namespace lumeno {
namespace {

constexpr const char* kWindowShortcutKey = "window_toggle_shortcut";
constexpr std::size_t kMaxPreferenceBytes = 256;

Status store_desktop_preference(const LocalDb& db, const std::string& key,
                                const std::string& value) {
  if (value.size() > kMaxPreferenceBytes || trim_whitespace(key).empty()) {
    return Error{"desktop preference is invalid"};
  }
  Result<Connection> connection = open_connection(db.path);
  if (!connection.ok()) return Error{connection.error()};
  Result<Statement> upsert = connection.value().prepare(
      "INSERT INTO desktop_preferences(key, value) VALUES (?1, ?2) "
      "ON CONFLICT(key) DO UPDATE SET value = excluded.value");
  if (!upsert.ok()) return prefixed("store desktop preference", upsert.error());
  Status stored = upsert.value().bind(1, key).bind(2, value).run();
  if (!stored.ok()) return prefixed("store desktop preference", stored.error());
  return {};
}

}  // namespace

Status store_window_shortcut_preference(const LocalDb& db, const std::string& value) {
  return store_desktop_preference(db, kWindowShortcutKey, value);
}

Result<std::string> read_window_shortcut_preference(const LocalDb& db) {
  Result<Connection> connection = open_connection(db.path);
  if (!connection.ok()) return Error{connection.error()};
  Result<Statement> select =
      connection.value().prepare("SELECT value FROM desktop_preferences WHERE key = ?1");
  if (!select.ok()) return prefixed("read desktop preference", select.error());
  Statement& statement = select.value().bind(1, std::string(kWindowShortcutKey));
  Result<bool> row = statement.step();
  if (!row.ok()) return prefixed("read desktop preference", row.error());
  if (!row.value()) return std::string(kDefaultWindowShortcut);

  std::string value = trim_whitespace(statement.text(0));
  if (value.empty()) return value;  // switched off
  // A hand-edited or outdated value falls back to the default.
  Result<KeyCombination> combination = validate_accelerator(value);
  if (!combination.ok() || is_reserved(combination.value())) {
    return std::string(kDefaultWindowShortcut);
  }
  return value;
}

}  // namespace lumeno
