/*
 * Keeps the outbox table of local changes waiting to be sent, keyed by mutation id. Enqueueing
 * validates a mutation and writes it as queued inside one transaction; listing returns every row
 * as one compact JSON array; updating and removing act on a single id. Enqueue overwrites only
 * records that are queued, failed or in conflict, so in_flight and applied records change only
 * through update or remove. Each call opens and closes its own connection.
 */
#include "store/outbox.h"

#include "bridge/json.h"
#include "bridge/text.h"
#include "store/connection.h"
#include "store/request_hash.h"
#include "store/row_reader.h"

namespace lumeno {
namespace {

// The limit counts bytes of the untrimmed id, so 129 ASCII characters fail.
constexpr std::size_t kMaxMutationIdBytes = 128;

// Exactly 64 hexadecimal digits in either case; 63 or 65 characters, or a "g", fail.
bool is_hex_digest(const std::string& text) {
  if (text.size() != 64) return false;
  for (char c : text) {
    const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    if (!hex) return false;
  }
  return true;
}

// Each id is trimmed only to test for blankness and is stored as given; entity must be exactly
// "playbook", and base_version may be 0.
bool is_valid_mutation(const Mutation& m) {
  return !trim_whitespace(m.id).empty() && m.id.size() <= kMaxMutationIdBytes &&
         !trim_whitespace(m.workspace_id).empty() && m.entity == "playbook" &&
         !trim_whitespace(m.entity_id).empty() && m.base_version >= 0 &&
         is_hex_digest(m.request_hash) &&
         (m.type == "upsert" || m.type == "delete" || m.type == "favorite");
}

bool is_known_status(const std::string& status) {
  return status == "queued" || status == "failed" || status == "applied" || status == "conflict" ||
         status == "in_flight";
}

}  // namespace

Status local_db_enqueue_mutation(const LocalDb& db, const Mutation& mutation) {
  if (!is_valid_mutation(mutation)) return Error{"mutation metadata is invalid"};
  // Only checked: the stored text must stay byte for byte what was hashed.
  Result<Json> payload = parse_json(mutation.payload_json);
  if (!payload.ok()) return prefixed("decode mutation payload", payload.error());

  Result<Connection> opened = open_connection(db.path);
  if (!opened.ok()) return Error{opened.error()};
  Connection& connection = opened.value();
  Result<Transaction> transaction = Transaction::begin(connection);
  if (!transaction.ok()) return prefixed("enqueue local mutation", transaction.error());
  // The delete's own id is spared, so that a record already queued under it is overwritten below
  // under the same status rule; in_flight and applied records of the item stay.
  if (mutation.type == "delete") {
    // Sending the item's earlier changes would only be undone by the delete.
    Result<Statement> replaced = connection.prepare(
        "DELETE FROM outbox WHERE workspace_id = ?1 AND entity_id = ?2 AND id <> ?3 "
        "AND status IN ('queued', 'failed', 'conflict')");
    if (!replaced.ok()) return prefixed("enqueue local mutation", replaced.error());
    Status removed = replaced.value()
                         .bind(1, mutation.workspace_id)
                         .bind(2, mutation.entity_id)
                         .bind(3, mutation.id)
                         .run();
    if (!removed.ok()) return prefixed("enqueue local mutation", removed.error());
  }
  // A record already being sent, or already applied, must not be reset.
  Result<Statement> upsert = connection.prepare(
      "INSERT INTO outbox(id, workspace_id, entity, entity_id, payload, base_version, "
      "request_hash, status, attempts, last_error, created_at, type) "
      "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, 'queued', 0, '', ?8, ?9) "
      "ON CONFLICT(id) DO UPDATE SET workspace_id = excluded.workspace_id, "
      "entity = excluded.entity, type = excluded.type, "
      "entity_id = excluded.entity_id, payload = excluded.payload, "
      "base_version = excluded.base_version, "
      "request_hash = excluded.request_hash, status = 'queued', attempts = 0, last_error = '' "
      "WHERE outbox.status IN ('queued', 'failed', 'conflict')");
  if (!upsert.ok()) return prefixed("enqueue local mutation", upsert.error());
  // created_at is written only through VALUES, so an overwritten record keeps its original time
  // and its place in the list order. When the WHERE clause refuses the update, nothing is written
  // and run still succeeds.
  Status stored = upsert.value()
                      .bind(1, mutation.id)
                      .bind(2, mutation.workspace_id)
                      .bind(3, mutation.entity)
                      .bind(4, mutation.entity_id)
                      .bind(5, mutation.payload_json)
                      .bind(6, mutation.base_version)
                      .bind(7, mutation.request_hash)
                      .bind(8, mutation.created_at)
                      .bind(9, mutation.type)
                      .run();
  if (!stored.ok()) return prefixed("enqueue local mutation", stored.error());
  // Any early return above drops the transaction uncommitted, so the delete and the upsert are
  // stored together or not at all.
  Status committed = transaction.value().commit();
  if (!committed.ok()) return prefixed("enqueue local mutation", committed.error());
  return {};
}

Result<std::string> local_db_list_outbox(const LocalDb& db) {
  Result<Connection> connection = open_connection(db.path);
  if (!connection.ok()) return Error{connection.error()};
  Result<Statement> prepared = connection.value().prepare(
      "SELECT id, workspace_id, entity, entity_id, payload, base_version, request_hash, status, "
      "attempts, last_error, created_at, type FROM outbox ORDER BY created_at ASC, id ASC");
  if (!prepared.ok()) return prefixed("prepare outbox list", prepared.error());
  Statement& select = prepared.value();

  Json records = Json::array();
  Status read = read_rows(select, "read outbox list", "read outbox row", [&]() -> Status {
    Result<Json> parsed = parse_json(select.text(4));
    // A stored payload that no longer parses is listed as null instead of failing the whole list.
    Json payload = parsed.ok() ? std::move(parsed).value() : Json(nullptr);
    std::string hash = select.text(6);
    const std::string status = select.text(7);
    const std::string last_error = select.text(9);
    // The service refused the stored hash: offer the hash of the payload as
    // the client would serialise it now, so a resend can succeed.
    if (status == "failed" && last_error == "REQUEST_HASH_MISMATCH") {
      // The new hash is taken over the compact text of the parsed payload, so it matches the
      // payload as it is listed.
      Result<std::string> text = to_compact_json(payload);
      if (!text.ok()) return prefixed("encode outbox list", text.error());
      hash = request_hash(text.value());
    }
    const std::string id = select.text(0);
    // The id is given twice, under "id" and "operationId".
    records.push_back(Json{{"id", id},
                           {"operationId", id},
                           {"workspaceId", select.text(1)},
                           {"entity", select.text(2)},
                           {"type", select.text(11)},
                           {"entityId", select.text(3)},
                           {"payload", std::move(payload)},
                           {"baseVersion", select.integer(5)},
                           {"requestHash", hash},
                           {"status", status},
                           {"attempts", select.integer(8)},
                           {"lastError", last_error},
                           {"createdAt", select.text(10)}});
    return {};
  });
  if (!read.ok()) return Error{read.error()};

  Result<std::string> text = to_compact_json(records);
  if (!text.ok()) return prefixed("encode outbox list", text.error());
  return text;
}

Status local_db_update_outbox(const LocalDb& db, const std::string& id, const std::string& status,
                              std::int64_t attempts, const std::string& last_error) {
  // Checked before the file is opened; attempts of 0 are allowed.
  if (!is_known_status(status) || attempts < 0) return Error{"mutation status is invalid"};
  Result<Connection> connection = open_connection(db.path);
  if (!connection.ok()) return Error{connection.error()};
  Result<Statement> update = connection.value().prepare(
      "UPDATE outbox SET status = ?2, attempts = ?3, last_error = ?4 WHERE id = ?1");
  if (!update.ok()) return prefixed("update local mutation", update.error());
  // A missing id updates no rows, and run still reports success.
  Status updated =
      update.value().bind(1, id).bind(2, status).bind(3, attempts).bind(4, last_error).run();
  if (!updated.ok()) return prefixed("update local mutation", updated.error());
  return {};
}

Status local_db_remove_outbox(const LocalDb& db, const std::string& id) {
  Result<Connection> connection = open_connection(db.path);
  if (!connection.ok()) return Error{connection.error()};
  Result<Statement> remove = connection.value().prepare("DELETE FROM outbox WHERE id = ?1");
  if (!remove.ok()) return prefixed("remove local mutation", remove.error());
  // A missing id deletes nothing, which counts as success.
  Status removed = remove.value().bind(1, id).run();
  if (!removed.ok()) return prefixed("remove local mutation", removed.error());
  return {};
}

}  // namespace lumeno
