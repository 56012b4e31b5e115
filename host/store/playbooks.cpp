#include "store/playbooks.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <optional>
#include <string_view>
#include <vector>

#include "store/compact_json.h"
#include "store/row_reader.h"

namespace lumeno {
namespace {

constexpr std::size_t kMaxPayloadBytes = 300000;

// The insert-or-update of one record. Its SELECT gives no row, so nothing
// is inserted or updated, for an item whose delete is pending. (Its WHERE
// also tells SQLite that the ON of the upsert is not a join's.)
std::string upsert_playbook_sql() {
  return "INSERT INTO playbooks(id, workspace_id, version, payload, updated_at) "
         "SELECT ?1, ?2, ?3, ?4, ?5 WHERE NOT " + pending_delete_of("?2", "?1") + " "
         "ON CONFLICT(id) DO UPDATE SET workspace_id = excluded.workspace_id, "
         "version = excluded.version, "
         "payload = excluded.payload, updated_at = excluded.updated_at";
}

// Appended to the upsert's update so that a local change still waiting to
// be sent is not overwritten by the service's copy.
constexpr const char* kUnlessPending =
    " WHERE NOT EXISTS ("
    "SELECT 1 FROM outbox "
    "WHERE outbox.workspace_id = excluded.workspace_id "
    "AND outbox.entity_id = excluded.id "
    "AND outbox.status IN ('queued', 'failed', 'in_flight')"
    ")";

// A JSON string of at least one byte (nothing is trimmed).
const std::string* text_field(const Json& item, const char* name) {
  auto found = item.find(name);
  if (found == item.end() || !found->is_string()) return nullptr;
  const std::string& text = found->get_ref<const std::string&>();
  return text.empty() ? nullptr : &text;
}

// The value of member `name` (in quotes) as written, or nothing.
std::optional<std::string_view> member(const std::vector<CompactMember>& members, std::string_view name) {
  for (const CompactMember& m : members) {
    if (m.name == name) return m.value;
  }
  return std::nullopt;
}

// The kinds of field a compact record may hold: a string of at least one
// byte written without escapes, a string that only the parser can read, or
// anything else.
enum class TextField { kPlain, kEscaped, kMissing };

TextField classify_text(std::optional<std::string_view> value) {
  if (!value || value->size() < 3 || value->front() != '"') return TextField::kMissing;
  return value->find('\\') == std::string_view::npos ? TextField::kPlain : TextField::kEscaped;
}

std::string unquoted(std::string_view value) { return std::string(value.substr(1, value.size() - 2)); }

// The size of the database's pages, which hold every payload: room enough
// for the list of all of them. 0 when SQLite does not tell.
std::size_t database_bytes(Connection& connection) {
  std::int64_t bytes = 1;
  for (const char* pragma : {"PRAGMA page_count", "PRAGMA page_size"}) {
    Result<Statement> query = connection.prepare(pragma);
    if (!query.ok()) return 0;
    Result<bool> row = query.value().step();
    if (!row.ok() || !row.value()) return 0;
    bytes *= query.value().integer(0);
  }
  return static_cast<std::size_t>(std::max<std::int64_t>(bytes, 0));
}

}  // namespace

std::string pending_delete_of(const std::string& workspace_sql, const std::string& item_sql) {
  return "EXISTS (SELECT 1 FROM outbox WHERE outbox.workspace_id = " + workspace_sql +
         " AND outbox.entity_id = " + item_sql +
         " AND outbox.type = 'delete' AND outbox.status <> 'applied')";
}

std::optional<Result<PlaybookRecord>> compact_playbook_record(std::string_view element) {
  if (element.empty() || element.front() != '{') return Result<PlaybookRecord>(Error{"playbook field id is required"});
  const std::vector<CompactMember> members = compact_object_members(element);
  const std::optional<std::string_view> id = member(members, "\"id\"");
  const std::optional<std::string_view> workspace_id = member(members, "\"workspace_id\"");
  const std::optional<std::string_view> version = member(members, "\"version\"");
  const std::optional<std::string_view> updated_at = member(members, "\"updated_at\"");
  for (const auto& field : {id, workspace_id, updated_at}) {
    if (classify_text(field) == TextField::kEscaped) return std::nullopt;
  }
  if (classify_text(id) == TextField::kMissing) return Result<PlaybookRecord>(Error{"playbook field id is required"});
  if (classify_text(workspace_id) == TextField::kMissing) {
    return Result<PlaybookRecord>(Error{"playbook field workspace_id is required"});
  }
  // A compact integer is digits after an optional minus sign; one that does
  // not fit 64 signed bits, a fraction or anything else is no version.
  PlaybookRecord record;
  const char* version_end = version ? version->data() + version->size() : nullptr;
  const std::from_chars_result read =
      version ? std::from_chars(version->data(), version_end, record.version) : std::from_chars_result{};
  if (!version || read.ec != std::errc() || read.ptr != version_end) {
    return Result<PlaybookRecord>(Error{"playbook field version is required"});
  }
  if (record.version < 0) return Result<PlaybookRecord>(Error{"playbook version cannot be negative"});
  if (classify_text(updated_at) == TextField::kMissing) {
    return Result<PlaybookRecord>(Error{"playbook field updated_at is required"});
  }
  if (element.size() > kMaxPayloadBytes) return Result<PlaybookRecord>(Error{"playbook payload is too large"});
  record.id = unquoted(*id);
  record.workspace_id = unquoted(*workspace_id);
  record.updated_at = unquoted(*updated_at);
  record.payload = std::string(element);
  return Result<PlaybookRecord>(std::move(record));
}

Result<PlaybookRecord> playbook_record(const Json& item) {
  // Anything but an object has no members, so it has no id.
  const std::string* id = item.is_object() ? text_field(item, "id") : nullptr;
  if (id == nullptr) return Error{"playbook field id is required"};
  const std::string* workspace_id = text_field(item, "workspace_id");
  if (workspace_id == nullptr) return Error{"playbook field workspace_id is required"};

  auto version = item.find("version");
  // Only a JSON integer that fits 64 signed bits; 1.0 and "1" are not.
  if (version == item.end() || !version->is_number_integer() ||
      (version->is_number_unsigned() &&
       version->get<std::uint64_t>() >
           static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))) {
    return Error{"playbook field version is required"};
  }
  PlaybookRecord record;
  record.version = version->get<std::int64_t>();
  if (record.version < 0) return Error{"playbook version cannot be negative"};

