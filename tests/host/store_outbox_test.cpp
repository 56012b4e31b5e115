/*
 * Tests the outbox store against a temporary database that each test starts with: enqueueing a
 * mutation, listing records as JSON, updating their status and attempts, and removing them. The
 * `Outbox` fixture wraps the store calls in assertions and reads the raw `outbox` table as one
 * `|`-joined string per row, so each test can compare the stored columns exactly. Several tests
 * give the store an unreachable path or sabotage the table with triggers or a dropped table. These
 * show which checks run before the database is opened and that a failed enqueue leaves no partial
 * change.
 */
#include <gtest/gtest.h>

#include "bridge/json.h"
#include "store/outbox.h"
#include "store/request_hash.h"
#include "temp_store.h"

namespace lumeno {
namespace {

using testing::Rows;

// Sixty-four lowercase hex characters, the form a request hash must have; the metadata test
// rejects 63 characters and a non-hex character.
const std::string kHash(64, 'a');

// The type is left at its default, which the first test lists as "upsert"; the other fields match
// the columns read back as workspace w1, entity playbook, item p1 and base version 2.
Mutation mutation(const std::string& id, const std::string& payload = R"({"title":"t"})") {
  return Mutation{id, "w1", "playbook", "p1", payload, 2, kHash, "2024-01-01T00:00:00Z"};
}

class Outbox : public testing::StoreTest {
 protected:
  // An ASSERT inside a helper only returns from the helper, so a failed enqueue is reported but
  // the calling test keeps running.
  void enqueue(const Mutation& m) {
    Status queued = local_db_enqueue_mutation(db_, m);
    ASSERT_TRUE(queued.ok()) << queued.error();
  }
  // Returns an empty Json after a failed listing so tests can still compare; a successful listing
  // is expected to be valid JSON, since `value()` is taken unchecked.
  Json list() {
    Result<std::string> listed = local_db_list_outbox(db_);
    EXPECT_TRUE(listed.ok()) << listed.error();
    return listed.ok() ? parse_json(listed.value()).value() : Json();
  }
  // Joins every column in the order shown; ordering by id makes the row list stable for
  // whole-table comparisons.
  Rows rows() {
    return query(
        "SELECT id || '|' || payload || '|' || base_version || '|' || request_hash || "
        "'|' || status || '|' || attempts || '|' || last_error || '|' || created_at "
        "FROM outbox ORDER BY id");
  }
};

TEST_F(Outbox, EnqueueStoresThePayloadTextAsReceivedAndListsTheRecord) {
  // Spaced text: the stored text must stay the one that was hashed.
  Mutation m = mutation("op-1", R"({ "title" : "caf\u00e9" })");
  // Half upper-case and half lower-case hex shows that hash letters of either case pass validation
  // and are stored unchanged.
  m.request_hash = std::string(32, 'A') + std::string(32, 'f');  // upper case is accepted
  // An empty creation time is accepted and comes back as an empty `createdAt`.
  m.created_at = "";
  enqueue(m);
  EXPECT_EQ(rows(),
            Rows({R"(op-1|{ "title" : "caf\u00e9" }|2|)" + m.request_hash + "|queued|0||"}));

  Result<std::string> listed = local_db_list_outbox(db_);
  ASSERT_TRUE(listed.ok()) << listed.error();
  // The listing parses the payload into real JSON (the escape becomes é), repeats the id as
  // `operationId`, and reports the default type as upsert.
  EXPECT_EQ(listed.value(),
            R"([{"id":"op-1","operationId":"op-1","workspaceId":"w1","entity":"playbook",)"
            R"("type":"upsert","entityId":"p1","payload":{"title":"café"},"baseVersion":2,)"
            R"("requestHash":")" +
                m.request_hash +
                R"(","status":"queued","attempts":0,"lastError":"","createdAt":""}])");
}

