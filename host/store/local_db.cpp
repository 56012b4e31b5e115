#include "store/local_db.h"

#include <filesystem>
#include <system_error>

#include "platform/paths.h"
#include "store/connection.h"

namespace lumeno {
namespace {

// No schema version and no migration: an existing file is used as it is.
// A new file gets 16 KiB pages, which hold a dozen cached items each: storing
// or reading a whole workspace then writes and reads a quarter of the pages
// (about half the time for 10,000 items), while a single write is no slower.
// The size is fixed once the file has content, so an existing file keeps its.
constexpr const char* kSchema =
    "PRAGMA page_size = 16384;"
    "PRAGMA journal_mode = WAL;"
    "PRAGMA foreign_keys = ON;"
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

}  // namespace

Result<LocalDb> initialize_local_store(const std::string& data_dir) {
  namespace fs = std::filesystem;
  std::error_code ec;
  // Absolute, so the path never depends on the working directory and SQLite
  // never reads it as a "file:" URI.
  const fs::path dir = fs::absolute(data_dir, ec);
  if (ec) return prefixed("create data directory " + data_dir, ec.message());
  Status created = platform::create_private_directory(dir.string());
  if (!created.ok()) return prefixed("create data directory " + data_dir, created.error());

  LocalDb db{(dir / "lumeno.sqlite3").string()};
  Result<Connection> connection = open_connection(db.path);
  if (!connection.ok()) return Error{connection.error()};
  // Before the schema batch opens the WAL: SQLite gives the WAL and
  // shared-memory files the database file's mode. Files an earlier version
  // left open to others are tightened too.
  for (const char* suffix : {"", "-wal", "-shm"}) {
    Status tightened = platform::make_file_private(db.path + suffix);
    if (!tightened.ok()) return prefixed("open local database", tightened.error());
  }
  Status schema = connection.value().execute(kSchema);
  if (!schema.ok()) return prefixed("initialize local database", schema.error());
  return db;
}

}  // namespace lumeno
