/*
 * Tests moving everything stored under one workspace id to another: playbook rows, outbox records
 * and the sync cursor. The `SetUp` rows put two items and two outbox records under "personal", one
 * of each under another workspace, and a cursor for "personal". `state` snapshots every row so a
 * test can compare before and after. The cases check payload rewriting and rehashing, dropping
 * items whose delete is pending, cursor handling when the target already has one, trimming and
 * blank-id checks before the file is opened, and that any failure rolls everything back.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bridge/json.h"
#include "store/request_hash.h"
#include "store/workspace_rebind.h"
#include "temp_store.h"

namespace lumeno {
namespace {

using testing::Rows;

class Rebind : public testing::StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    // p1's payload names the workspace, p2's is spaced and names none, p3 and o3 belong to another
    // workspace; o1 is failed and o2 in flight.
    exec(R"(INSERT INTO playbooks VALUES
              ('p1', 'personal', 1, '{"id":"p1","workspace_id":"personal","title":"é"}', 'u'),
              ('p2', 'personal', 2, '{ "title" : "no workspace" }', 'u'),
              ('p3', 'w-other', 3, '{"id":"p3","workspace_id":"w-other"}', 'u');
            INSERT INTO outbox(id, workspace_id, entity, entity_id, payload, base_version,
                               request_hash, status, attempts, last_error, created_at) VALUES
              ('o1', 'personal', 'playbook', 'p1', '{"workspace_id":"personal","body":"b"}', 1,
               'old', 'failed', 2, 'E_NET', 't1'),
              ('o2', 'personal', 'playbook', 'p2', '{"kind":"prompt"}', 0, 'old', 'in_flight', 1,
               '', 't2'),
              ('o3', 'w-other', 'playbook', 'p3', '{}', 0, 'old', 'queued', 0, '', 't3');
            INSERT INTO cursors VALUES ('personal', 12, 'tok-personal');)");
  }
  // Every item and outbox row.
  Rows data() {
    // Playbook rows followed by outbox rows, each joined with `|`.
    Rows rows = query(
        "SELECT id || '|' || workspace_id || '|' || version || '|' || payload "
        "FROM playbooks ORDER BY id");
    for (const std::string& row :
         query("SELECT id || '|' || workspace_id || '|' || payload || '|' || request_hash || "
               "'|' || status || '|' || attempts || '|' || last_error || '|' || created_at "
               "FROM outbox ORDER BY id")) {
      rows.push_back(row);
    }
    return rows;
  }
  Rows cursors() {
    return query(
        "SELECT workspace_id || '=' || cursor || '/' || snapshot_token FROM cursors "
        "ORDER BY 1");
  }
  Rows state() {
    Rows rows = data();
    for (const std::string& row : cursors()) rows.push_back("cursor " + row);
    return rows;
  }
};

TEST_F(Rebind, MovesItemsMutationsAndCursorRewritingPayloadsAndHashes) {
  // The source id is trimmed, U+3000 included, before it is matched against "personal".
  Status rebound = local_db_rebind_workspace(db_, " personal\u3000", "ws-9");
  ASSERT_TRUE(rebound.ok()) << rebound.error();
  const std::string o1 = R"({"workspace_id":"ws-9","body":"b"})";
  const std::string o2 = R"({"kind":"prompt","workspace_id":"ws-9"})";
  // An existing workspace_id is replaced in place and a missing one is appended, p2 is compacted,
  // the moved outbox hashes are recomputed, status, attempts, errors and times stay, and
  // other-workspace rows keep their "old" hash.
  EXPECT_EQ(state(), Rows({R"(p1|ws-9|1|{"id":"p1","workspace_id":"ws-9","title":"é"})",
                           R"(p2|ws-9|2|{"title":"no workspace","workspace_id":"ws-9"})",
                           R"(p3|w-other|3|{"id":"p3","workspace_id":"w-other"})",
                           "o1|ws-9|" + o1 + "|" + request_hash(o1) + "|failed|2|E_NET|t1",
                           "o2|ws-9|" + o2 + "|" + request_hash(o2) + "|in_flight|1||t2",
                           "o3|w-other|{}|old|queued|0||t3", "cursor ws-9=12/tok-personal"}));
}

// Payloads already in compact form are rewritten without parsing them; the
// text must be what parsing, setting workspace_id and serialising gives, for
// compact payloads and all others alike.
TEST_F(Rebind, EveryPayloadReadsAsIfParsedAndWrittenAgain) {
  exec("DELETE FROM playbooks; DELETE FROM outbox;");
  const std::vector<std::string> payloads = {
      R"({"id":"a","workspace_id":"personal","title":"x"})",
      R"({"workspace_id":"personal"})",
      R"({})",
      R"({"id":"b"})",
      R"({"a":{"workspace_id":"personal"},"b":[1,2.5,"workspace_id"]})",
      R"({"workspace_id":{"nested":true},"z":null})",
      R"({"t":"a\"b\\c\u0001","workspace_id":7})",
      R"({"t":"\u00e9"})",
      R"({ "workspace_id" : "personal" })",
      R"({"workspace_id":"a","workspace_id":"b"})",
      R"({"n":1e2,"workspace_id":"personal"})",
  };
  std::string insert;
  for (std::size_t n = 0; n < payloads.size(); ++n) {
    insert += "INSERT INTO playbooks VALUES ('p" + std::to_string(n) + "', 'personal', 1, '" +
              payloads[n] + "', 'u');";
  }
  exec(insert);
  std::vector<std::string> expected = payloads;
  std::string from = "personal";
  // The second target holds a quote, a backslash and non-ASCII UTF-8 bytes, so the written text
  // must escape exactly as the serialiser does; each round moves from the previous target.
  for (const std::string to : {"ws-9", "w\"s\\\xe2\x80\xa8\xc3\xa9"}) {
    SCOPED_TRACE(to);
    ASSERT_TRUE(local_db_rebind_workspace(db_, from, to).ok());
    Rows want;
    for (std::size_t n = 0; n < expected.size(); ++n) {
      // Expected text from parse, set, compact, so duplicates collapse and numbers take the
      // serialiser's form.
      Json parsed = parse_json(expected[n]).value();
      parsed["workspace_id"] = to;
      expected[n] = to_compact_json(parsed).value();
      want.push_back("p" + std::to_string(n) + "|" + expected[n]);
    }
    // Rowid order matches the order of `payloads`.
    EXPECT_EQ(query("SELECT id || '|' || payload FROM playbooks ORDER BY rowid"), want);
    from = to;
  }
}

// An item whose delete waits, under either id, is dropped rather than moved;
// the delete itself moves like any change. A favourite moves without its
// payload, which names no workspace, being touched.
TEST_F(Rebind, ItemsWithAPendingDeleteAreDroppedAndFavouritesKeepTheirPayload) {
  // d1 (queued, source id) and d2 (in flight, target id) are pending deletes; d3 is applied; f1 is
  // a favourite with its own hash.
  exec(R"(INSERT INTO playbooks VALUES
            ('p4', 'personal', 1, '{"id":"p4","workspace_id":"personal"}', 'u'),
            ('p5', 'personal', 1, '{"id":"p5","workspace_id":"personal"}', 'u');
          INSERT INTO outbox(id, workspace_id, entity, entity_id, payload, base_version,
                             request_hash, status, created_at, type) VALUES
            ('d1', 'personal', 'playbook', 'p1', '{"workspace_id":"personal"}', 1, 'old',
             'queued', 't4', 'delete'),
            ('d2', 'ws-9', 'playbook', 'p2', '{"workspace_id":"ws-9"}', 2, 'old', 'in_flight',
             't5', 'delete'),
            ('d3', 'personal', 'playbook', 'p4', '{"workspace_id":"personal"}', 1, 'old',
             'applied', 't6', 'delete'),
            ('f1', 'personal', 'playbook', 'p5', '{"favorite":true}', 1, 'fav-hash', 'queued',
             't7', 'favorite');)");
  ASSERT_TRUE(local_db_rebind_workspace(db_, "personal", "ws-9").ok());
  // p1 and p2 are dropped, p4's applied delete does not stop its move, and p5 moves with its
  // favourite.
  EXPECT_EQ(query("SELECT id || '|' || workspace_id FROM playbooks ORDER BY id"),
            Rows({"p3|w-other", "p4|ws-9", "p5|ws-9"}));
  const std::string d1 = R"({"workspace_id":"ws-9"})";
  // The delete's payload is rewritten and rehashed, while the favourite's payload and hash are
  // untouched.
  EXPECT_EQ(query("SELECT id || '|' || workspace_id || '|' || payload || '|' || request_hash "
                  "FROM outbox WHERE id IN ('d1', 'f1') ORDER BY id"),
            Rows({"d1|ws-9|" + d1 + "|" + request_hash(d1),
                  R"(f1|ws-9|{"favorite":true}|fav-hash)"}));
}

TEST_F(Rebind, TargetKeepsItsOwnCursorAndTheSourceCursorIsDropped) {
  exec("INSERT INTO cursors VALUES ('ws-9', 30, 'tok-9')");
  ASSERT_TRUE(local_db_rebind_workspace(db_, "personal", "ws-9").ok());
  // The target's cursor 30 wins and the source's 12 is gone.
  EXPECT_EQ(cursors(), Rows({"ws-9=30/tok-9"}));

  // Nothing stored under the source: only cursors are touched.
  exec("INSERT INTO cursors VALUES ('personal', 1, '')");
  const Rows before = data();
  ASSERT_TRUE(local_db_rebind_workspace(db_, "personal", "ws-10").ok());
  EXPECT_EQ(data(), before);
  // The source cursor moves to a target that has none.
  EXPECT_EQ(cursors(), Rows({"ws-10=1/", "ws-9=30/tok-9"}));
}

TEST_F(Rebind, EqualOrBlankIdsNeverReachTheFile) {
  const LocalDb unreachable{dir_.path() + "/missing/lumeno.sqlite3"};
  // Ids equal after trimming succeed without opening the file.
  for (const char* to : {"personal", " personal "}) {
    EXPECT_TRUE(local_db_rebind_workspace(unreachable, "personal", to).ok()) << to;
  }
  for (const auto& [from, to] : std::initializer_list<std::pair<const char*, const char*>>{
           {"personal", ""}, {"", "ws"}, {" ", "\u00a0"}}) {
    EXPECT_EQ(local_db_rebind_workspace(unreachable, from, to).error(),
              "workspace ids are required");
  }
  // Distinct, non-blank ids reach the file and fail to open it.
  EXPECT_EQ(local_db_rebind_workspace(unreachable, "personal", "ws").error(),
            "open local database: unable to open database file");
}

TEST_F(Rebind, OneBadPayloadMovesNothing) {
  const Rows before = state();
  struct Case {
    const char* sabotage;
    const char* undo;
    const char* error;  // a trailing blank: the parser's message follows
  };
  // The cases are a non-object playbook payload, a malformed one, the same two for an outbox
  // payload, a refused outbox update, a refused removal of the source cursor, and a missing cursor
  // table.
  const Case cases[] = {
      {"UPDATE playbooks SET payload = '[1]' WHERE id = 'p2'",
       "UPDATE playbooks SET payload = '{ \"title\" : \"no workspace\" }' WHERE id = 'p2'",
       "workspace playbook payload must be an object"},
      {"UPDATE playbooks SET payload = '{' WHERE id = 'p2'",
       "UPDATE playbooks SET payload = '{ \"title\" : \"no workspace\" }' WHERE id = 'p2'",
       "decode workspace playbook rebind: "},
      {"UPDATE outbox SET payload = '\"text\"' WHERE id = 'o2'",
       "UPDATE outbox SET payload = '{\"kind\":\"prompt\"}' WHERE id = 'o2'",
       "workspace mutation payload must be an object"},
      {"UPDATE outbox SET payload = 'nope' WHERE id = 'o2'",
       "UPDATE outbox SET payload = '{\"kind\":\"prompt\"}' WHERE id = 'o2'",
       "decode workspace mutation rebind: "},
      {"CREATE TRIGGER refuse BEFORE UPDATE ON outbox BEGIN SELECT RAISE(ABORT, 'refused'); END",
       "DROP TRIGGER refuse", "write workspace outbox rebind: refused"},
      // With a target cursor in place the source's stays behind to be dropped.
      {"INSERT INTO cursors VALUES ('ws-9', 1, ''); CREATE TRIGGER refuse BEFORE DELETE ON "
       "cursors BEGIN SELECT RAISE(ABORT, 'refused'); END",
       "DROP TRIGGER refuse; DELETE FROM cursors WHERE workspace_id = 'ws-9'",
       "remove temporary workspace cursor: refused"},
      {"ALTER TABLE cursors RENAME TO cursors_saved", "ALTER TABLE cursors_saved RENAME TO cursors",
       "move workspace cursor: no such table: cursors"},
  };
  for (const Case& c : cases) {
    exec(c.sabotage);
    Status rebound = local_db_rebind_workspace(db_, "personal", "ws-9");
    // Undo before asserting, so later cases start from the fixture even when this one fails.
    exec(c.undo);
    ASSERT_FALSE(rebound.ok()) << c.error;
    const std::string expected = c.error;
    if (expected.back() == ' ') {
      EXPECT_EQ(rebound.error().rfind(expected, 0), 0u) << rebound.error();
    } else {
      EXPECT_EQ(rebound.error(), expected);
    }
    // Whatever step failed, no row of any table changed.
    EXPECT_EQ(state(), before) << c.error;
  }
}

}  // namespace
}  // namespace lumeno
