/*
 * Tests local_db_replace_workspace, which replaces one workspace's cached playbook rows with a
 * server snapshot given as a JSON array. It sets that workspace's cursor and snapshot token and
 * returns the items it refused. An existing row survives while the outbox holds a queued, failed
 * or in-flight record for its id in the same workspace. A pending delete keeps the item out even
 * when the snapshot carries it. The fixture seeds rows, cursors and outbox records, and state()
 * renders everything as text so each test compares the whole outcome. Snapshots are fed both
 * compact and with a blank after "[", and both forms must end the same.
 */
#include <gtest/gtest.h>

#include "bridge/json.h"
#include "store/workspace_snapshot.h"
#include "temp_store.h"

namespace lumeno {
namespace {

using testing::Rows;

// Builds the smallest playbook object a snapshot accepts; updated_at is always "u".
Json item(const std::string& id, const std::string& workspace_id, std::int64_t version) {
  return {{"id", id}, {"workspace_id", workspace_id}, {"version", version}, {"updated_at", "u"}};
}

// Seeds one row of w1 for each outbox status, plus rows whose outbox record sits in another
// workspace or names no stored row.
class Snapshot : public testing::StoreTest {
 protected:
  // Local rows of w1 (p-queued .. p-plain), one row in w2, the cursor of w1,
  // and outbox records that make some w1 items pending.
  void SetUp() override {
    StoreTest::SetUp();
    exec(
        "INSERT INTO playbooks VALUES "
        "('p-queued', 'w1', 5, 'local queued', 'u'), ('p-failed', 'w1', 5, 'local failed', 'u'),"
        "('p-flight', 'w1', 5, 'local flight', 'u'), ('p-conflict', 'w1', 5, 'local conflict', "
        "'u'),"
        "('p-applied', 'w1', 5, 'local applied', 'u'), ('p-elsewhere', 'w1', 5, 'local elsewhere', "
        "'u'),"
        "('p-plain', 'w1', 5, 'local plain', 'u'), ('q', 'w2', 5, 'other workspace', 'u');"
        "INSERT INTO cursors VALUES ('w1', 40, 'old'), ('w2', 7, 'kept');"
        "INSERT INTO outbox(id, workspace_id, entity, entity_id, payload, base_version, "
        "request_hash, status, created_at) VALUES "
        "('o1', 'w1', 'playbook', 'p-queued', '{}', 0, 'h', 'queued', 'c'),"
        "('o2', 'w1', 'playbook', 'p-failed', '{}', 0, 'h', 'failed', 'c'),"
        "('o3', 'w1', 'playbook', 'p-flight', '{}', 0, 'h', 'in_flight', 'c'),"
        "('o4', 'w1', 'playbook', 'p-conflict', '{}', 0, 'h', 'conflict', 'c'),"
        "('o5', 'w1', 'playbook', 'p-applied', '{}', 0, 'h', 'applied', 'c'),"
        "('o6', 'w2', 'playbook', 'p-elsewhere', '{}', 0, 'h', 'queued', 'c'),"
        "('o7', 'w1', 'playbook', 'p-new', '{}', 0, 'h', 'queued', 'c'),"
        "('o8', 'w1', 'playbook', 'q', '{}', 0, 'h', 'queued', 'c');");
  }
  // Defaults give cursor 1 and token "snap" for tests that do not look at the cursor.
  Result<std::vector<SkippedItem>> replace(const std::string& workspace_id,
                                           const std::string& items_json, std::int64_t cursor = 1,
                                           const std::string& token = "snap") {
    return local_db_replace_workspace(db_, workspace_id, items_json, cursor, token);
  }
  Rows state() {
    // Rows are ordered by id and cursor lines by their whole text, so the comparisons do not
    // depend on insertion order.
    Rows rows = query(
        "SELECT id || '|' || workspace_id || '|' || version || '|' || payload "
        "FROM playbooks ORDER BY id");
    for (const std::string& row : query("SELECT 'cursor ' || workspace_id || '=' || cursor || "
                                        "'/' || snapshot_token FROM cursors ORDER BY 1")) {
      rows.push_back(row);
    }
    return rows;
  }
};

TEST_F(Snapshot, EmptySnapshotRemovesOnlyItemsWithoutAPendingChange) {
  // Trace: p-queued, p-failed and p-flight stay because of their pending records. p-conflict and
  // p-applied go, because those statuses do not protect. p-elsewhere goes because its record is in
  // w2, and p-plain goes because it has none. The w1 cursor becomes 0 with an empty token, and w2
  // keeps 7/kept.
  Result<std::vector<SkippedItem>> replaced = replace("w1", "[]", 0, "");
  ASSERT_TRUE(replaced.ok()) << replaced.error();
  EXPECT_EQ(state(), Rows({"p-failed|w1|5|local failed", "p-flight|w1|5|local flight",
                           "p-queued|w1|5|local queued", "q|w2|5|other workspace", "cursor w1=0/",
                           "cursor w2=7/kept"}));
}

TEST_F(Snapshot, IncomingItemsReplaceUnprotectedRowsAndKeepPendingOnes) {
  const Json items = Json::array({item("p-queued", "w1", 9), item("p-conflict", "w1", 9),
                                  item("p-new", "w1", 9), item("q", "w1", 9), item("r", "w1", 9)});
  // p-queued stays at version 5 because its change is pending. p-conflict is overwritten, and r is
  // new. q is still stored under w2 while pending in w1, so it stays where it is.
  Result<std::vector<SkippedItem>> replaced = replace("w1", items.dump(), 41, "t41");
  ASSERT_TRUE(replaced.ok()) << replaced.error();
  EXPECT_TRUE(replaced.value().empty());
  // A stored payload equals the compact dump of the incoming item.
  auto stored = [](const std::string& id) { return id + "|w1|9|" + item(id, "w1", 9).dump(); };
  EXPECT_EQ(state(),
            Rows({stored("p-conflict"), "p-failed|w1|5|local failed", "p-flight|w1|5|local flight",
                  // pending but not stored yet: inserted
                  stored("p-new"), "p-queued|w1|5|local queued",
                  // stored under w2 but pending in w1: left where it is
                  "q|w2|5|other workspace", stored("r"), "cursor w1=41/t41", "cursor w2=7/kept"}));
}

TEST_F(Snapshot, AnItemPendingInItsOldWorkspaceStillMovesHere) {
  // Moving o8 to w2 means q is no longer pending in w1, so the snapshot moves it to w1 at version
  // 9.
  exec("UPDATE outbox SET workspace_id = 'w2' WHERE id = 'o8'");
  ASSERT_TRUE(replace("w1", Json::array({item("q", "w1", 9)}).dump()).ok());
  EXPECT_EQ(query("SELECT workspace_id || version FROM playbooks WHERE id = 'q'"), Rows({"w19"}));
}

// While an item's delete waits or is being sent, the snapshot leaves the
// item out, also when the item has another change pending; once applied the
// item may come back.
TEST_F(Snapshot, AnItemWithAPendingDeleteStaysOut) {
  // Delete records with every status, plus one in w2 for r.
  exec("INSERT INTO outbox(id, workspace_id, entity, entity_id, payload, base_version, "
       "request_hash, status, created_at, type) VALUES "
       "('d1', 'w1', 'playbook', 'p-plain', '{}', 5, 'h', 'queued', 'c', 'delete'),"
       "('d2', 'w1', 'playbook', 'p-flight', '{}', 5, 'h', 'failed', 'c', 'delete'),"
       "('d3', 'w1', 'playbook', 'p-gone', '{}', 5, 'h', 'in_flight', 'c', 'delete'),"
       "('d4', 'w1', 'playbook', 'p-conflict', '{}', 5, 'h', 'conflict', 'c', 'delete'),"
       "('d5', 'w1', 'playbook', 'p-applied', '{}', 5, 'h', 'applied', 'c', 'delete'),"
       "('d6', 'w2', 'playbook', 'r', '{}', 5, 'h', 'queued', 'c', 'delete');");
  Json items = Json::array();
  for (const char* id : {"p-plain", "p-flight", "p-gone", "p-conflict", "p-applied", "r"}) {
    items.push_back(item(id, "w1", 9));
  }
  // Compact, and through the parser.
  for (const std::string& text : {items.dump(), "[ " + items.dump().substr(1)}) {
    Result<std::vector<SkippedItem>> replaced = replace("w1", text);
    ASSERT_TRUE(replaced.ok()) << replaced.error();
    EXPECT_TRUE(replaced.value().empty());
    // p-plain, p-gone and p-conflict stay out, and so does p-flight, which has both an in-flight
    // upsert and a failed delete. p-applied returns at 9 because its delete was applied. r is
    // stored because its delete is in w2. p-queued and p-failed are not in the snapshot but keep
    // their rows because they are pending.
    EXPECT_EQ(query("SELECT id || '|' || version FROM playbooks WHERE workspace_id = 'w1' "
                    "ORDER BY id"),
              Rows({"p-applied|9", "p-failed|5", "p-queued|5", "r|9"}));
  }
}

TEST_F(Snapshot, AnyFailureLeavesTheFileAsItWas) {
  const Rows before = state();
  struct Case {
    std::string workspace_id;
    std::string items;
    std::int64_t cursor;
    std::string error;  // a trailing blank: the parser's message follows
  };
  // A negative cursor and a workspace id of only a space and a no-break space are refused as
  // metadata. The latter is refused before its "not json" items are read, so metadata is checked
  // first.
  const Case cases[] = {
      {"w1", "[]", -1, "workspace snapshot metadata is invalid"},
      {" \u00a0", "not json", 0, "workspace snapshot metadata is invalid"},
      {"w1", "not json", 0, "decode sync snapshot: "},
      {"w1", R"({"id":"p"})", 0, "sync snapshot items must be an array"},
  };
  for (const Case& c : cases) {
    Result<std::vector<SkippedItem>> replaced = replace(c.workspace_id, c.items, c.cursor);
    ASSERT_FALSE(replaced.ok()) << c.items;
    // A trailing blank marks the expected error as a prefix only.
    if (c.error.back() == ' ') {
      EXPECT_EQ(replaced.error().rfind(c.error, 0), 0u) << replaced.error();
    } else {
      EXPECT_EQ(replaced.error(), c.error) << c.items;
    }
    EXPECT_EQ(state(), before) << c.items;
  }
}

// Each refused item is left out and named; the rest of the snapshot is stored,
// whether the host reads it in compact form or through the parser.
TEST_F(Snapshot, RefusedItemsAreSkippedAndTheRestIsStored) {
  Json titled = item("big", "w1", 1);
  titled["title"] = "周报";
  titled["body"] = std::string(300000, 'x');
  Json escaped = item("esc\"q", "w1", -1);
  // Trace in input order: a is stored. b is in w2, so it is a mismatch. big's 300000-character
  // body is too large, and the refusal names its title. c has version -1. 5 is not an object, so
  // it has no id. d's workspace " w1" is not trimmed, so it is a mismatch. The quoted id of
  // escaped is reported unescaped. e is stored.
  const Json items = Json::array({item("a", "w1", 1), item("b", "w2", 1), titled,
                                  item("c", "w1", -1), 5, item("d", " w1", 1), escaped,
                                  item("e", "w1", 1)});
  const std::string expected =
      "b||snapshot item workspace mismatch\n"
      "big|周报|playbook payload is too large\n"
      "c||playbook version cannot be negative\n"
      "||playbook field id is required\n"
      "d||snapshot item workspace mismatch\n"
      "esc\"q||playbook version cannot be negative\n";
  // The dump is compact; a blank after "[" sends it through the parser.
  for (const std::string& text : {items.dump(), "[ " + items.dump().substr(1)}) {
    // Each pass starts with no w1 rows, so both passes compare against the same result.
    exec("DELETE FROM playbooks WHERE workspace_id = 'w1'");
    Result<std::vector<SkippedItem>> replaced = replace("w1", text, 12, "t");
    ASSERT_TRUE(replaced.ok()) << replaced.error();
    std::string skipped;
    for (const SkippedItem& s : replaced.value()) {
      skipped += s.id + "|" + s.title + "|" + s.error + "\n";
    }
    EXPECT_EQ(skipped, expected);
    EXPECT_EQ(query("SELECT id FROM playbooks WHERE workspace_id = 'w1' ORDER BY id"),
              Rows({"a", "e"}));
    // The cursor is set even though some items were refused.
    EXPECT_EQ(query("SELECT cursor FROM cursors WHERE workspace_id = 'w1'"), Rows({"12"}));
  }
}

// A snapshot in compact form is stored without a parse; the result must be
// what the parser's way gives, which a blank after "[" makes the host take.
TEST_F(Snapshot, ACompactSnapshotStoresWhatTheParserWould) {
  const std::string fields = R"("workspace_id":"w3","updated_at":"u")";
  auto with_version = [&](const std::string& version) {
    return R"({"id":"a",)" + fields + R"(,"version":)" + version + "}";
  };
  // A body that makes the item's compact text exactly `bytes` long.
  auto sized = [&](std::size_t bytes) {
    const std::string start = R"({"id":"a",)" + fields + R"(,"version":1,"body":")";
    // The 2 counts the closing quote and brace. For bytes = 300000, the filler is 300000 minus the
    // prefix length minus 2 'x's.
    return start + std::string(bytes - start.size() - 2, 'x') + "\"}";
  };
  // 510 nested arrays, and the last element wraps them in one more level, giving two depths one
  // level apart.
  const std::string deep = std::string(510, '[') + std::string(510, ']');
  // Cases cover escapes in keys and values, duplicate keys, versions at and just past the 64-bit
  // limits, non-integer versions, missing or empty fields, non-objects, two sizes one byte apart,
  // and the two depths.
  const std::string elements[] = {
      R"({"id":"a","workspace_id":"w3","version":2,"updated_at":"u","body":"多\n\u001f\"","n":1.5,"t":[true,null,{}]})",
      R"({"id":"a\"b","workspace_id":"w3","version":1,"updated_at":"\u0001"})",
      R"({"id":"a\u0062","workspace_id":"w3","version":1,"updated_at":"u"})",
      R"({"id":"a","workspace_id":"w\u0033","version":1,"updated_at":"u"})",
      R"({"id":"a","id":"b","workspace_id":"w3","version":1,"updated_at":"u"})",
      with_version("0"), with_version("-1"), with_version("-0"), with_version("9223372036854775807"),
      with_version("9223372036854775808"), with_version("-9223372036854775808"),
      with_version("-9223372036854775809"), with_version("1.5"), with_version("1e2"),
      with_version("\"1\""), with_version("true"), with_version("null"),
      R"({"id":"","workspace_id":"w3","version":1,"updated_at":"u"})",
      R"({"id":5,"workspace_id":"w3","version":1,"updated_at":"u"})",
      R"({"workspace_id":"w3","version":1,"updated_at":"u"})",
      R"({"id":"a","version":1,"updated_at":"u"})",
      R"({"id":"a","workspace_id":"w3","updated_at":"u"})",
      R"({"id":"a","workspace_id":"w3","version":1,"updated_at":""})",
      R"({"id":"a","workspace_id":"w3","version":1})",
      "5", "[]", R"("a")", "null", "{}",
      sized(300000), sized(300001),
      R"({"id":"a",)" + fields + R"(,"version":1,"deep":)" + deep + "}",
      R"({"id":"a",)" + fields + R"(,"version":1,"deep":[)" + deep + "]}",
  };
  for (const std::string& element : elements) {
    SCOPED_TRACE(element.substr(0, 100));
    std::vector<std::string> outcomes;
    for (const std::string& items : {"[" + element + "]", "[ " + element + "]"}) {
      exec("DELETE FROM playbooks WHERE workspace_id = 'w3'");
      Result<std::vector<SkippedItem>> replaced = replace("w3", items);
      // An outcome joins the error or each skipped item with the full state, so any difference
      // between the two forms shows up in the comparison.
      std::string outcome = replaced.ok() ? "stored" : "error " + replaced.error();
      if (replaced.ok()) {
        for (const SkippedItem& s : replaced.value()) {
          outcome += "\nskipped " + s.id + "|" + s.title + "|" + s.error;
        }
      }
      for (const std::string& row : state()) outcome += "\n" + row;
      outcomes.push_back(outcome);
    }
    EXPECT_EQ(outcomes[0], outcomes[1]);
  }
}