TEST_F(Outbox, EnqueueRefusesBrokenMetadataBeforeTheFileIsOpened) {
  // The parent directory does not exist, so any call that reached the database would fail with an
  // open error instead of the metadata error.
  const LocalDb unreachable{dir_.path() + "/missing/lumeno.sqlite3"};
  std::vector<Mutation> cases;
  auto with = [&](auto change) {
    Mutation m = mutation("op-1");
    change(m);
    cases.push_back(m);
  };
  // 129 bytes is one past the 128-byte id limit that the last part of this test accepts.
  with([](Mutation& m) { m.id = std::string(129, 'i'); });
  // An id made only of blanks is rejected, and the ideographic space U+3000 counts as a blank.
  with([](Mutation& m) { m.id = " \u3000"; });
  with([](Mutation& m) { m.workspace_id = ""; });
  // Entity names are matched with case.
  with([](Mutation& m) { m.entity = "Playbook"; });
  // A tab-only item id is blank.
  with([](Mutation& m) { m.entity_id = "\t"; });
  with([](Mutation& m) { m.base_version = -1; });
  // One hex digit short.
  with([](Mutation& m) { m.request_hash = std::string(63, 'a'); });
  // Right length, but g is not a hex digit.
  with([](Mutation& m) { m.request_hash = std::string(63, 'a') + "g"; });
  // Operation types are matched with case, and an empty or unknown type is also invalid.
  with([](Mutation& m) { m.type = "Delete"; });
  with([](Mutation& m) { m.type = ""; });
  with([](Mutation& m) { m.type = "rename"; });
  // Bad metadata and a non-JSON payload together still give the metadata error, so the payload is
  // decoded only after metadata passes.
  with([](Mutation& m) {
    m.request_hash = std::string(63, 'a');
    m.payload_json = "not json";  // metadata is checked first
  });
  for (const Mutation& m : cases) {
    EXPECT_EQ(local_db_enqueue_mutation(db_, m).error(), "mutation metadata is invalid") << m.id;
    // The same error from the unreachable database proves validation runs before the file is
    // opened.
    EXPECT_EQ(local_db_enqueue_mutation(unreachable, m).error(), "mutation metadata is invalid");
  }
  Status not_json = local_db_enqueue_mutation(db_, mutation("op-1", "{\"a\":"));
  ASSERT_FALSE(not_json.ok());
  // `rfind(prefix, 0) == 0` checks only the prefix; the parser's own message follows it.
  EXPECT_EQ(not_json.error().rfind("decode mutation payload: ", 0), 0u) << not_json.error();
  // None of the refused calls left a row behind.
  EXPECT_EQ(rows(), Rows());

  // 128 bytes counts every byte: blanks around the id included.
  enqueue(mutation(" " + std::string(126, 'i') + " "));
  // Any JSON value is a valid payload, not only an object.
  enqueue(mutation("op-2", "\"any JSON value\""));
  EXPECT_EQ(rows().size(), 2u);
}

TEST_F(Outbox, EnqueueOverwritesOnlyRecordsThatAreNotBeingSentOrApplied) {
  const std::pair<const char*, bool> cases[] = {{"queued", true},
                                                {"failed", true},
                                                {"conflict", true},
                                                {"in_flight", false},
                                                {"applied", false}};
  for (const auto& [status, overwritten] : cases) {
    SCOPED_TRACE(status);
    // Each status starts from an empty table, so the rows read before the second enqueue hold only
    // this case's record.
    exec("DELETE FROM outbox");
    enqueue(mutation("op-1", R"({"v":1})"));
    // Puts the record into the status under test, with 3 attempts and an error, so a reset is
    // visible.
    ASSERT_TRUE(local_db_update_outbox(db_, "op-1", status, 3, "E_TIMEOUT").ok());
    const Rows before = rows();

    Mutation again = mutation("op-1", R"({"v":2})");
    again.base_version = 7;
    again.request_hash = std::string(64, 'b');
    again.created_at = "2030-01-01T00:00:00Z";
    // The helper asserts success, so re-enqueueing a protected record is silently ignored rather
    // than refused.
    enqueue(again);
    // The overwrite takes the new payload, base version and hash, clears attempts and error, and
    // keeps the first record's creation time.
    if (overwritten) {
      // Reset to queued; the creation time keeps its place in the queue.
      EXPECT_EQ(rows(), Rows({R"(op-1|{"v":2}|7|)" + again.request_hash +
                              "|queued|0||2024-01-01T00:00:00Z"}));
    } else {
      // In flight or applied, the record is left exactly as it was, new payload and hash unused.
      EXPECT_EQ(rows(), before);
    }
  }
}

