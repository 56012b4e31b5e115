/*
 * Tests local_db_set_account and local_db_clear_account on a temporary store. Setting an account
 * trims the id and stores it as the account_id metadata marker, and returns true when no marker
 * existed or the old one differs. On a differing id it empties playbooks, cursors and outbox and
 * drops user_json, but keeps other metadata rows and desktop_preferences. fill_account_data seeds
 * one row of each kind, and account_rows takes a snapshot so tests can compare the store before
 * and after each call.
 */
#include <gtest/gtest.h>

#include "store/account_scope.h"
#include "temp_store.h"

namespace lumeno {
namespace {

using testing::Rows;

class AccountScope : public testing::StoreTest {
 protected:
  // One row of every kind of account data, a foreign metadata row and the preference.
  void fill_account_data() {
    // The 'other' metadata row shows which metadata survives a reset: it stays after an account
    // switch but goes on clear.
    exec("INSERT INTO playbooks VALUES ('p1', 'w1', 1, '{}', 't');"
         "INSERT INTO cursors(workspace_id, cursor) VALUES ('w1', 7);"
         "INSERT INTO outbox(id, workspace_id, entity, entity_id, payload, base_version, "
         "request_hash, status, created_at) VALUES ('o1', 'w1', 'playbook', 'p1', '{}', 0, "
         "'h', 'queued', 't');"
         "INSERT INTO metadata VALUES ('user_json', '{}'), ('other', 'kept');"
         "INSERT INTO desktop_preferences VALUES ('window_toggle_shortcut', 'Alt+K');");
  }
  // Row counts of the three data tables, then every metadata and preference row.
  Rows account_rows() {
    // The first row joins the three table counts, for example "1,1,1" right after
    // fill_account_data and "0,0,0" after a reset.
    Rows rows = query("SELECT (SELECT count(*) FROM playbooks) || ',' || "
                      "(SELECT count(*) FROM cursors) || ',' || (SELECT count(*) FROM outbox)");
    for (const std::string& row : query("SELECT key || '=' || value FROM metadata ORDER BY key")) {
      rows.push_back(row);
    }
    for (const std::string& row : query("SELECT 'preference ' || key || '=' || value "
                                        "FROM desktop_preferences")) {
      rows.push_back(row);
    }
    return rows;
  }
  Rows marker() { return query("SELECT value FROM metadata WHERE key = 'account_id'"); }
};

TEST_F(AccountScope, SameAccountKeepsDataAnotherResetsItButNotPreferences) {
  // Leading spaces and a trailing ideographic space (U+3000) are trimmed, so the marker holds just
  // "u1".
  Result<bool> first = local_db_set_account(db_, "  u1\u3000");
  ASSERT_TRUE(first.ok()) << first.error();
  EXPECT_TRUE(first.value());  // a new file has no marker
  EXPECT_EQ(marker(), Rows({"u1"}));

  fill_account_data();
  const Rows filled = account_rows();
  Result<bool> same = local_db_set_account(db_, "u1");
  ASSERT_TRUE(same.ok()) << same.error();
  EXPECT_FALSE(same.value());
  EXPECT_EQ(account_rows(), filled);

  // Only the letter case differs, yet this still counts as a new account. Its data and user_json
  // are reset, while 'other' and the preference remain.
  Result<bool> other = local_db_set_account(db_, "U1");  // byte-for-byte comparison
  ASSERT_TRUE(other.ok()) << other.error();
  EXPECT_TRUE(other.value());
  EXPECT_EQ(account_rows(), Rows({"0,0,0", "account_id=U1", "other=kept",
                                  "preference window_toggle_shortcut=Alt+K"}));
}

TEST_F(AccountScope, BlankIdIsRefusedBeforeTheDatabaseIsTouched) {
  ASSERT_TRUE(local_db_set_account(db_, "u1").ok());
  fill_account_data();
  const Rows before = account_rows();
  // Tab, no-break space and ideographic space all count as blank, just like an empty or all-space
  // id.
  for (const char* blank : {"", "   ", "\t\u00a0\u3000"}) {
    Result<bool> result = local_db_set_account(db_, blank);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), "account id is required");
  }
  EXPECT_EQ(account_rows(), before);

  // Nothing can be created under a missing directory, so opening this path fails. The blank id
  // still reports the blank-id error, which shows the check runs before any open; only the real id
  // reaches the open and fails there.
  const LocalDb unreachable{dir_.path() + "/missing/lumeno.sqlite3"};
  EXPECT_EQ(local_db_set_account(unreachable, " ").error(), "account id is required");
  EXPECT_EQ(local_db_set_account(unreachable, "u2").error(),
            "open local database: unable to open database file");
}

TEST_F(AccountScope, FailedResetRollsBackEverything) {
  ASSERT_TRUE(local_db_set_account(db_, "u1").ok());
  fill_account_data();
  const Rows before = account_rows();
  struct Case {
    const char* sabotage;
    const char* undo;
    const char* error;
  };
  // Each case breaks the store, tries switching to u2, and then undoes the damage. The next case
  // and the row comparison therefore see the original schema.
  const Case cases[] = {
      // Fails part-way through the reset batch, after playbooks and cursors went.
      {"ALTER TABLE outbox RENAME TO outbox_saved", "ALTER TABLE outbox_saved RENAME TO outbox",
       "reset account data: no such table: outbox"},
      // Fails after the whole reset ran.
      {"CREATE TRIGGER refuse_marker BEFORE UPDATE ON metadata "
       "BEGIN SELECT RAISE(ABORT, 'marker refused'); END",
       "DROP TRIGGER refuse_marker", "write account marker: marker refused"},
  };
  // After every failure, all rows and the u1 marker match the earlier snapshot. This holds whether
  // the failure came mid-reset or at the marker write, so the reset and the marker write commit or
  // roll back together.
  for (const Case& c : cases) {
    exec(c.sabotage);
    Result<bool> result = local_db_set_account(db_, "u2");
    exec(c.undo);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), c.error);
    EXPECT_EQ(account_rows(), before) << c.error;
  }
}

TEST_F(AccountScope, ClearRemovesMarkerAndDataButNotPreferences) {
  ASSERT_TRUE(local_db_set_account(db_, "u1").ok());
  fill_account_data();
  ASSERT_TRUE(local_db_clear_account(db_).ok());
  EXPECT_EQ(account_rows(), Rows({"0,0,0", "preference window_toggle_shortcut=Alt+K"}));

  // Clearing removed the marker, so setting the same id again reports a reset.
  Result<bool> after = local_db_set_account(db_, "u1");
  ASSERT_TRUE(after.ok());
  EXPECT_TRUE(after.value());
}

// Clearing is not all-or-nothing. Playbooks and cursors are already empty when the missing outbox
// stops it, and the marker is still u1, so the marker is removed only after the outbox step.
TEST_F(AccountScope, FailedClearKeepsWhatRanBeforeTheFailure) {
  ASSERT_TRUE(local_db_set_account(db_, "u1").ok());
  fill_account_data();
  exec("DROP TABLE outbox");
  Status cleared = local_db_clear_account(db_);
  ASSERT_FALSE(cleared.ok());
  EXPECT_EQ(cleared.error(), "clear local account: no such table: outbox");
  EXPECT_EQ(query("SELECT (SELECT count(*) FROM playbooks) + (SELECT count(*) FROM cursors)"),
            Rows({"0"}));
  EXPECT_EQ(marker(), Rows({"u1"}));
}

}  // namespace
}  // namespace lumeno
