#include "store/workspace_rebind.h"

#include <optional>
#include <string_view>
#include <vector>

#include "bridge/json.h"
#include "bridge/text.h"
#include "store/compact_json.h"
#include "store/connection.h"
#include "store/playbooks.h"
#include "store/request_hash.h"
#include "store/row_reader.h"

namespace lumeno {
namespace {

// One table's part of the rebind: its statements and its error texts.
struct RebindTable {
  const char* select_sql;  // ?1 the source id
  // ?1 row id, ?2 target id, ?3 new payload, then ?4 source id, or with
  // `rehash` ?4 the new request hash and ?5 the source id.
  const char* update_sql;
  bool rehash;
  const char* prepare;
  const char* read;
  const char* read_row;
  const char* decode;
  const char* not_object;
  const char* encode;
  const char* write;
};

constexpr RebindTable kPlaybooks{
    "SELECT id, payload FROM playbooks WHERE workspace_id = ?1",
    "UPDATE playbooks SET workspace_id = ?2, payload = ?3 WHERE id = ?1 AND workspace_id = ?4",
    false,
    "prepare workspace playbook rebind",
    "read workspace playbook rebind",
    "read workspace playbook row",
    "decode workspace playbook rebind",
    "workspace playbook payload must be an object",
    "encode workspace playbook rebind",
    "write workspace playbook rebind"};

// A favourite's payload names no workspace: favourites only move
// (move_favourites).
constexpr RebindTable kOutbox{
    "SELECT id, payload FROM outbox WHERE workspace_id = ?1 AND type <> 'favorite'",
    "UPDATE outbox SET workspace_id = ?2, payload = ?3, request_hash = ?4 "
    "WHERE id = ?1 AND workspace_id = ?5",
    true,
    "prepare workspace outbox rebind",
    "read workspace outbox rebind",
    "read workspace outbox row",
    "decode workspace mutation rebind",
    "workspace mutation payload must be an object",
    "encode workspace mutation rebind",
    "write workspace outbox rebind"};

struct StoredPayload {
  std::string id;
  std::string payload;
};

// The rebound text of a payload in compact form (the store writes them so),
// made without parsing it: the member's value is replaced where it stands, or
// the member added last, which is what setting it on the parsed object and
// serialising that gives. Nothing for a payload in any other form.
std::optional<std::string> compact_rebound_payload(std::string_view payload,
                                                   std::string_view quoted_workspace_id) {
  if (payload.empty() || payload.front() != '{' || !is_compact_json(payload)) return std::nullopt;
  for (const CompactMember& member : compact_object_members(payload)) {
    if (member.name != "\"workspace_id\"") continue;
    const std::size_t value_at = static_cast<std::size_t>(member.value.data() - payload.data());
    return std::string(payload.substr(0, value_at))
        .append(quoted_workspace_id)
        .append(payload.substr(value_at + member.value.size()));
  }
  std::string added(payload.substr(0, payload.size() - 1));
  if (added.size() > 1) added += ',';
  return added.append("\"workspace_id\":").append(quoted_workspace_id).append("}");
}

// `payload` with its member workspace_id set to `workspace_id`: an existing
// member keeps its place, a missing one is added last. `quoted_workspace_id`
// is the id as compact JSON, when it has one.
Result<std::string> rebound_payload(const std::string& payload, const std::string& workspace_id,
                                    const std::optional<std::string>& quoted_workspace_id,
                                    const RebindTable& table) {
  if (quoted_workspace_id) {
    if (std::optional<std::string> rebound = compact_rebound_payload(payload, *quoted_workspace_id)) {
      return std::move(*rebound);
    }
  }
  Result<Json> parsed = parse_json(payload);
  if (!parsed.ok()) return prefixed(table.decode, parsed.error());
  Json& object = parsed.value();
  if (!object.is_object()) return Error{table.not_object};
  object["workspace_id"] = workspace_id;
  Result<std::string> text = to_compact_json(object);
  if (!text.ok()) return prefixed(table.encode, text.error());
  return text;
}

// Rewrites every row of `table` under `from`. All rows are read before the
// first is rewritten, so the statement never sees its own changes.
Status rebind_rows(Connection& connection, const RebindTable& table, const std::string& from,
                   const std::string& to) {
  Result<Statement> select = connection.prepare(table.select_sql);
  if (!select.ok()) return prefixed(table.prepare, select.error());
  select.value().bind(1, from);
  std::vector<StoredPayload> rows;
  Status read = read_rows(select.value(), table.read, table.read_row, [&]() -> Status {
    rows.push_back({select.value().text(0), select.value().text(1)});
    return {};
  });
  if (!read.ok()) return read;

  Result<Statement> prepared = connection.prepare(table.update_sql);
  if (!prepared.ok()) return prefixed(table.write, prepared.error());
  Statement& update = prepared.value();
  Result<std::string> quoted_to = to_compact_json(Json(to));
  const std::optional<std::string> quoted = quoted_to.ok() ? std::optional(quoted_to.value()) : std::nullopt;
  for (const StoredPayload& row : rows) {
    Result<std::string> payload = rebound_payload(row.payload, to, quoted, table);
    if (!payload.ok()) return Error{payload.error()};
    update.reset();
    update.bind(1, row.id).bind(2, to).bind(3, payload.value());
    if (table.rehash) {
      update.bind(4, request_hash(payload.value())).bind(5, from);
    } else {
      update.bind(4, from);
    }
    Status written = update.run();
    if (!written.ok()) return prefixed(table.write, written.error());
  }
  return {};
}

// Items whose delete is pending, under either id, are dropped rather than
// moved: the rebind must not bring them back.
Status drop_deleted_items(Connection& connection, const std::string& from, const std::string& to) {
  Result<Statement> drop = connection.prepare(
      "DELETE FROM playbooks WHERE workspace_id = ?1 AND (" +
      pending_delete_of("?1", "playbooks.id") + " OR " +
      pending_delete_of("?2", "playbooks.id") + ")");
  if (!drop.ok()) return prefixed("drop deleted workspace playbooks", drop.error());
  Status dropped = drop.value().bind(1, from).bind(2, to).run();
  if (!dropped.ok()) return prefixed("drop deleted workspace playbooks", dropped.error());
  return {};
}

// Favourites keep their payload and so their request hash.
Status move_favourites(Connection& connection, const std::string& from, const std::string& to) {
  Result<Statement> move = connection.prepare(
      "UPDATE outbox SET workspace_id = ?2 WHERE workspace_id = ?1 AND type = 'favorite'");
  if (!move.ok()) return prefixed("move workspace favourites", move.error());
  Status moved = move.value().bind(1, from).bind(2, to).run();
  if (!moved.ok()) return prefixed("move workspace favourites", moved.error());
  return {};
}

// The target keeps a cursor it already has; the source's is dropped either way.
Status move_cursor(Connection& connection, const std::string& from, const std::string& to) {
  Result<Statement> move = connection.prepare(
      "UPDATE cursors SET workspace_id = ?2 "
      "WHERE workspace_id = ?1 "
      "AND NOT EXISTS (SELECT 1 FROM cursors WHERE workspace_id = ?2)");
  if (!move.ok()) return prefixed("move workspace cursor", move.error());
  Status moved = move.value().bind(1, from).bind(2, to).run();
  if (!moved.ok()) return prefixed("move workspace cursor", moved.error());

  Result<Statement> drop = connection.prepare("DELETE FROM cursors WHERE workspace_id = ?1");
  if (!drop.ok()) return prefixed("remove temporary workspace cursor", drop.error());
  Status dropped = drop.value().bind(1, from).run();
  if (!dropped.ok()) return prefixed("remove temporary workspace cursor", dropped.error());
  return {};
}

}  // namespace

Status local_db_rebind_workspace(const LocalDb& db, const std::string& from_workspace_id,
                                 const std::string& to_workspace_id) {
  const std::string from = trim_whitespace(from_workspace_id);
  const std::string to = trim_whitespace(to_workspace_id);
  if (from.empty() || to.empty()) return Error{"workspace ids are required"};
  if (from == to) return {};

  Result<Connection> opened = open_connection(db.path);
  if (!opened.ok()) return Error{opened.error()};
  Connection& connection = opened.value();
  Result<Transaction> transaction = Transaction::begin(connection);
  if (!transaction.ok()) {
    return prefixed("begin workspace rebind transaction", transaction.error());
  }
  Status dropped = drop_deleted_items(connection, from, to);
  if (!dropped.ok()) return dropped;
  Status playbooks = rebind_rows(connection, kPlaybooks, from, to);
  if (!playbooks.ok()) return playbooks;
  Status outbox = rebind_rows(connection, kOutbox, from, to);
  if (!outbox.ok()) return outbox;
  Status favourites = move_favourites(connection, from, to);
  if (!favourites.ok()) return favourites;
  Status cursor = move_cursor(connection, from, to);
  if (!cursor.ok()) return cursor;
  Status committed = transaction.value().commit();
  if (!committed.ok()) return prefixed("commit workspace rebind", committed.error());
  return {};
}

}  // namespace lumeno