// Records of one item: upserts and favourites of p1 and p2 in w1, and of
// p1 in w2, in every status; then a delete of p1 in w1.
TEST_F(Outbox, ADeleteReplacesTheItemsRecordsThatAreNotBeingSent) {
  // Builds 2 types × 5 statuses × 3 workspace/item pairs = 30 records, named like
  // "upsert-queued-w1/p1".
  const char* statuses[] = {"queued", "failed", "conflict", "in_flight", "applied"};
  for (const char* type : {"upsert", "favorite"}) {
    for (const char* status : statuses) {
      for (const char* workspace_and_item : {"w1/p1", "w1/p2", "w2/p1"}) {
        Mutation m = mutation(std::string(type) + "-" + status + "-" + workspace_and_item);
        m.type = type;
        // The first two characters, e.g. "w1" from "w1/p1".
        m.workspace_id = std::string(workspace_and_item, 2);
        // Skips "w1/" to leave the item id, e.g. "p1".
        m.entity_id = std::string(workspace_and_item + 3);
        enqueue(m);
        ASSERT_TRUE(local_db_update_outbox(db_, m.id, status, 1, "").ok());
      }
    }
  }
  auto p1_in_w1 = [&] {
    return query("SELECT id || ' ' || status FROM outbox WHERE workspace_id = 'w1' AND "
                 "entity_id = 'p1' ORDER BY id");
  };
  auto others = [&] {
    return query("SELECT id FROM outbox WHERE NOT (workspace_id = 'w1' AND entity_id = 'p1') "
                 "ORDER BY id");
  };
  const Rows other_records = others();
  // 30 records minus the 10 of p1 in w1.
  ASSERT_EQ(other_records.size(), 20u);

  Mutation remove = mutation("del-1", R"({"workspace_id":"w1"})");
  remove.type = "delete";
  // The removal and the new record are one change.
  const Rows before = rows();
  // A trigger that aborts every insert makes the enqueue fail after any removal it does; the
  // unchanged rows show both steps are rolled back together.
  exec("CREATE TRIGGER refuse BEFORE INSERT ON outbox BEGIN SELECT RAISE(ABORT, 'refused'); END");
  EXPECT_EQ(local_db_enqueue_mutation(db_, remove).error(), "enqueue local mutation: refused");
  EXPECT_EQ(rows(), before);
  exec("DROP TRIGGER refuse");

  enqueue(remove);
  // Only in_flight and applied records of p1 in w1 survive beside the delete; its queued, failed
  // and conflict upserts and favourites are gone.
  const Rows kept = {"del-1 queued", "favorite-applied-w1/p1 applied",
                     "favorite-in_flight-w1/p1 in_flight", "upsert-applied-w1/p1 applied",
                     "upsert-in_flight-w1/p1 in_flight"};
  EXPECT_EQ(p1_in_w1(), kept);
  // Records of p2 in w1 and of p1 in w2 are untouched, so both workspace and item must match.
  EXPECT_EQ(others(), other_records);

  // An upsert or a favourite removes nothing, the delete included; an upsert
  // queued under the delete's operation id replaces it.
  for (const char* type : {"favorite", "upsert"}) {
    Mutation later = mutation(std::string("later-") + type);
    later.type = type;
    enqueue(later);
  }
  // Both later records were added and none removed, the delete still included.
  EXPECT_EQ(p1_in_w1().size(), kept.size() + 2);
  Mutation restore = mutation("del-1", R"({"title":"back"})");
  restore.created_at = "2030-01-01T00:00:00Z";
  // Same operation id as the queued delete, so it overwrites that record instead of adding one.
  enqueue(restore);
  // Type and payload are replaced while the delete's original creation time stays.
  EXPECT_EQ(query("SELECT type || ' ' || payload || ' ' || created_at FROM outbox "
                  "WHERE id = 'del-1'"),
            Rows({R"(upsert {"title":"back"} 2024-01-01T00:00:00Z)"}));
}

TEST_F(Outbox, EachOperationTypeIsStoredAndListed) {
  const std::pair<const char*, const char*> cases[] = {
      {"upsert", R"({"title":"t"})"},
      {"delete", R"({"workspace_id":"w1"})"},
      {"favorite", R"({"favorite":true})"}};
  for (const auto& [type, payload] : cases) {
    Mutation m = mutation(std::string("op-") + type, payload);
    m.type = type;
    // Each record gets its own item, so the delete does not remove the other two.
    m.entity_id = type;  // a delete would remove the records of its item
    // A real hash of the payload text, so the check below can compare against the listed payload.
    m.request_hash = request_hash(payload);
    enqueue(m);
  }
  const Json listed = list();
  ASSERT_EQ(listed.size(), 3u);
  for (const Json& record : listed) {
    EXPECT_EQ(record["id"], "op-" + record["type"].get<std::string>());
    EXPECT_EQ(record["type"], record["entityId"]);
    // The compact dump of each listed payload hashes back to the stored hash, since these payloads
    // are already compact.
    EXPECT_EQ(record["requestHash"], request_hash(record["payload"].dump()));
  }
}

