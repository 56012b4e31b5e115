/*
 * Keeps per-account form values in remembered_values, keyed by account and playbook id, where the
 * account is the metadata row 'account_id'. A write passes through checked_values, which parses
 * the text and serialises it again in compact form, and then, inside an immediate transaction,
 * reads the marker and upserts; an empty object is turned into a forget instead. Listing and
 * forgetting put the marker into their SQL as a subquery, so they only ever touch rows of the
 * account bound when they run.
 */
#include "store/remembered_values.h"

#include <optional>

#include "bridge/json.h"
#include "bridge/text.h"
#include "store/account_scope.h"
#include "store/connection.h"

namespace lumeno {
namespace {

// The same bound as one stored item: a form's values never exceed its item.
constexpr std::size_t kMaxValuesBytes = 300000;

// With no 'account_id' row the subquery is NULL, and `account = NULL` matches no row, so a list
// gives {} and a forget removes nothing.
constexpr const char* kMarkerAccount = "(SELECT value FROM metadata WHERE key = 'account_id')";

// The values' compact text, or the error naming what is wrong with them.
Result<std::string> checked_values(const std::string& values_json) {
  const Error invalid{"remembered values are invalid"};
  // Checked on the raw text before parsing, so whitespace counts towards the bound.
  if (values_json.size() > kMaxValuesBytes) return invalid;
  Result<Json> parsed = parse_json(values_json);
  if (!parsed.ok() || !parsed.value().is_object()) return invalid;
  for (const auto& member : parsed.value().items()) {
    // Only string members pass; a number, null or nested object anywhere makes the whole object
    // invalid.
    if (!member.value().is_string()) return invalid;
  }
  Result<std::string> compact = to_compact_json(parsed.value());
  // Every failure gives the same error, whatever part of the text was at fault.
  if (!compact.ok()) return invalid;
  // The compact text is what gets stored, so the same values written with different spacing end up
  // as the same row text.
  return compact;
}

}  // namespace

Result<std::string> local_db_list_remembered_values(const LocalDb& db) {
  Result<Connection> connection = open_connection(db.path);
  if (!connection.ok()) return Error{connection.error()};
  Result<Statement> select = connection.value().prepare(
      std::string("SELECT playbook_id, values_json FROM remembered_values WHERE account = ") +
      kMarkerAccount + " ORDER BY playbook_id");
  if (!select.ok()) return prefixed("read remembered values", select.error());
  Json all = Json::object();
  for (;;) {
    Result<bool> row = select.value().step();
    if (!row.ok()) return prefixed("read remembered values", row.error());
    if (!row.value()) break;
    // Written by this store, checked on the way in; a row damaged since is
    // left out rather than failing every other item's values.
    Result<Json> values = parse_json(select.value().text(1));
    // Each item's values go in under its playbook id; a row whose text no longer parses as an
    // object is skipped without an error.
    if (values.ok() && values.value().is_object()) all[select.value().text(0)] = values.value();
  }
  Result<std::string> text = to_compact_json(all);
  if (!text.ok()) return prefixed("read remembered values", text.error());
  return text;
}

Status local_db_remember_values(const LocalDb& db, const std::string& playbook_id,
                                const std::string& values_json) {
  // A blank id is rejected before the values are read, so this path can never reach the forget-all
  // case.
  if (trim_whitespace(playbook_id).empty()) return Error{"playbook id is required"};
  Result<std::string> values = checked_values(values_json);
  if (!values.ok()) return Error{values.error()};
  // An empty object compacts to exactly "{}". The forget path reads the marker through its
  // subquery, so with no account bound this returns success rather than the no-account error.
  if (values.value() == "{}") return local_db_forget_values(db, playbook_id);

  Result<Connection> opened = open_connection(db.path);
  if (!opened.ok()) return Error{opened.error()};
  Connection& connection = opened.value();
  // The marker read and the write in one transaction: a switch of account in
  // between cannot file the values under the new one.
  Result<Transaction> transaction = Transaction::begin_immediate(connection);
  if (!transaction.ok()) return prefixed("store remembered values", transaction.error());
  Result<std::optional<std::string>> account = read_account_marker(connection);
  if (!account.ok()) return prefixed("store remembered values", account.error());
  // Checked before any write, so nothing is stored without a bound account.
  if (!account.value()) return Error{"no account is bound to the local database"};
  // updated_at comes from SQLite's own clock in UTC with milliseconds, not from the caller.
  Result<Statement> upsert = connection.prepare(
      "INSERT INTO remembered_values(account, playbook_id, values_json, updated_at) "
      "VALUES (?1, ?2, ?3, strftime('%Y-%m-%dT%H:%M:%fZ', 'now')) "
      "ON CONFLICT(account, playbook_id) DO UPDATE SET values_json = excluded.values_json, "
      "updated_at = excluded.updated_at");
  if (!upsert.ok()) return prefixed("store remembered values", upsert.error());
  Status stored =
      upsert.value().bind(1, *account.value()).bind(2, playbook_id).bind(3, values.value()).run();
  if (!stored.ok()) return prefixed("store remembered values", stored.error());
  Status committed = transaction.value().commit();
  if (!committed.ok()) return prefixed("store remembered values", committed.error());
  return {};
}

Status local_db_forget_values(const LocalDb& db, const std::string& playbook_id) {
  Result<Connection> connection = open_connection(db.path);
  if (!connection.ok()) return Error{connection.error()};
  // An empty id widens the delete to every item of the bound account.
  const bool all = playbook_id.empty();
  Result<Statement> remove = connection.value().prepare(
      std::string("DELETE FROM remembered_values WHERE account = ") + kMarkerAccount +
      (all ? "" : " AND playbook_id = ?1"));
  if (!remove.ok()) return prefixed("forget remembered values", remove.error());
  // Bound only when the placeholder ?1 is part of the SQL.
  if (!all) remove.value().bind(1, playbook_id);
  Status removed = remove.value().run();
  if (!removed.ok()) return prefixed("forget remembered values", removed.error());
  return {};
}

}  // namespace lumeno