  const std::string* updated_at = text_field(item, "updated_at");
  if (updated_at == nullptr) return Error{"playbook field updated_at is required"};

  Result<std::string> payload = to_compact_json(item);
  if (!payload.ok()) return prefixed("serialize playbook", payload.error());
  if (payload.value().size() > kMaxPayloadBytes) return Error{"playbook payload is too large"};

  record.id = *id;
  record.workspace_id = *workspace_id;
  record.updated_at = *updated_at;
  record.payload = std::move(payload).value();
  return record;
}

Result<PlaybookWriter> PlaybookWriter::prepare(Connection& connection, PendingChanges pending) {
  std::string sql = upsert_playbook_sql();
  if (pending == kProtectPending) sql += kUnlessPending;
  Result<Statement> statement = connection.prepare(sql);
  if (!statement.ok()) return Error{statement.error()};
  return PlaybookWriter(std::move(statement).value());
}

Status PlaybookWriter::write(const PlaybookRecord& record) {
  statement_.reset();
  return statement_.bind(1, record.id)
      .bind(2, record.workspace_id)
      .bind(3, record.version)
      .bind(4, record.payload)
      .bind(5, record.updated_at)
      .run();
}

Result<std::string> local_db_list_playbooks(const LocalDb& db) {
  Result<Connection> connection = open_connection(db.path);
  if (!connection.ok()) return Error{connection.error()};
  Result<Statement> prepared =
      connection.value().prepare("SELECT payload FROM playbooks ORDER BY updated_at DESC, id ASC");
  if (!prepared.ok()) return prefixed("prepare playbook list", prepared.error());
  Statement& select = prepared.value();

  // The list is the compact text of every parsed payload. The store writes
  // payloads in that form already, so a payload that is still in it is
  // copied as it is; only others are parsed and serialised again.
  std::string list = "[";
  // Growing the list by doubling would copy it and touch fresh memory at
  // every step; a reservation is only address space until it is written.
  // Capped, so that a huge file cannot make the reservation itself fail.
  constexpr std::size_t kMaxReservedBytes = 64u << 20;
  list.reserve(std::min(database_bytes(connection.value()), kMaxReservedBytes));
  Status read = read_rows(select, "read playbook list", "read playbook row", [&]() -> Status {
    if (list.size() > 1) list += ',';
    std::string payload = select.text(0);
    if (is_compact_json(payload)) {
      list += payload;
      return {};
    }
    Result<Json> item = parse_json(payload);
    if (!item.ok()) return prefixed("decode playbook row", item.error());
    Result<std::string> text = to_compact_json(item.value());
    if (!text.ok()) return prefixed("encode playbook list", text.error());
    list += text.value();
    return {};
  });
  if (!read.ok()) return Error{read.error()};
  list += ']';
  return list;
}

Status local_db_upsert_playbook(const LocalDb& db, const std::string& playbook_json) {
  Result<Json> item = parse_json(playbook_json);
  if (!item.ok()) return prefixed("decode playbook", item.error());
  Result<PlaybookRecord> record = playbook_record(item.value());
  if (!record.ok()) return Error{record.error()};

  Result<Connection> connection = open_connection(db.path);
  if (!connection.ok()) return Error{connection.error()};
  Result<PlaybookWriter> writer =
      PlaybookWriter::prepare(connection.value(), PlaybookWriter::kOverwritePending);
  if (!writer.ok()) return prefixed("store playbook", writer.error());
  Status stored = writer.value().write(record.value());
  if (!stored.ok()) return prefixed("store playbook", stored.error());
  return {};
}

Status local_db_delete_playbook(const LocalDb& db, const std::string& workspace_id,
                                const std::string& entity_id) {
  Result<Connection> connection = open_connection(db.path);
  if (!connection.ok()) return Error{connection.error()};
  Result<Statement> remove =
      connection.value().prepare("DELETE FROM playbooks WHERE workspace_id = ?1 AND id = ?2");
  if (!remove.ok()) return prefixed("delete local playbook", remove.error());
  Status removed = remove.value().bind(1, workspace_id).bind(2, entity_id).run();
  if (!removed.ok()) return prefixed("delete local playbook", removed.error());
  return {};
}

}  // namespace lumeno