TEST_F(Outbox, ListIsInQueueOrderAndRepairsOnlyAFailedHashMismatch) {
  const std::string stored_text = R"({ "b":1, "a":[ "é" ] })";
  struct Case {
    const char* id;
    const char* created_at;
    const char* payload;
    const char* status;
    const char* last_error;
    std::string listed_hash;
  };
  // Only op-c is repaired, with the hash of the compact form of its spaced text; op-b is not JSON
  // and gets the hash of "null"; op-a's lower-case error and op-d's conflict status keep the
  // stored hash.
  const Case cases[] = {
      {"op-c", "t1", stored_text.c_str(), "failed", "REQUEST_HASH_MISMATCH",
       request_hash(R"({"b":1,"a":["é"]})")},
      {"op-b", "t1", "not json", "failed", "REQUEST_HASH_MISMATCH", request_hash("null")},
      {"op-a", "t2", stored_text.c_str(), "failed", "request_hash_mismatch", kHash},
      {"op-d", "t0", stored_text.c_str(), "conflict", "REQUEST_HASH_MISMATCH", kHash},
  };
  for (const Case& c : cases) {
    // Raw inserts skip enqueue validation and store kHash for every row, whatever the payload.
    exec(std::string("INSERT INTO outbox(id, workspace_id, entity, entity_id, payload, "
                     "base_version, request_hash, status, attempts, last_error, created_at) "
                     "VALUES ('") +
         c.id + "', 'w1', 'playbook', 'p1', '" + c.payload + "', 0, '" + kHash + "', '" +
         c.status + "', 1, '" + c.last_error + "', '" + c.created_at + "')");
  }
  const Rows stored = rows();
  const Json listed = list();
  ASSERT_EQ(listed.size(), 4u);
  // op-b and op-c share t1 and are ordered by id, giving t0, t1, t1, t2.
  const char* order[] = {"op-d", "op-b", "op-c", "op-a"};  // created_at, then id
  for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(listed[i]["id"], order[i]);
  for (const Json& record : listed) {
    for (const Case& c : cases) {
      if (record["id"] == c.id) {
        EXPECT_EQ(record["requestHash"], c.listed_hash) << c.id;
      }
    }
  }
  EXPECT_EQ(listed[1]["payload"], Json(nullptr));  // not JSON: listed as null
  EXPECT_EQ(rows(), stored);                       // the repair is not written back
}

// Invalid statuses include an unknown word, a wrong case and an empty string; a negative attempts
// count gives the same status error.
TEST_F(Outbox, UpdateAndRemove) {
  enqueue(mutation("op-1"));
  for (const auto& [status, attempts] : std::initializer_list<std::pair<const char*, std::int64_t>>{
           {"done", 1}, {"Queued", 1}, {"", 0}, {"failed", -1}}) {
    EXPECT_EQ(local_db_update_outbox(db_, "op-1", status, attempts, "x").error(),
              "mutation status is invalid");
  }
  ASSERT_TRUE(local_db_update_outbox(db_, "op-1", "in_flight", 4, "E_NET").ok());
  // Updating an unknown id succeeds and changes nothing.
  ASSERT_TRUE(local_db_update_outbox(db_, "missing", "applied", 0, "").ok());
  EXPECT_EQ(query("SELECT status || attempts || last_error FROM outbox"),
            Rows({"in_flight4E_NET"}));

  // Removing an unknown id also succeeds.
  ASSERT_TRUE(local_db_remove_outbox(db_, "missing").ok());
  ASSERT_TRUE(local_db_remove_outbox(db_, "op-1").ok());
  EXPECT_EQ(list(), Json::array());
}

// With the table gone, each operation's error is its own prefix followed by the SQLite message.
TEST_F(Outbox, DatabaseFailuresCarryTheirContext) {
  exec("DROP TABLE outbox");
  const char* missing = "no such table: outbox";
  EXPECT_EQ(local_db_enqueue_mutation(db_, mutation("op-1")).error(),
            std::string("enqueue local mutation: ") + missing);
  EXPECT_EQ(local_db_list_outbox(db_).error(), std::string("prepare outbox list: ") + missing);
  EXPECT_EQ(local_db_update_outbox(db_, "op-1", "queued", 0, "").error(),
            std::string("update local mutation: ") + missing);
  EXPECT_EQ(local_db_remove_outbox(db_, "op-1").error(),
            std::string("remove local mutation: ") + missing);
}

}  // namespace
}  // namespace lumeno
