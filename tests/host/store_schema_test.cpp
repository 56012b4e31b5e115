#include <gtest/gtest.h>

#include <fstream>

#include "store/local_db.h"
#include "temp_store.h"

namespace lumeno {
namespace {

using testing::StoreTest;
using testing::TempDir;
using testing::Rows;

using LocalStoreSchema = StoreTest;

TEST_F(LocalStoreSchema, CreatesTablesIndexesAndWalJournalInNestedDirectory) {
  EXPECT_EQ(db_.path, dir_.path() + "/data/lumeno.sqlite3");
  EXPECT_EQ(query("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name"),
              Rows({"cursors", "desktop_preferences", "metadata", "outbox", "playbooks"}));
  EXPECT_EQ(query("SELECT name FROM sqlite_master WHERE type = 'index' AND sql IS NOT NULL "
                    "ORDER BY name"),
              Rows({"outbox_status_idx", "playbooks_workspace_idx"}));
  EXPECT_EQ(query("PRAGMA journal_mode"), Rows({"wal"}));
  EXPECT_EQ(query("PRAGMA page_size"), Rows({"16384"}));
  // Column defaults the later commands rely on.
  exec("INSERT INTO cursors(workspace_id, cursor) VALUES ('w', 0);"
       "INSERT INTO outbox(id, workspace_id, entity, entity_id, payload, base_version, "
       "request_hash, status, created_at) VALUES ('o', 'w', 'playbook', 'p', '{}', 0, 'h', "
       "'queued', 't');");
  EXPECT_EQ(query("SELECT snapshot_token || '|' || attempts || '|' || last_error "
                    "FROM cursors, outbox"),
              Rows({"|0|"}));
}

TEST_F(LocalStoreSchema, RunningAgainKeepsExistingRows) {
  exec("INSERT INTO metadata(key, value) VALUES ('account_id', 'u1')");
  Result<LocalDb> again = initialize_local_store(dir_.path() + "/data");
  ASSERT_TRUE(again.ok()) << again.error();
  EXPECT_EQ(query("SELECT value FROM metadata"), Rows({"u1"}));
}

TEST(LocalStoreStartUp, AnExistingFileKeepsItsPageSize) {
  TempDir dir;
  const std::string path = dir.path() + "/lumeno.sqlite3";
  testing::exec_sql(path, "PRAGMA page_size = 4096; CREATE TABLE metadata (key TEXT PRIMARY KEY NOT NULL, "
                          "value TEXT NOT NULL); INSERT INTO metadata VALUES ('account_id', 'u1');");
  Result<LocalDb> db = initialize_local_store(dir.path());
  ASSERT_TRUE(db.ok()) << db.error();
  EXPECT_EQ(testing::query_column(path, "PRAGMA page_size"), Rows({"4096"}));
  EXPECT_EQ(testing::query_column(path, "SELECT value FROM metadata"), Rows({"u1"}));
  EXPECT_EQ(testing::query_column(path, "PRAGMA journal_mode"), Rows({"wal"}));
}

TEST(LocalStoreStartUp, ReportsWhichStepFailed) {
  TempDir dir;
  const std::string file = dir.path() + "/plain-file";
  std::ofstream(file) << "x";
  Result<LocalDb> under_file = initialize_local_store(file + "/data");
  ASSERT_FALSE(under_file.ok());
  EXPECT_EQ(under_file.error().rfind("create data directory " + file + "/data: ", 0), 0u)
      << under_file.error();

  // The database file's name is taken by a directory.
  std::filesystem::create_directories(dir.path() + "/taken/lumeno.sqlite3");
  Result<LocalDb> unopenable = initialize_local_store(dir.path() + "/taken");
  ASSERT_FALSE(unopenable.ok());
  EXPECT_EQ(unopenable.error().rfind("open local database: ", 0), 0u) << unopenable.error();

  // Not a database at all: the schema batch is the first thing to read it.
  std::filesystem::create_directories(dir.path() + "/garbage");
  std::ofstream(dir.path() + "/garbage/lumeno.sqlite3") << std::string(4096, 'x');
  Result<LocalDb> garbage = initialize_local_store(dir.path() + "/garbage");
  ASSERT_FALSE(garbage.ok());
  EXPECT_EQ(garbage.error(), "initialize local database: file is not a database");
}

}  // namespace
}  // namespace lumeno
