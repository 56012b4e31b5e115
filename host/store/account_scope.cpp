/*
 * Keeps the local database tied to one account through an 'account_id' row in metadata.
 * local_db_set_account trims the id and opens its own connection. Inside one transaction it reads
 * the marker and, when the marker differs, clears the account tables and writes the new one.
 * local_db_clear_account empties the tables without a transaction. read_account_marker takes the
 * caller's connection, so it can run inside that transaction.
 */
#include "store/account_scope.h"

#include "bridge/text.h"

namespace lumeno {

Result<std::optional<std::string>> read_account_marker(Connection& connection) {
  Result<Statement> select =
      connection.prepare("SELECT value FROM metadata WHERE key = 'account_id'");
  if (!select.ok()) return Error{select.error()};
  Result<bool> row = select.value().step();
  if (!row.ok()) return Error{row.error()};
  // No row means no account is bound; a stored empty value still comes back as a present string.
  if (!row.value()) return std::optional<std::string>();
  return std::optional<std::string>(select.value().text(0));
}

Result<bool> local_db_set_account(const LocalDb& db, const std::string& account_id) {
  // After trimming, " abc " and "abc" are the same account; a blank id fails before the database
  // is opened.
  const std::string id = trim_whitespace(account_id);
  if (id.empty()) return Error{"account id is required"};

  Result<Connection> opened = open_connection(db.path);
  if (!opened.ok()) return Error{opened.error()};
  Connection& connection = opened.value();
  Result<Transaction> transaction = Transaction::begin(connection);
  if (!transaction.ok()) return prefixed("begin account transaction", transaction.error());

  Result<std::optional<std::string>> marker = read_account_marker(connection);
  if (!marker.ok()) return prefixed("read account marker", marker.error());
  // An absent marker never equals the id, so binding the first account also runs the reset.
  const bool same_account = marker.value() == id;

  if (!same_account) {
    // remembered_values and every metadata row other than the cached user stay as they are.
    Status reset = connection.execute(
        "DELETE FROM playbooks; DELETE FROM cursors; DELETE FROM outbox;"
        "DELETE FROM metadata WHERE key = 'user_json';");
    if (!reset.ok()) return prefixed("reset account data", reset.error());
    Result<Statement> upsert = connection.prepare(
        "INSERT INTO metadata(key, value) VALUES ('account_id', ?1) "
        "ON CONFLICT(key) DO UPDATE SET value = excluded.value");
    if (!upsert.ok()) return prefixed("write account marker", upsert.error());
    Status written = upsert.value().bind(1, id).run();
    if (!written.ok()) return prefixed("write account marker", written.error());
  }

  Status committed = transaction.value().commit();
  if (!committed.ok()) return prefixed("commit account transaction", committed.error());
  // True means the account data was reset and the marker rewritten.
  return !same_account;
}

Status local_db_clear_account(const LocalDb& db) {
  Result<Connection> connection = open_connection(db.path);
  if (!connection.ok()) return Error{connection.error()};
  // Unlike the reset when switching accounts, this deletes every metadata row, marker and cached
  // user included, and all remembered values.
  Status cleared = connection.value().execute(
      "DELETE FROM playbooks; DELETE FROM cursors; DELETE FROM outbox; DELETE FROM metadata;"
      "DELETE FROM remembered_values;");
  if (!cleared.ok()) return prefixed("clear local account", cleared.error());
  return {};
}

}  // namespace lumeno
