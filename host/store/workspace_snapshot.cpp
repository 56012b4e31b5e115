#include "store/workspace_snapshot.h"

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/json.h"
#include "store/compact_json.h"
#include "store/connection.h"
#include "store/cursors.h"
#include "store/playbooks.h"

namespace lumeno {

namespace {

// The refused item's id and title, for the user to recognise it by. Only
// refused items are parsed again.
SkippedItem skipped_item(const Json& item, std::string error) {
  auto text = [&](const char* name) -> std::string {
    if (!item.is_object()) return "";
    auto found = item.find(name);
    return found != item.end() && found->is_string() ? found->get<std::string>() : "";
  };
  return SkippedItem{text("id"), text("title"), std::move(error)};
}

}  // namespace

Result<std::vector<SkippedItem>> local_db_replace_workspace(const LocalDb& db,
                                                            const std::string& workspace_id,
                                                            const std::string& items_json,
                                                            std::int64_t cursor,
                                                            const std::string& snapshot_token) {
  if (!is_valid_cursor_target(workspace_id, cursor)) {
    return Error{"workspace snapshot metadata is invalid"};
  }
  // A snapshot in compact form (the client's JSON.stringify writes one) is
  // split and its items are stored as written: parsing ten thousand items and
  // serialising each again would give the same texts, slowly. Any other text
  // goes through the parser.
  const std::optional<std::vector<std::string_view>> compact_items = compact_array_elements(items_json);
  Json parsed_items = Json::array();
  if (!compact_items) {
    Result<Json> items = parse_json(items_json);
    if (!items.ok()) return prefixed("decode sync snapshot", items.error());
    if (!items.value().is_array()) return Error{"sync snapshot items must be an array"};
    parsed_items = std::move(items).value();
  }

  Result<Connection> opened = open_connection(db.path);
  if (!opened.ok()) return Error{opened.error()};
  Connection& connection = opened.value();
  // A page cache that holds the old rows and the new ones (about twice the
  // snapshot's text) keeps SQLite from writing pages out before the commit
  // and reading them back while it deletes and inserts; the default cache
  // is a few megabytes. Only a speed-up: the replace works without it.
  const std::int64_t cache_kib = static_cast<std::int64_t>(items_json.size() / 1024 * 2);
  (void)connection.execute("PRAGMA cache_size = " + std::to_string(-std::max<std::int64_t>(cache_kib, 2000)));
  Result<Transaction> transaction = Transaction::begin(connection);
  if (!transaction.ok()) return prefixed("begin snapshot transaction", transaction.error());

  // Items with a change still waiting to be sent keep their local row,
  // unless that change is, or comes with, their delete.
  Result<Statement> remove = connection.prepare(
      "DELETE FROM playbooks "
      "WHERE workspace_id = ?1 "
      "AND (NOT EXISTS ("
      "SELECT 1 FROM outbox "
      "WHERE outbox.workspace_id = ?1 "
      "AND outbox.entity_id = playbooks.id "
      "AND outbox.status IN ('queued', 'failed', 'in_flight')"
      ") OR " + pending_delete_of("?1", "playbooks.id") + ")");
  if (!remove.ok()) return prefixed("replace workspace rows", remove.error());
  Status removed = remove.value().bind(1, workspace_id).run();
  if (!removed.ok()) return prefixed("replace workspace rows", removed.error());

  Result<PlaybookWriter> writer =
      PlaybookWriter::prepare(connection, PlaybookWriter::kProtectPending);
  if (!writer.ok()) return prefixed("store snapshot item", writer.error());
  std::vector<SkippedItem> skipped;
  // Stores the record, or answers why the store refuses it.
  auto store = [&](const Result<PlaybookRecord>& record) -> Result<std::optional<std::string>> {
    if (!record.ok()) return std::optional<std::string>(record.error());
    if (record.value().workspace_id != workspace_id) {
      return std::optional<std::string>("snapshot item workspace mismatch");
    }
    Status stored = writer.value().write(record.value());
    if (!stored.ok()) return prefixed("store snapshot item", stored.error());
    return std::optional<std::string>();
  };
  for (std::string_view text : compact_items.value_or(std::vector<std::string_view>{})) {
    // Parsed only when its fields need the parser or the item is refused.
    std::optional<Json> item;
    auto parse = [&]() -> Status {
      Result<Json> parsed = parse_json(std::string(text));
      if (!parsed.ok()) return prefixed("decode sync snapshot", parsed.error());
      item = std::move(parsed).value();
      return {};
    };
    std::optional<Result<PlaybookRecord>> record = compact_playbook_record(text);
    if (!record) {
      Status parsed = parse();
      if (!parsed.ok()) return Error{parsed.error()};
      record = playbook_record(*item);
    }
    Result<std::optional<std::string>> refusal = store(*record);
    if (!refusal.ok()) return Error{refusal.error()};
    if (!refusal.value()) continue;
    if (!item) {
      Status parsed = parse();
      if (!parsed.ok()) return Error{parsed.error()};
    }
    skipped.push_back(skipped_item(*item, std::move(*refusal.value())));
  }
  for (const Json& item : parsed_items) {
    Result<std::optional<std::string>> refusal = store(playbook_record(item));
    if (!refusal.ok()) return Error{refusal.error()};
    if (refusal.value()) skipped.push_back(skipped_item(item, std::move(*refusal.value())));
  }

  Status cursor_stored = store_cursor(connection, workspace_id, cursor, snapshot_token);
  if (!cursor_stored.ok()) return prefixed("store snapshot cursor", cursor_stored.error());
  Status committed = transaction.value().commit();
  if (!committed.ok()) return prefixed("commit snapshot transaction", committed.error());
  return skipped;
}

}  // namespace lumeno
