/*
 * Tests the workspace cursor calls against a temporary store. A missing row reads as no value,
 * `set` overwrites both the cursor and the token, bad arguments are refused before the file is
 * opened, and SQL failures carry a prefix naming the operation.
 */
#include <gtest/gtest.h>

#include "store/cursors.h"
#include "temp_store.h"

namespace lumeno {
namespace {

using testing::Rows;

class Cursors : public testing::StoreTest {};

TEST_F(Cursors, SetReplacesCursorAndTokenAndGetGivesNothingWithoutARow) {
  Result<std::optional<std::int64_t>> none = local_db_get_cursor(db_, "w1");
  ASSERT_TRUE(none.ok()) << none.error();
  EXPECT_FALSE(none.value().has_value());

  // Because ids are stored as given, " w1" and "w1" are separate workspaces, as the last check
  // shows.
  ASSERT_TRUE(local_db_set_cursor(db_, " w1", 0, "").ok());  // stored untrimmed
  // The largest signed 64-bit cursor is stored and read back unchanged.
  ASSERT_TRUE(local_db_set_cursor(db_, " w1", 9223372036854775807, "tok").ok());
  EXPECT_EQ(query("SELECT workspace_id || '|' || cursor || '|' || snapshot_token FROM cursors"),
            Rows({" w1|9223372036854775807|tok"}));
  EXPECT_EQ(local_db_get_cursor(db_, " w1").value(),
            std::optional<std::int64_t>(9223372036854775807));
  EXPECT_FALSE(local_db_get_cursor(db_, "w1").value().has_value());
}

TEST_F(Cursors, NegativeCursorOrBlankWorkspaceIsRefusedBeforeTheFileIsOpened) {
  // The same error from both handles shows that validation runs before any attempt to open the
  // file.
  const LocalDb unreachable{dir_.path() + "/missing/lumeno.sqlite3"};
  for (const auto& [workspace, cursor] :
       std::initializer_list<std::pair<const char*, std::int64_t>>{
           {"w", -1}, {"", 0}, {" \t\u3000", 5}}) {
    EXPECT_EQ(local_db_set_cursor(db_, workspace, cursor, "t").error(),
              "workspace cursor metadata is invalid");
    EXPECT_EQ(local_db_set_cursor(unreachable, workspace, cursor, "t").error(),
              "workspace cursor metadata is invalid");
  }
  EXPECT_EQ(query("SELECT count(*) FROM cursors"), Rows({"0"}));
  // Valid arguments do reach the open, and it fails on the missing directory.
  EXPECT_EQ(local_db_set_cursor(unreachable, "w", 1, "t").error(),
            "open local database: unable to open database file");
}

TEST_F(Cursors, DatabaseFailuresCarryTheirContext) {
  // Without the table, each call fails and its message names the operation that was running.
  exec("DROP TABLE cursors");
  EXPECT_EQ(local_db_get_cursor(db_, "w").error(), "read workspace cursor: no such table: cursors");
  EXPECT_EQ(local_db_set_cursor(db_, "w", 1, "").error(),
            "store workspace cursor: no such table: cursors");
}

}  // namespace
}  // namespace lumeno
