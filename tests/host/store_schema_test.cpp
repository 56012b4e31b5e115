/*
 * Tests how initialize_local_store creates, upgrades and opens the SQLite file inside a data
 * directory. It covers the tables and indexes it makes, WAL journaling and a 16384-byte page for
 * new files, and the user_version of 2 it stamps. It also covers migration of unversioned and
 * version-1 files with their rows kept, refusal of newer files, all-or-nothing failure, error
 * prefixes naming the failing step, and owner-only file modes. Some tests use StoreTest, whose
 * store sits in dir_/data. Others build a file by hand with testing::exec_sql, call
 * initialize_local_store themselves, and read the results back through separate connections.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/paths.h"
#include "store/local_db.h"
#include "temp_store.h"

namespace lumeno {
namespace {

using testing::StoreTest;
using testing::TempDir;
using testing::Rows;

using LocalStoreSchema = StoreTest;

TEST_F(LocalStoreSchema, CreatesTablesIndexesAndWalJournalInNestedDirectory) {
  // The file name is fixed as lumeno.sqlite3 inside the given directory; here that directory is
  // the fixture's nested dir_/data.
  EXPECT_EQ(db_.path, dir_.path() + "/data/lumeno.sqlite3");
  EXPECT_EQ(query("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name"),
              Rows({"cursors", "desktop_preferences", "metadata", "outbox", "playbooks",
                    "remembered_values"}));
  // Requiring sql to be non-NULL drops the indexes SQLite makes itself for primary keys, leaving
  // only the three the schema declares.
  EXPECT_EQ(query("SELECT name FROM sqlite_master WHERE type = 'index' AND sql IS NOT NULL "
                    "ORDER BY name"),
              Rows({"outbox_entity_idx", "outbox_status_idx", "playbooks_workspace_idx"}));
  EXPECT_EQ(query("PRAGMA journal_mode"), Rows({"wal"}));
  // 16384 is the page size for a file created fresh; an existing file keeps its own size, as
  // AnExistingFileKeepsItsPageSize shows.
  EXPECT_EQ(query("PRAGMA page_size"), Rows({"16384"}));
  // Column defaults the later commands rely on.
  exec("INSERT INTO cursors(workspace_id, cursor) VALUES ('w', 0);"
       "INSERT INTO outbox(id, workspace_id, entity, entity_id, payload, base_version, "
       "request_hash, status, created_at) VALUES ('o', 'w', 'playbook', 'p', '{}', 0, 'h', "
       "'queued', 't');");
  // The cross join of one cursor row and one outbox row gives exactly one row. Because a NULL
  // anywhere would turn the whole concatenation NULL, "|0||upsert" proves the defaults: an empty
  // snapshot_token, attempts 0, an empty last_error and type upsert.
  EXPECT_EQ(query("SELECT snapshot_token || '|' || attempts || '|' || last_error || '|' || type "
                    "FROM cursors, outbox"),
              Rows({"|0||upsert"}));
  // 2 is the newest schema version this code writes and reads.
  EXPECT_EQ(query("PRAGMA user_version"), Rows({"2"}));
}

// The tables as the store created them before the file had a version.
constexpr const char* kVersion0Tables =
    "CREATE TABLE metadata (key TEXT PRIMARY KEY NOT NULL, value TEXT NOT NULL);"
    "CREATE TABLE desktop_preferences (key TEXT PRIMARY KEY NOT NULL, value TEXT NOT NULL);"
    "CREATE TABLE playbooks (id TEXT PRIMARY KEY NOT NULL, workspace_id TEXT NOT NULL, "
    "version INTEGER NOT NULL, payload TEXT NOT NULL, updated_at TEXT NOT NULL);"
    "CREATE INDEX playbooks_workspace_idx ON playbooks(workspace_id);"
    "CREATE TABLE cursors (workspace_id TEXT PRIMARY KEY NOT NULL, cursor INTEGER NOT NULL, "
    "snapshot_token TEXT NOT NULL DEFAULT '');"
    "CREATE TABLE outbox (id TEXT PRIMARY KEY NOT NULL, workspace_id TEXT NOT NULL, "
    "entity TEXT NOT NULL, entity_id TEXT NOT NULL, payload TEXT NOT NULL, "
    "base_version INTEGER NOT NULL, request_hash TEXT NOT NULL, status TEXT NOT NULL, "
    "attempts INTEGER NOT NULL DEFAULT 0, last_error TEXT NOT NULL DEFAULT '', "
    "created_at TEXT NOT NULL);"
    "CREATE INDEX outbox_status_idx ON outbox(status, created_at);";

// Reads the whole file as raw bytes so a test can show a refused file is unchanged byte for byte.
// It returns an empty string if the file cannot be opened.
std::string file_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(LocalStoreStartUp, AFileWithoutAVersionIsMigratedAndKeepsItsRows) {
  TempDir dir;
  const std::string path = dir.path() + "/lumeno.sqlite3";
  // The INSERT gives values by position for the eleven version-0 columns, so it only fits a table
  // that has no type column yet.
  testing::exec_sql(path, std::string(kVersion0Tables) +
                              "INSERT INTO outbox VALUES ('op-1', 'w', 'playbook', 'p1', '{}', 3, "
                              "'h', 'failed', 2, 'E_NET', 'c');");
  // The first start adds the type column, defaulting to upsert, and stamps version 2. The second
  // start finds version 2 and must leave the same row untouched.
  for (int start = 0; start < 2; ++start) {  // the second start finds nothing to do
    Result<LocalDb> db = initialize_local_store(dir.path());
    ASSERT_TRUE(db.ok()) << db.error();
    EXPECT_EQ(testing::query_column(path, "PRAGMA user_version"), Rows({"2"}));
    EXPECT_EQ(testing::query_column(path, "SELECT id || '|' || type || '|' || status || '|' || "
                                          "attempts || '|' || last_error FROM outbox"),
              Rows({"op-1|upsert|failed|2|E_NET"}));
  }
  // Only the three operations fit the new column.
  testing::exec_sql(path, "INSERT INTO outbox(id, workspace_id, entity, entity_id, payload, "
                          "base_version, request_hash, status, created_at, type) VALUES "
                          "('op-2', 'w', 'playbook', 'p1', '{}', 3, 'h', 'queued', 'c', 'delete'),"
                          "('op-3', 'w', 'playbook', 'p1', '{}', 3, 'h', 'queued', 'c', 'favorite')");
  sqlite3* raw = nullptr;
  // The raw connection checks the result code itself, because this statement is expected to fail.
  ASSERT_EQ(sqlite3_open(path.c_str(), &raw), SQLITE_OK);
  // The column's CHECK allows only upsert, delete and favorite, so setting rename is refused with
  // a non-OK code.
  EXPECT_NE(sqlite3_exec(raw, "UPDATE outbox SET type = 'rename' WHERE id = 'op-1'", nullptr,
                         nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(raw);
}

// A file of the version before remembered values: its outbox and cache stay,
// and the new table starts empty.
TEST(LocalStoreStartUp, AVersion1FileGainsRememberedValuesAndKeepsItsRows) {
  TempDir dir;
  const std::string path = dir.path() + "/lumeno.sqlite3";
  // Builds a version-1 file by hand: the version-0 tables plus the type column, the entity index,
  // one row in each of metadata, playbooks and outbox, and user_version 1.
  testing::exec_sql(path, std::string(kVersion0Tables) +
                              "ALTER TABLE outbox ADD COLUMN type TEXT NOT NULL DEFAULT 'upsert' "
                              "CHECK (type IN ('upsert', 'delete', 'favorite'));"
                              "CREATE INDEX outbox_entity_idx ON outbox(entity_id);"
                              "INSERT INTO metadata VALUES ('account_id', 'u1');"
                              "INSERT INTO playbooks VALUES ('p1', 'w', 4, '{}', 't');"
                              "INSERT INTO outbox VALUES ('op-1', 'w', 'playbook', 'p1', '{}', 3, "
                              "'h', 'queued', 0, '', 'c', 'favorite');"
                              "PRAGMA user_version = 1;");
  // This start runs only the step from 1 to 2, which adds remembered_values without touching the
  // existing rows.
  Result<LocalDb> db = initialize_local_store(dir.path());
  ASSERT_TRUE(db.ok()) << db.error();
  EXPECT_EQ(testing::query_column(path, "PRAGMA user_version"), Rows({"2"}));
  EXPECT_EQ(testing::query_column(path, "SELECT id || '|' || type FROM outbox"),
            Rows({"op-1|favorite"}));
  EXPECT_EQ(testing::query_column(path, "SELECT id || '|' || version FROM playbooks"),
            Rows({"p1|4"}));
  EXPECT_EQ(testing::query_column(path, "SELECT count(*) FROM remembered_values"), Rows({"0"}));
  // One row per account and item.
  testing::exec_sql(path, "INSERT INTO remembered_values VALUES ('u1', 'p1', '{}', 't'), "
                          "('u2', 'p1', '{}', 't')");
  sqlite3* raw = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &raw), SQLITE_OK);
  // The second (u1, p1) row is refused while (u2, p1) was accepted, so uniqueness covers the
  // account and the item id together.
  EXPECT_NE(sqlite3_exec(raw, "INSERT INTO remembered_values VALUES ('u1', 'p1', '{}', 't')",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(raw);
}

// Another process in the middle of a write must not hold up a start.
TEST_F(LocalStoreSchema, StartingOnACurrentFileTakesNoWriteLock) {
  sqlite3* writer = nullptr;
  ASSERT_EQ(sqlite3_open(db_.path.c_str(), &writer), SQLITE_OK);
  // BEGIN IMMEDIATE takes the reserved write lock and keeps it until the writer closes.
  ASSERT_EQ(sqlite3_exec(writer, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
  // The start must succeed on a current file while that lock is held, so it cannot need to write
  // anything.
  Result<LocalDb> again = initialize_local_store(dir_.path() + "/data");
  // The writer is closed before the result is checked, so a failed expectation does not leave the
  // lock held.
  sqlite3_close(writer);
  EXPECT_TRUE(again.ok()) << again.error();
}

TEST(LocalStoreStartUp, AFileFromANewerVersionIsRefusedAndLeftAsItIs) {
  TempDir dir;
  const std::string path = dir.path() + "/lumeno.sqlite3";
  // Version 3 is one past the newest version this code reads.
  testing::exec_sql(path, std::string(kVersion0Tables) +
                              "INSERT INTO metadata VALUES ('account_id', 'u1');"
                              "PRAGMA user_version = 3;");
  const std::string before = file_bytes(path);
  Result<LocalDb> db = initialize_local_store(dir.path());
  ASSERT_FALSE(db.ok());
  // The message names both the file's version and the highest version supported.
  EXPECT_EQ(db.error(),
            "initialize local database: the file was written by a newer version of Lumeno "
            "(schema version 3; this version reads up to 2)");
  EXPECT_EQ(file_bytes(path), before);
}

TEST(LocalStoreStartUp, AMigrationThatFailsChangesNothing) {
  TempDir dir;
  const std::string path = dir.path() + "/lumeno.sqlite3";
  // An outbox without the columns its index needs: the schema stops there.
  testing::exec_sql(path, "CREATE TABLE outbox (id TEXT PRIMARY KEY NOT NULL);"
                          "INSERT INTO outbox VALUES ('op-1');");
  Result<LocalDb> db = initialize_local_store(dir.path());
  ASSERT_FALSE(db.ok());
  EXPECT_EQ(db.error().rfind("initialize local database: ", 0), 0u) << db.error();
  // Only the hand-made outbox and its automatic index remain, and user_version stays 0, so the
  // tables created earlier in the batch were rolled back.
  EXPECT_EQ(testing::query_column(path, "SELECT name FROM sqlite_master"),
            Rows({"outbox", "sqlite_autoindex_outbox_1"}));
  EXPECT_EQ(testing::query_column(path, "PRAGMA user_version"), Rows({"0"}));
}

// Starting again on a store that already exists must not recreate or empty its tables.
TEST_F(LocalStoreSchema, RunningAgainKeepsExistingRows) {
  exec("INSERT INTO metadata(key, value) VALUES ('account_id', 'u1')");
  Result<LocalDb> again = initialize_local_store(dir_.path() + "/data");
  ASSERT_TRUE(again.ok()) << again.error();
  EXPECT_EQ(query("SELECT value FROM metadata"), Rows({"u1"}));
}

TEST(LocalStoreStartUp, AnExistingFileKeepsItsPageSize) {
  TempDir dir;
  const std::string path = dir.path() + "/lumeno.sqlite3";
  // The page size is set before the first table, so the file is created with 4096-byte pages.
  testing::exec_sql(path, "PRAGMA page_size = 4096; CREATE TABLE metadata (key TEXT PRIMARY KEY NOT NULL, "
                          "value TEXT NOT NULL); INSERT INTO metadata VALUES ('account_id', 'u1');");
  Result<LocalDb> db = initialize_local_store(dir.path());
  ASSERT_TRUE(db.ok()) << db.error();
  // The page size stays at 4096 rather than the 16384 of a new file, while the journal is still
  // switched to WAL.
  EXPECT_EQ(testing::query_column(path, "PRAGMA page_size"), Rows({"4096"}));
  EXPECT_EQ(testing::query_column(path, "SELECT value FROM metadata"), Rows({"u1"}));
  EXPECT_EQ(testing::query_column(path, "PRAGMA journal_mode"), Rows({"wal"}));
}

TEST(LocalStoreStartUp, ReportsWhichStepFailed) {
  TempDir dir;
  const std::string file = dir.path() + "/plain-file";
  std::ofstream(file) << "x";
  // A parent in the path is a plain file, so the directory cannot be created and the error starts
  // with that step and the path.
  Result<LocalDb> under_file = initialize_local_store(file + "/data");
  ASSERT_FALSE(under_file.ok());
  EXPECT_EQ(under_file.error().rfind("create data directory " + file + "/data: ", 0), 0u)
      << under_file.error();

  // The database file's name is taken by a directory.
  std::filesystem::create_directories(dir.path() + "/taken/lumeno.sqlite3");
  // The directory exists but the database name is taken by a directory, so the failure is reported
  // under the open step.
  Result<LocalDb> unopenable = initialize_local_store(dir.path() + "/taken");
  ASSERT_FALSE(unopenable.ok());
  EXPECT_EQ(unopenable.error().rfind("open local database: ", 0), 0u) << unopenable.error();

  // Not a database at all: the schema batch is the first thing to read it.
  std::filesystem::create_directories(dir.path() + "/garbage");
  // 4096 bytes of 'x' form no valid database header, and the message is SQLite's own, under the
  // initialize prefix.
  std::ofstream(dir.path() + "/garbage/lumeno.sqlite3") << std::string(4096, 'x');
  Result<LocalDb> garbage = initialize_local_store(dir.path() + "/garbage");
  ASSERT_FALSE(garbage.ok());
  EXPECT_EQ(garbage.error(), "initialize local database: file is not a database");
}


// The store holds the user's library: whatever the umask, the data directory
// (and each parent it has to create) is the user's alone, and so are the
// database file, its WAL and its shared-memory file.
class LocalStorePrivacy : public ::testing::Test {
 protected:
  // XDG_DATA_HOME points into the temporary tree, so platform::data_directory resolves inside it
  // and every directory it implies has to be created by the store.
  void SetUp() override {
    ASSERT_FALSE(dir_.path().empty());
    ASSERT_EQ(setenv("XDG_DATA_HOME", (dir_.path() + "/xdg/data").c_str(), 1), 0);
    Result<std::string> data_dir = platform::data_directory();
    ASSERT_TRUE(data_dir.ok()) << data_dir.error();
    // The path is taken from the platform's answer, so the checks follow whatever subdirectory it
    // chooses.
    data_dir_ = data_dir.value();
    database_ = data_dir_ + "/lumeno.sqlite3";
  }
  void TearDown() override {
    // Closing a null handle does nothing in SQLite, so tests that never call hold_wal_open are
    // covered too.
    sqlite3_close(writer_);
    ::umask(umask_);
    unsetenv("XDG_DATA_HOME");
  }

  // Another connection writes and stays open, which keeps the WAL and the
  // shared-memory file in place.
  void hold_wal_open() {
    // A plain open does not change any modes, so what is measured afterwards is what the store
    // left behind.
    ASSERT_EQ(sqlite3_open(database_.c_str(), &writer_), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(writer_, "INSERT INTO metadata(key, value) VALUES ('account_id', 'u1')",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
  }

  // "<path relative to the temporary folder> <mode>" for each path.
  Rows modes(const std::vector<std::string>& paths) {
    Rows found;
    for (const std::string& path : paths) {
      struct stat status {};
      // The eight-byte buffer fits "missing" and a four-digit octal mode such as 0600, each with
      // its terminator.
      char mode[8] = "missing";
      // Only the permission bits 07777 are kept, so the file-type bits of st_mode do not show up
      // in the text.
      if (::stat(path.c_str(), &status) == 0) std::snprintf(mode, sizeof mode, "%04o", status.st_mode & 07777);
      // The temporary folder's prefix is cut off, so expected rows do not depend on where that
      // folder was made.
      found.push_back(path.substr(dir_.path().size()) + " " + mode);
    }
    return found;
  }
  Rows store_modes() {
    // Covers the directory, the database, its WAL and its shared-memory file, in that order.
    return modes({data_dir_, database_, database_ + "-wal", database_ + "-shm"});
  }
  Rows private_store_modes() {
    // Builds the expected rows: 0700 for the directory and 0600 for each of the three files, with
    // the same relative paths that modes produces.
    const std::string dir = data_dir_.substr(dir_.path().size());
    return {dir + " 0700", dir + "/lumeno.sqlite3 0600", dir + "/lumeno.sqlite3-wal 0600",
            dir + "/lumeno.sqlite3-shm 0600"};
  }

  // Nothing is left to the umask.
  const mode_t umask_ = ::umask(0);
  TempDir dir_;
  std::string data_dir_;
  std::string database_;
  // Stays null unless hold_wal_open runs; TearDown closes it either way.
  sqlite3* writer_ = nullptr;
};

TEST_F(LocalStorePrivacy, ANewStoreIsTheUsersAlone) {
  // With the umask at 0, any mode tighter than the default must have been set by the store itself.
  Result<LocalDb> db = initialize_local_store(data_dir_);
  ASSERT_TRUE(db.ok()) << db.error();
  hold_wal_open();
  EXPECT_EQ(store_modes(), private_store_modes());
  // The xdg and xdg/data parents that had to be created are also 0700.
  EXPECT_EQ(modes({dir_.path() + "/xdg", dir_.path() + "/xdg/data"}), Rows({"/xdg 0700", "/xdg/data 0700"}));
}

TEST_F(LocalStorePrivacy, AStoreOpenToOthersIsTightenedWhenOpened) {
  // As an earlier version left it.
  ASSERT_TRUE(initialize_local_store(data_dir_).ok());
  hold_wal_open();
  const std::pair<std::string, mode_t> wider[] = {{data_dir_, 0755},
                                                  {database_, 0644},
                                                  {database_ + "-wal", 0666},
                                                  {database_ + "-shm", 0664}};
  // Widens each path to modes that others can read, as an older store might have left them.
  for (const auto& [path, mode] : wider) ASSERT_EQ(::chmod(path.c_str(), mode), 0) << path;

  // A second start has to tighten every path back to owner-only while the writer still holds the
  // WAL open.
  Result<LocalDb> db = initialize_local_store(data_dir_);
  ASSERT_TRUE(db.ok()) << db.error();
  EXPECT_EQ(store_modes(), private_store_modes());
  // The row written through the WAL is still readable after the modes change.
  EXPECT_EQ(testing::query_column(database_, "SELECT value FROM metadata"), Rows({"u1"}));
}

}  // namespace
}  // namespace lumeno
