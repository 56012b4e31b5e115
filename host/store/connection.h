// One short-lived SQLite connection per store operation, its prepared
// statements and its deferred transaction. Nothing here is shared between
// operations or threads; every object closes or finalizes what it holds
// when it goes out of scope.
//
// Errors are SQLite's own message, to be prefixed by the caller with the
// operation's context, except `open_connection`, whose error is complete.
#pragma once

#include <cstdint>
#include <string>

#include "bridge/result.h"

struct sqlite3;
struct sqlite3_stmt;

namespace lumeno {

class Statement;

class Connection {
 public:
  Connection(Connection&& other) noexcept;
  Connection& operator=(Connection&&) = delete;
  Connection(const Connection&) = delete;
  ~Connection();

  // Runs `sql`, one or more statements without parameters, in order; the
  // ones before a failing statement stay done.
  Status execute(const std::string& sql);
  // `sql` is one statement with numbered parameters (?1, ?2, ...).
  Result<Statement> prepare(const std::string& sql);

 private:
  friend Result<Connection> open_connection(const std::string& path);
  friend class Transaction;
  explicit Connection(sqlite3* db) : db_(db) {}

  sqlite3* db_;
};

// Opens (creating if missing) the database file at `path` read-write with a
// 5,000 ms busy timeout. Error: "open local database: <SQLite message>".
Result<Connection> open_connection(const std::string& path);

// A prepared statement. Must not outlive its connection.
class Statement {
 public:
  Statement(Statement&& other) noexcept;
  Statement& operator=(Statement&&) = delete;
  Statement(const Statement&) = delete;
  ~Statement();

  // Binds parameter ?`index`. A failure to bind is reported by the next step.
  Statement& bind(int index, const std::string& text);
  Statement& bind(int index, std::int64_t value);

  // Advances to the next row: true when a row is ready, false when done.
  Result<bool> step();
  // Steps until done, for statements that return no rows.
  Status run();
  // Makes the statement ready to be bound and run again.
  void reset();

  // Columns of the current row. REQUIRES: the last step returned true.
  std::string text(int column) const;
  std::int64_t integer(int column) const;
  bool is_null(int column) const;

 private:
  friend class Connection;
  Statement(sqlite3* db, sqlite3_stmt* stmt) : db_(db), stmt_(stmt) {}

  sqlite3* db_;
  sqlite3_stmt* stmt_;
  std::string bind_error_;
};

// A transaction; rolled back unless committed.
class Transaction {
 public:
  // "BEGIN DEFERRED": the write lock is taken by the first write.
  static Result<Transaction> begin(Connection& connection);
  // "BEGIN IMMEDIATE": the write lock is taken at once, waiting under the busy
  // timeout. For a transaction that reads before it decides what to write: a
  // deferred one would fail at its first write if another connection wrote
  // in between.
  static Result<Transaction> begin_immediate(Connection& connection);
  Transaction(Transaction&& other) noexcept;
  Transaction& operator=(Transaction&&) = delete;
  Transaction(const Transaction&) = delete;
  ~Transaction();

  Status commit();

 private:
  explicit Transaction(Connection* connection) : connection_(connection) {}
  static Result<Transaction> begin_with(Connection& connection, const char* sql);

  Connection* connection_;  // null once committed or moved from
};

}  // namespace lumeno
