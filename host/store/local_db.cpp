#include "store/local_db.h"

#include <cstdint>
#include <filesystem>
#include <iterator>
#include <string>
#include <system_error>

#include "platform/paths.h"
#include "store/connection.h"

namespace lumeno {
namespace {

// The tables as they were before the file had a version (user_version 0).
// A new file gets them too and then takes every migration, so that new and
// old files reach the current schema by one path.
constexpr const char* kVersion0Schema =
    "CREATE TABLE IF NOT EXISTS metadata ("
    "key TEXT PRIMARY KEY NOT NULL, "
    "value TEXT NOT NULL);"
    "CREATE TABLE IF NOT EXISTS desktop_preferences ("
    "key TEXT PRIMARY KEY NOT NULL, "
    "value TEXT NOT NULL);"
    "CREATE TABLE IF NOT EXISTS playbooks ("
    "id TEXT PRIMARY KEY NOT NULL, "
    "workspace_id TEXT NOT NULL, "
    "version INTEGER NOT NULL, "
    "payload TEXT NOT NULL, "
    "updated_at TEXT NOT NULL);"
    "CREATE INDEX IF NOT EXISTS playbooks_workspace_idx ON playbooks(workspace_id);"
    "CREATE TABLE IF NOT EXISTS cursors ("
    "workspace_id TEXT PRIMARY KEY NOT NULL, "
    "cursor INTEGER NOT NULL, "
    "snapshot_token TEXT NOT NULL DEFAULT '');"
    "CREATE TABLE IF NOT EXISTS outbox ("
    "id TEXT PRIMARY KEY NOT NULL, "
    "workspace_id TEXT NOT NULL, "
    "entity TEXT NOT NULL, "
    "entity_id TEXT NOT NULL, "
    "payload TEXT NOT NULL, "
    "base_version INTEGER NOT NULL, "
    "request_hash TEXT NOT NULL, "
    "status TEXT NOT NULL, "
    "attempts INTEGER NOT NULL DEFAULT 0, "
    "last_error TEXT NOT NULL DEFAULT '', "
    "created_at TEXT NOT NULL);"
    "CREATE INDEX IF NOT EXISTS outbox_status_idx ON outbox(status, created_at);";

// kMigrations[v] takes a file from version v to v + 1. Only ever appended to.
constexpr const char* kMigrations[] = {
    // 1: each outbox record names its operation; the records before it were
    // all upserts. Every cached item written looks its item's records up.
    "ALTER TABLE outbox ADD COLUMN type TEXT NOT NULL DEFAULT 'upsert' "
    "CHECK (type IN ('upsert', 'delete', 'favorite'));"
    "CREATE INDEX outbox_entity_idx ON outbox(entity_id);",
    // 2: the values last filled into an item's variables on this device, per
    // account (store/remembered_values.h). Never synced.
    "CREATE TABLE remembered_values ("
    "account TEXT NOT NULL, "
    "playbook_id TEXT NOT NULL, "
    "values_json TEXT NOT NULL, "
    "updated_at TEXT NOT NULL, "
    "PRIMARY KEY (account, playbook_id));",
};
constexpr std::int64_t kSchemaVersion = std::size(kMigrations);

// The file's user_version. The statement is finalised on return, before
// the migration writes.
Result<std::int64_t> schema_version(Connection& connection) {
  Result<Statement> query = connection.prepare("PRAGMA user_version");
  if (!query.ok()) return Error{query.error()};
  Result<bool> row = query.value().step();
  if (!row.ok()) return Error{row.error()};
  return row.value() ? query.value().integer(0) : 0;
}

// Brings the file to kSchemaVersion in one transaction, which takes the
// write lock first so that two processes starting at once migrate it once.
// A file of a later version is left as it is.
Status migrate(Connection& connection) {
  // A file at the current version, the usual case, is only read: a start
  // then never waits for another process's write.
  Result<std::int64_t> seen = schema_version(connection);
  if (!seen.ok()) return Error{seen.error()};
  if (seen.value() == kSchemaVersion) return {};

  Result<Transaction> transaction = Transaction::begin_immediate(connection);
  if (!transaction.ok()) return Error{transaction.error()};
  // Read again under the lock: another process may have migrated it since.
  Result<std::int64_t> stored = schema_version(connection);
  if (!stored.ok()) return Error{stored.error()};
  const std::int64_t version = stored.value();
  if (version > kSchemaVersion) {
    return Error{"the file was written by a newer version of Lumeno (schema version " +
                 std::to_string(version) + "; this version reads up to " +
                 std::to_string(kSchemaVersion) + ")"};
  }
  if (version == kSchemaVersion) return {};
  if (version == 0) {
    Status created = connection.execute(kVersion0Schema);
    if (!created.ok()) return created;
  }
  for (std::int64_t step = version; step < kSchemaVersion; ++step) {
    Status migrated = connection.execute(kMigrations[step]);
    if (!migrated.ok()) return migrated;
  }
  Status versioned = connection.execute("PRAGMA user_version = " + std::to_string(kSchemaVersion));
  if (!versioned.ok()) return versioned;
  return transaction.value().commit();
}

}  // namespace

Result<LocalDb> initialize_local_store(const std::string& data_dir) {
  namespace fs = std::filesystem;
  std::error_code ec;
  // Absolute, so the path never depends on the working directory and SQLite
  // never reads it as a "file:" URI. The paths are UTF-8 text (u8path and
  // u8string), which narrow paths on Windows would read in the ANSI code page.
  const fs::path dir = fs::absolute(fs::u8path(data_dir), ec);
  if (ec) return prefixed("create data directory " + data_dir, ec.message());
  Status created = platform::create_private_directory(dir.u8string());
  if (!created.ok()) return prefixed("create data directory " + data_dir, created.error());

  LocalDb db{(dir / "lumeno.sqlite3").u8string()};
  Result<Connection> connection = open_connection(db.path);
  if (!connection.ok()) return Error{connection.error()};
  // Before the file is first read, which opens the WAL: SQLite gives the
  // WAL and shared-memory files the database file's mode. Files an earlier
  // version left open to others are tightened too.
  for (const char* suffix : {"", "-wal", "-shm"}) {
    Status tightened = platform::make_file_private(db.path + suffix);
    if (!tightened.ok()) return prefixed("open local database", tightened.error());
  }
  // A new file gets 16 KiB pages, which hold a dozen cached items each:
  // storing or reading a whole workspace then writes and reads a quarter of
  // the pages (about half the time for 10,000 items), while a single write is
  // no slower. The size is fixed once the file has content, so an existing
  // file keeps its. The journal mode follows the migration, which must leave
  // a file it refuses untouched.
  Status schema = connection.value().execute("PRAGMA page_size = 16384");
  if (schema.ok()) schema = migrate(connection.value());
  if (schema.ok()) {
    schema = connection.value().execute("PRAGMA journal_mode = WAL; PRAGMA foreign_keys = ON");
  }
  if (!schema.ok()) return prefixed("initialize local database", schema.error());
  return db;
}

}  // namespace lumeno
