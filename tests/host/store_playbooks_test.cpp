/*
 * Tests the playbook store: upserting an item from JSON text, listing all items as one JSON array,
 * and deleting by workspace and id. The `Playbooks` fixture checks each call and reads the raw
 * `playbooks` rows so the stored columns and compact payload can be compared exactly. Other tests
 * cover the order and content of field validation, the payload size limit and nesting depth, and
 * how pending outbox deletes keep the service's copy of an item out. They also check how stored
 * text is re-serialised on listing and which error prefixes database failures carry.
 */
#include <gtest/gtest.h>

#include "bridge/json.h"
#include "store/playbooks.h"
#include "temp_store.h"

namespace lumeno {
namespace {

using testing::Rows;

// The dump keeps members in the order written here, as the expected row in the move test shows, so
// sizes and stored texts built from it are predictable.
std::string item_text(const std::string& id, const std::string& workspace_id,
                      const std::string& updated_at, const std::string& title = "t") {
  return Json{{"id", id},
              {"workspace_id", workspace_id},
              {"version", 1},
              {"title", title},
              {"updated_at", updated_at}}
      .dump();
}

class Playbooks : public testing::StoreTest {
 protected:
  void upsert(const std::string& text) {
    Status stored = local_db_upsert_playbook(db_, text);
    ASSERT_TRUE(stored.ok()) << stored.error();
  }
  std::string list() {
    Result<std::string> listed = local_db_list_playbooks(db_);
    EXPECT_TRUE(listed.ok()) << listed.error();
    // An empty string after a failed listing keeps comparisons going once the failure has been
    // recorded.
    return listed.ok() ? listed.value() : "";
  }
  Rows rows() {
    return query(
        "SELECT id || '|' || workspace_id || '|' || version || '|' || updated_at || '|' "
        "|| payload FROM playbooks ORDER BY id");
  }
};

// c has the latest `updated_at`, and a and b share a date, so the order shows latest first and
// then id ascending.
TEST_F(Playbooks, ListIsLatestFirstThenByIdAndEmptyIsABareArray) {
  // With no items the listing is the two-character text "[]".
  EXPECT_EQ(list(), "[]");
  upsert(item_text("b", "w1", "2024-01-01"));
  upsert(item_text("a", "w2", "2024-01-01"));
  upsert(item_text("c", "w1", "2024-03-01"));
  Result<Json> listed = parse_json(list());
  ASSERT_TRUE(listed.ok());
  std::vector<std::string> ids;
  for (const Json& item : listed.value()) ids.push_back(item["id"]);
  EXPECT_EQ(ids, (std::vector<std::string>{"c", "a", "b"}));
}

// The id " " is accepted, so the id check refuses only missing, empty or non-string values and
// does not trim.
TEST_F(Playbooks, UpsertStoresTheCompactItemAndRecordFields) {
  // Blanks between tokens and escaped non-ASCII text are normalised; member
  // order, including unknown members, is kept.
  upsert(
      "{ \"zeta\": [1, {\"b\":2, \"a\":1}], \"id\": \" \", \"workspace_id\": \"w1\",\n"
      "  \"version\": 0, \"updated_at\": \"u\", \"title\": \"caf\\u00e9 \\/ \\u001f\" }");
  // The stored columns come from the item's fields, and the payload keeps nested member order
  // {"b":2,"a":1}, unescapes é and `\/`, and keeps the control character escaped.
  EXPECT_EQ(rows(), Rows({R"( |w1|0|u|{"zeta":[1,{"b":2,"a":1}],"id":" ","workspace_id":"w1",)"
                          R"("version":0,"updated_at":"u","title":"café / \u001f"})"}));
}

TEST_F(Playbooks, UpsertRejectsRecordsFieldByFieldInOrder) {
  // Checks run in the order id, workspace_id, version type, negative version, updated_at; e.g. a
  // null workspace_id is reported before the negative version, and a negative version before the
  // missing updated_at.
  const std::pair<const char*, const char*> cases[] = {
      {"{", "decode playbook: "},
      {"[]", "playbook field id is required"},
      {R"("id")", "playbook field id is required"},
      {R"({"workspace_id":"w","version":1,"updated_at":"u"})", "playbook field id is required"},
      {R"({"id":"","workspace_id":"w","version":1,"updated_at":"u"})",
       "playbook field id is required"},
      {R"({"id":7,"workspace_id":"w","version":1,"updated_at":"u"})",
       "playbook field id is required"},
      {R"({"id":"p","workspace_id":null,"version":-1})", "playbook field workspace_id is required"},
      {R"({"id":"p","workspace_id":"w","updated_at":"u"})", "playbook field version is required"},
      {R"({"id":"p","workspace_id":"w","version":3.0,"updated_at":"u"})",
       "playbook field version is required"},
      {R"({"id":"p","workspace_id":"w","version":"3","updated_at":"u"})",
       "playbook field version is required"},
      {R"({"id":"p","workspace_id":"w","version":1e2,"updated_at":"u"})",
       "playbook field version is required"},
      {R"({"id":"p","workspace_id":"w","version":9223372036854775808,"updated_at":"u"})",
       "playbook field version is required"},
      {R"({"id":"p","workspace_id":"w","version":-1})", "playbook version cannot be negative"},
      {R"({"id":"p","workspace_id":"w","version":1,"updated_at":""})",
       "playbook field updated_at is required"},
  };
  for (const auto& [input, error] : cases) {
    Status stored = local_db_upsert_playbook(db_, input);
    ASSERT_FALSE(stored.ok()) << input;
    const std::string expected = error;
    // A trailing blank marks a prefix that the parser's message follows.
    if (expected.back() == ' ') {  // the parser's own message follows the prefix
      EXPECT_EQ(stored.error().rfind(expected, 0), 0u) << stored.error();
    } else {
      EXPECT_EQ(stored.error(), expected) << input;
    }
  }
  EXPECT_EQ(rows(), Rows());

  // The largest 64-bit integer is accepted, one past it was refused above.
  upsert(R"({"id":"p","workspace_id":"w","version":9223372036854775807,"updated_at":"u"})");
  EXPECT_EQ(query("SELECT version FROM playbooks"), Rows({"9223372036854775807"}));
}

TEST_F(Playbooks, PayloadLimitIsThreeHundredThousandBytes) {
  const std::string empty_title = item_text("p", "w", "u", "");
  auto sized = [&](std::size_t bytes) {
    // `item_text` with an empty title gives the fixed overhead; each unescaped 'x' adds one byte,
    // so e.g. `sized(300000)` is exactly 300000 bytes.
    return item_text("p", "w", "u", std::string(bytes - empty_title.size(), 'x'));
  };
  upsert(sized(300000));
  EXPECT_EQ(query("SELECT length(payload) FROM playbooks"), Rows({"300000"}));

  Status too_large = local_db_upsert_playbook(db_, sized(300001));
  ASSERT_FALSE(too_large.ok());
  EXPECT_EQ(too_large.error(), "playbook payload is too large");
  // The limit is on the compact text, not on the input.
  upsert(" " + sized(300000) + " ");
}

// Writing the item recurses once per level; a deep one would overflow the stack.
TEST_F(Playbooks, DeeplyNestedItemIsRefused) {
  std::string item = item_text("a", "w1", "u");
  // Drops the closing brace so another member can be appended.
  item.pop_back();
  // 100000 levels of arrays, far beyond the 512-level limit in the expected message.
  item += R"(,"v":)" + std::string(100000, '[') + std::string(100000, ']') + "}";
  Status stored = local_db_upsert_playbook(db_, item);
  ASSERT_FALSE(stored.ok());
  EXPECT_EQ(stored.error(), "decode playbook: JSON nests deeper than 512 levels");
  EXPECT_EQ(rows(), Rows{});
}

TEST_F(Playbooks, UpsertMovesAnItemBetweenWorkspacesAndIgnoresTheOutbox) {
  upsert(item_text("p", "w1", "u1"));
  // An outbox row for the same item under the target workspace, left at the default type.
  exec(
      "INSERT INTO outbox(id, workspace_id, entity, entity_id, payload, base_version, "
      "request_hash, status, created_at) VALUES ('o', 'w2', 'playbook', 'p', '{}', 0, 'h', "
      "'queued', 'c')");
  // The item's row moves to w2 and takes the new payload, so one row per id remains.
  upsert(item_text("p", "w2", "u2", "moved"));
  EXPECT_EQ(rows(), Rows({R"(p|w2|1|u2|{"id":"p","workspace_id":"w2","version":1,)"
                          R"("title":"moved","updated_at":"u2"})"}));
}

// The service's copy of an item must not bring it back while its delete
// waits or is being sent.
TEST_F(Playbooks, UpsertLeavesOutAnItemWhoseDeleteIsPending) {
  upsert(item_text("kept", "w1", "u1"));
  // Deletes of kept (queued) and gone (in_flight) in w1 block the service copies; back's delete is
  // applied, moved's is in another workspace, and edited only has a pending upsert.
  exec("INSERT INTO outbox(id, workspace_id, entity, entity_id, payload, base_version, "
       "request_hash, status, created_at, type) VALUES "
       "('d1', 'w1', 'playbook', 'kept', '{}', 1, 'h', 'queued', 'c', 'delete'),"
       "('d2', 'w1', 'playbook', 'gone', '{}', 1, 'h', 'in_flight', 'c', 'delete'),"
       "('d3', 'w1', 'playbook', 'back', '{}', 1, 'h', 'applied', 'c', 'delete'),"
       "('d4', 'w2', 'playbook', 'moved', '{}', 1, 'h', 'queued', 'c', 'delete'),"
       "('u1', 'w1', 'playbook', 'edited', '{}', 1, 'h', 'queued', 'c', 'upsert')");
  for (const char* id : {"kept", "gone", "back", "moved", "edited"}) {
    upsert(item_text(id, "w1", "u2", "service"));
  }
  // kept keeps its earlier u1 text and gone never appears; the other three take the service copy.
  EXPECT_EQ(query("SELECT id || '|' || updated_at FROM playbooks ORDER BY id"),
            Rows({"back|u2", "edited|u2", "kept|u1", "moved|u2"}));
}

TEST_F(Playbooks, DeleteNeedsBothWorkspaceAndId) {
  upsert(item_text("p", "w1", "u"));
  ASSERT_TRUE(local_db_delete_playbook(db_, "w2", "p").ok());
  // A leading blank does not match w1.
  ASSERT_TRUE(local_db_delete_playbook(db_, " w1", "p").ok());  // ids are used unchanged
  ASSERT_TRUE(local_db_delete_playbook(db_, "", "").ok());
  // None of the mismatched deletes removed the item.
  EXPECT_EQ(rows().size(), 1u);
  ASSERT_TRUE(local_db_delete_playbook(db_, "w1", "p").ok());
  EXPECT_EQ(rows(), Rows());
}

TEST_F(Playbooks, ListReserialisesStoredTextsAndRefusesOneThatIsNotJson) {
  // Rows written by something else than the store: spaced, escaped, with a
  // duplicate member and numbers in long forms.
  exec(
      R"(INSERT INTO playbooks VALUES ('a', 'w', 1, '{ "id" : "a", "t": "\u00e9", "n": 1E2 }', 'u3');)"
      R"(INSERT INTO playbooks VALUES ('b', 'w', 1, '{"id":"b","k":1,"k":2,"z":-0}', 'u2');)"
      R"(INSERT INTO playbooks VALUES ('c', 'w', 1, '"just text"', 'u1');)");
  // Listing parses each row and writes it compactly: é unescaped, 1E2 becomes 100.0, the last
  // duplicate wins, -0 becomes 0, and a bare string is kept; rows come latest first.
  EXPECT_EQ(list(), R"([{"id":"a","t":"é","n":100.0},{"id":"b","k":2,"z":0},"just text"])");

  exec("INSERT INTO playbooks VALUES ('d', 'w', 1, '{\"id\":', 'u0')");
  Result<std::string> listed = local_db_list_playbooks(db_);
  ASSERT_FALSE(listed.ok());
  // One undecodable row makes the whole listing fail.
  EXPECT_EQ(listed.error().rfind("decode playbook row: ", 0), 0u) << listed.error();
}

TEST_F(Playbooks, CommandsReportTheirContextWhenTheDatabaseFails) {
  exec("DROP TABLE playbooks");
  const std::pair<Status, const char*> cases[] = {
      {local_db_upsert_playbook(db_, item_text("p", "w", "u")),
       "store playbook: no such table: playbooks"},
      {local_db_delete_playbook(db_, "w", "p"), "delete local playbook: no such table: playbooks"},
      {Status(Error{local_db_list_playbooks(db_).error()}),
       "prepare playbook list: no such table: playbooks"},
  };
  for (const auto& [status, error] : cases) EXPECT_EQ(status.error(), error);

  const LocalDb unreachable{dir_.path() + "/missing/lumeno.sqlite3"};
  // Validation still runs before the database is opened, so the field error comes back instead of
  // an open error.
  EXPECT_EQ(local_db_upsert_playbook(unreachable, "[]").error(), "playbook field id is required");
  EXPECT_EQ(local_db_list_playbooks(unreachable).error(),
            "open local database: unable to open database file");
}

}  // namespace
}  // namespace lumeno
