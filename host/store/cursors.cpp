/*
 * Reads and writes each workspace's feed cursor, one row per workspace id in the cursors table.
 * local_db_set_cursor validates the target, opens its own connection and hands over to
 * store_cursor, which takes an already open connection and can therefore run inside a caller's
 * transaction. local_db_get_cursor opens a connection and reads the row.
 */
#include "store/cursors.h"

#include "bridge/text.h"

namespace lumeno {

bool is_valid_cursor_target(const std::string& workspace_id, std::int64_t cursor) {
  // Blank means empty after trimming: "  " fails, as does a cursor of -1; a cursor of 0 passes.
  return cursor >= 0 && !trim_whitespace(workspace_id).empty();
}

Status store_cursor(Connection& connection, const std::string& workspace_id, std::int64_t cursor,
                    const std::string& snapshot_token) {
  Result<Statement> upsert = connection.prepare(
      "INSERT INTO cursors(workspace_id, cursor, snapshot_token) VALUES (?1, ?2, ?3) "
      "ON CONFLICT(workspace_id) DO UPDATE SET cursor = excluded.cursor, "
      "snapshot_token = excluded.snapshot_token");
  if (!upsert.ok()) return Error{upsert.error()};
  // Both the cursor and the snapshot token are replaced, and the id is matched untrimmed, so " a"
  // and "a" get separate rows.
  return upsert.value().bind(1, workspace_id).bind(2, cursor).bind(3, snapshot_token).run();
}

Result<std::optional<std::int64_t>> local_db_get_cursor(const LocalDb& db,
                                                        const std::string& workspace_id) {
  Result<Connection> connection = open_connection(db.path);
  if (!connection.ok()) return Error{connection.error()};
  Result<Statement> select =
      connection.value().prepare("SELECT cursor FROM cursors WHERE workspace_id = ?1");
  if (!select.ok()) return prefixed("read workspace cursor", select.error());
  Result<bool> row = select.value().bind(1, workspace_id).step();
  if (!row.ok()) return prefixed("read workspace cursor", row.error());
  // A workspace with no row is not an error: it yields an empty optional.
  if (!row.value()) return std::optional<std::int64_t>();
  return std::optional<std::int64_t>(select.value().integer(0));
}

Status local_db_set_cursor(const LocalDb& db, const std::string& workspace_id, std::int64_t cursor,
                           const std::string& snapshot_token) {
  // Checked before opening, so invalid input never touches the file.
  if (!is_valid_cursor_target(workspace_id, cursor)) {
    return Error{"workspace cursor metadata is invalid"};
  }
  Result<Connection> connection = open_connection(db.path);
  if (!connection.ok()) return Error{connection.error()};
  Status stored = store_cursor(connection.value(), workspace_id, cursor, snapshot_token);
  if (!stored.ok()) return prefixed("store workspace cursor", stored.error());
  return {};
}

}  // namespace lumeno