TEST_F(Snapshot, DatabaseFailuresRollBackWithTheirContext) {
  const Rows before = state();
  struct Case {
    const char* sabotage;
    const char* undo;
    const char* error;
  };
  // Each sabotage breaks one step: the outbox is missing when rows are replaced, a trigger refuses
  // the item insert, or a trigger refuses the update of w1's existing cursor.
  const Case cases[] = {
      {"ALTER TABLE outbox RENAME TO outbox_saved", "ALTER TABLE outbox_saved RENAME TO outbox",
       "replace workspace rows: no such table: outbox"},
      {"CREATE TRIGGER refuse_item BEFORE INSERT ON playbooks "
       "BEGIN SELECT RAISE(ABORT, 'item refused'); END",
       "DROP TRIGGER refuse_item", "store snapshot item: item refused"},
      {"CREATE TRIGGER refuse_cursor BEFORE UPDATE ON cursors "
       "BEGIN SELECT RAISE(ABORT, 'cursor refused'); END",
       "DROP TRIGGER refuse_cursor", "store snapshot cursor: cursor refused"},
  };
  for (const Case& c : cases) {
    exec(c.sabotage);
    Result<std::vector<SkippedItem>> replaced =
        replace("w1", Json::array({item("new", "w1", 1)}).dump());
    // The undo runs before the checks, so the next case meets the normal schema.
    exec(c.undo);
    ASSERT_FALSE(replaced.ok());
    // The error is the step's own prefix followed by SQLite's message.
    EXPECT_EQ(replaced.error(), c.error);
    EXPECT_EQ(state(), before) << c.error;
  }
}

}  // namespace
}  // namespace lumeno
