/*
 * Wraps SQLite's C handles in move-only owners: open_connection yields a Connection, which runs
 * plain SQL and prepares Statements, and a Transaction begun on it rolls back in its destructor
 * unless committed. Each destructor releases what it still holds, so an early return needs no
 * cleanup. A bind failure is stored in its Statement and surfaces at that statement's next step.
 */
#include "store/connection.h"

#include <sqlite3.h>

#include <utility>

namespace lumeno {

Result<Connection> open_connection(const std::string& path) {
  // URI names are allowed, but only names beginning with "file:" are read as
  // URIs; the store's path is absolute, so it is always a plain file name.
  sqlite3* db = nullptr;
  const int rc = sqlite3_open_v2(
      path.c_str(), &db,
      SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX,
      nullptr);
  // A failed open can still hand back a handle that carries the message, so the message is read
  // from it when present, and the handle is closed either way; closing a null handle does nothing.
  if (rc != SQLITE_OK) {
    const std::string message = db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    sqlite3_close_v2(db);
    return prefixed("open local database", message);
  }
  // Locks held by other connections are waited on for up to 5,000 ms before a step or exec fails
  // as busy.
  sqlite3_busy_timeout(db, 5000);
  return Connection(db);
}

Connection::Connection(Connection&& other) noexcept : db_(std::exchange(other.db_, nullptr)) {}

Connection::~Connection() { sqlite3_close_v2(db_); }

Status Connection::execute(const std::string& sql) {
  char* message = nullptr;
  if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
    Error error{message != nullptr ? message : sqlite3_errmsg(db_)};
    sqlite3_free(message);
    return error;
  }
  return {};
}

Result<Statement> Connection::prepare(const std::string& sql) {
  sqlite3_stmt* stmt = nullptr;
  // Only the first statement in `sql` is prepared and any text after it is ignored, unlike
  // execute, which runs them all.
  if (sqlite3_prepare_v2(db_, sql.c_str(), static_cast<int>(sql.size()), &stmt, nullptr) !=
      SQLITE_OK) {
    return Error{sqlite3_errmsg(db_)};
  }
  return Statement(db_, stmt);
}

Statement::Statement(Statement&& other) noexcept
    : db_(other.db_),
      stmt_(std::exchange(other.stmt_, nullptr)),
      bind_error_(std::move(other.bind_error_)) {}

Statement::~Statement() { sqlite3_finalize(stmt_); }

Statement& Statement::bind(int index, const std::string& text) {
  // SQLITE_TRANSIENT makes SQLite copy the bytes at once, so `text` may be destroyed before the
  // statement steps.
  const int rc = sqlite3_bind_text64(stmt_, index, text.data(), text.size(), SQLITE_TRANSIENT,
                                     SQLITE_UTF8);
  // Only the first failure is kept and binding carries on, so a chain of binds reports its
  // earliest problem.
  if (rc != SQLITE_OK && bind_error_.empty()) bind_error_ = sqlite3_errstr(rc);
  return *this;
}

Statement& Statement::bind(int index, std::int64_t value) {
  const int rc = sqlite3_bind_int64(stmt_, index, value);
  if (rc != SQLITE_OK && bind_error_.empty()) bind_error_ = sqlite3_errstr(rc);
  return *this;
}

Result<bool> Statement::step() {
  if (!bind_error_.empty()) return Error{bind_error_};
  switch (sqlite3_step(stmt_)) {
    case SQLITE_ROW: return true;
    case SQLITE_DONE: return false;
    default: return Error{sqlite3_errmsg(db_)};
  }
}

Status Statement::run() {
  for (;;) {
    Result<bool> row = step();
    if (!row.ok()) return Error{row.error()};
    if (!row.value()) return {};
  }
}

void Statement::reset() {
  // Its return value repeats the last step's error, which was already reported.
  (void)sqlite3_reset(stmt_);
  // Bound values stay in place across sqlite3_reset; only the recorded bind failure is dropped.
  bind_error_.clear();
}

std::string Statement::text(int column) const {
  const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
  // A NULL column reads as an empty string; the length comes from sqlite3_column_bytes, so
  // embedded zero bytes are kept.
  return bytes != nullptr ? std::string(bytes, sqlite3_column_bytes(stmt_, column)) : "";
}

std::int64_t Statement::integer(int column) const { return sqlite3_column_int64(stmt_, column); }

bool Statement::is_null(int column) const {
  return sqlite3_column_type(stmt_, column) == SQLITE_NULL;
}

Result<Transaction> Transaction::begin(Connection& connection) {
  return begin_with(connection, "BEGIN DEFERRED");
}

Result<Transaction> Transaction::begin_immediate(Connection& connection) {
  return begin_with(connection, "BEGIN IMMEDIATE");
}

Result<Transaction> Transaction::begin_with(Connection& connection, const char* sql) {
  Status begun = connection.execute(sql);
  if (!begun.ok()) return Error{begun.error()};
  return Transaction(&connection);
}

Transaction::Transaction(Transaction&& other) noexcept
    : connection_(std::exchange(other.connection_, nullptr)) {}

// Autocommit off means a transaction is still open on the handle; only then is ROLLBACK sent, and
// its error is dropped.
Transaction::~Transaction() {
  // SQLite may already have rolled back on its own after some errors.
  if (connection_ != nullptr && sqlite3_get_autocommit(connection_->db_) == 0) {
    (void)connection_->execute("ROLLBACK");
  }
}

Status Transaction::commit() {
  Status committed = connection_->execute("COMMIT");
  // A failed COMMIT leaves the transaction open; the destructor rolls it back.
  if (committed.ok()) connection_ = nullptr;
  return committed;
}

}  // namespace lumeno
