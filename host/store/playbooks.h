// The cached library: one row per library item, kept as compact JSON.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "bridge/json.h"
#include "bridge/result.h"
#include "store/connection.h"
#include "store/local_db.h"

namespace lumeno {

// What the store keeps of one library item.
struct PlaybookRecord {
  std::string id;
  std::string workspace_id;
  std::int64_t version = 0;
  std::string updated_at;
  std::string payload;  // the whole item as compact JSON, at most 300,000 bytes
};

// Checks `item` (id, workspace_id, version, updated_at, then the size of its
// compact text, in that order) and extracts its record. Errors are the fixed
// "playbook field … is required" family, "playbook version cannot be
// negative", "serialize playbook: …" and "playbook payload is too large".
Result<PlaybookRecord> playbook_record(const Json& item);

// The same for an item whose text is already in compact form (is_compact_json),
// read without parsing it: its payload is the text as it is, which is what
// serialising the parsed item would give. Nothing when one of the fields
// holds an escape, which only the parser reads: parse the item then.
std::optional<Result<PlaybookRecord>> compact_playbook_record(std::string_view item);

// An SQL condition that holds while the outbox has a delete of the item
// `item_sql` in the workspace `workspace_sql` (both SQL expressions) that is
// not applied yet. No store path brings such an item back into the cache.
std::string pending_delete_of(const std::string& workspace_sql, const std::string& item_sql);

// Writes records through one prepared insert-or-update statement. An existing
// row with the same id is replaced whatever its workspace; with
// `kProtectPending` a row whose item has a queued, failed or in-flight outbox
// record in the incoming workspace is left as it is (a new id is still
// inserted). A record whose item has a pending delete in the incoming
// workspace is never written. Errors are SQLite's.
class PlaybookWriter {
 public:
  enum PendingChanges { kOverwritePending, kProtectPending };
  static Result<PlaybookWriter> prepare(Connection& connection, PendingChanges pending);
  Status write(const PlaybookRecord& record);

 private:
  explicit PlaybookWriter(Statement statement) : statement_(std::move(statement)) {}
  Statement statement_;
};

// Every cached item as one compact JSON array text, the latest `updated_at`
// first, ties by ascending id.
Result<std::string> local_db_list_playbooks(const LocalDb& db);

// Stores the item in `playbook_json`, replacing the row with its id, unless
// the item has a pending delete in its workspace: it is then left out, which
// is no error.
Status local_db_upsert_playbook(const LocalDb& db, const std::string& playbook_json);

// Deletes the row of `entity_id` in `workspace_id`; a missing row is no error.
Status local_db_delete_playbook(const LocalDb& db, const std::string& workspace_id,
                                const std::string& entity_id);

}  // namespace lumeno
