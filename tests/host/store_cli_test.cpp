// The library cache, cursor and outbox commands as the client reaches them:
// named JSON arguments through the bridge of a running lumeno-host-cli.
#include <gtest/gtest.h>

#include "host_cli_process.h"
#include "store/request_hash.h"
#include "temp_store.h"

namespace lumeno {
namespace {

using testing::HostCliProcess;

// Each test gets its own temporary home and a running CLI on it; `home_` is declared before
// `cli_`, so the directory exists when its path is handed to the process.
class StoreCli : public ::testing::Test {
 protected:
  // A CLI that failed to start stops the test here, before any command is sent.
  void SetUp() override { ASSERT_TRUE(cli_.started()); }

  // The answer's value; fails the test on an error answer.
  Json ok(const std::string& name, const Json& args) {
    Json answer = cli_.call(name, args);
    EXPECT_TRUE(answer.contains("ok")) << name << ": " << answer.dump();
    // If the answer holds no `ok`, the fallback text "no value" makes the caller's comparison fail
    // as well as the check above.
    return answer.value("ok", Json("no value"));
  }
  std::string error(const std::string& name, const Json& args) {
    Json answer = cli_.call(name, args);
    EXPECT_TRUE(answer.contains("error")) << name << ": " << answer.dump();
    // On an answer without `error` this gives an empty text, so the caller's comparison also
    // fails.
    return answer.value("error", "");
  }

  testing::TempDir home_;
  HostCliProcess cli_{home_.path()};
};

// A minimal playbook with `version` fixed at 1; the `updated_at` labels are the only thing that
// varies besides the ids.
Json item(const std::string& id, const std::string& workspace_id, const std::string& updated_at) {
  return {{"id", id}, {"workspace_id", workspace_id}, {"version", 1}, {"updated_at", updated_at}};
}

TEST_F(StoreCli, LibraryCursorAndOutboxCommandsRoundTrip) {
  // Results come back as JSON text inside a string, so an empty library is the text "[]" and not
  // an empty array.
  EXPECT_EQ(ok("local_db_list_playbooks", Json::object()), Json("[]"));
  EXPECT_EQ(ok("local_db_upsert_playbook", {{"playbookJson", item("p1", "personal", "u1").dump()}}),
            Json(nullptr));
  // All items are accepted, so `skipped` is empty; the extra `db` key does not make the command
  // fail.
  EXPECT_EQ(
      ok("local_db_replace_workspace",
         {{"workspaceId", "team"},
          {"itemsJson", Json::array({item("t1", "team", "u2"), item("t2", "team", "u0")}).dump()},
          {"cursor", 5},
          {"snapshotToken", "s5"},
          {"db", "ignored"}}),
      Json({{"skipped", Json::array()}}));
  // Deleting `t2` leaves `t1` as the only team item, as the listing below shows.
  EXPECT_EQ(ok("local_db_delete_playbook", {{"workspaceId", "team"}, {"entityId", "t2"}}),
            Json(nullptr));
  // The cursor 5 comes from the workspace replace above.
  EXPECT_EQ(ok("local_db_get_cursor", {{"workspaceId", "team"}}), Json(5));
  // The personal workspace has no cursor row yet, so the answer is null rather than 0.
  EXPECT_EQ(ok("local_db_get_cursor", {{"workspaceId", "personal"}}), Json(nullptr));
  // This row is carried to `ws-1` by the rebind below, where it reads back as 0.
  EXPECT_EQ(ok("local_db_set_cursor",
               {{"workspaceId", "personal"}, {"cursor", 0}, {"snapshotToken", ""}}),
            Json(nullptr));

  const std::string payload = R"({"workspace_id":"personal","title":"周报"})";
  EXPECT_EQ(ok("local_db_enqueue_mutation", {{"id", "op-1"},
                                             {"workspaceId", "personal"},
                                             {"entity", "playbook"},
                                             {"entityId", "p1"},
                                             {"payloadJson", payload},
                                             {"baseVersion", 1},
                                             {"requestHash", request_hash(payload)},
                                             {"createdAt", "c1"}}),
            Json(nullptr));
  // Status, attempts and last error are overwritten on the queued change `op-1`.
  EXPECT_EQ(ok("local_db_update_outbox",
               {{"id", "op-1"}, {"status", "failed"}, {"attempts", 2}, {"lastError", "E_NET"}}),
            Json(nullptr));
  // Rebinding moves the queued change, the `p1` playbook and the cursor from `personal` to `ws-1`.
  EXPECT_EQ(
      ok("local_db_rebind_workspace", {{"fromWorkspaceId", "personal"}, {"toWorkspaceId", "ws-1"}}),
      Json(nullptr));

  // The rebind rewrites `workspace_id` inside the payload, so the listed `requestHash` is the hash
  // of this new text, not of the enqueued one.
  const std::string rebound = R"({"workspace_id":"ws-1","title":"周报"})";
  // No `type` was given at enqueue, and the listing shows `upsert`; `operationId` repeats `id`,
  // and the payload is embedded as an object.
  EXPECT_EQ(ok("local_db_list_outbox", Json::object()),
            Json(R"([{"id":"op-1","operationId":"op-1","workspaceId":"ws-1","entity":"playbook",)"
                 R"("type":"upsert","entityId":"p1","payload":)" +
                 rebound + R"(,"baseVersion":1,"requestHash":")" + request_hash(rebound) +
                 R"(","status":"failed","attempts":2,"lastError":"E_NET","createdAt":"c1"}])"));
  // In this listing `t1` (`u2`) comes before `p1` (`u1`), and `p1` now belongs to `ws-1`.
  EXPECT_EQ(
      ok("local_db_list_playbooks", Json::object()),
      Json("[" + item("t1", "team", "u2").dump() + "," + item("p1", "ws-1", "u1").dump() + "]"));
  EXPECT_EQ(ok("local_db_get_cursor", {{"workspaceId", "ws-1"}}), Json(0));

  EXPECT_EQ(ok("local_db_remove_outbox", {{"id", "op-1"}}), Json(nullptr));
  EXPECT_EQ(ok("local_db_list_outbox", Json::object()), Json("[]"));
}

TEST_F(StoreCli, AChangeNamesItsOperationType) {
  const std::string payload = R"({"workspace_id":"ws-1"})";
  Json args = {{"id", "op-2"},         {"workspaceId", "ws-1"},
               {"entity", "playbook"}, {"entityId", "p1"},
               {"payloadJson", payload}, {"baseVersion", 3},
               {"requestHash", request_hash(payload)}, {"createdAt", "c2"}};
  // An unknown operation type passes argument parsing but is refused by the store's own check.
  args["type"] = "rename";
  EXPECT_EQ(error("local_db_enqueue_mutation", args), "mutation metadata is invalid");
  // Null is refused earlier, as an argument of the wrong kind, with a different message.
  args["type"] = nullptr;
  EXPECT_EQ(error("local_db_enqueue_mutation", args),
            "invalid argument `type` for command local_db_enqueue_mutation: "
            "expected a text, got null");
  args["type"] = "delete";
  EXPECT_EQ(ok("local_db_enqueue_mutation", args), Json(nullptr));
  // The listing is a string of JSON, so it is parsed before its entries are inspected.
  const Json listed = Json::parse(ok("local_db_list_outbox", Json::object()).get<std::string>());
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0]["type"], "delete");
  EXPECT_EQ(listed[0]["payload"], Json::parse(payload));
}

// Each case mixes a rejection from argument parsing, whose text ends in a space, with one from the
// store, which is matched in full.
TEST_F(StoreCli, RejectionsReachTheClientAsOneText) {
  const std::tuple<const char*, Json, std::string> cases[] = {
      {"local_db_set_cursor",
       {{"workspaceId", "w"}, {"cursor", 1.5}, {"snapshotToken", ""}},
       "invalid argument `cursor` for command local_db_set_cursor: "},
      {"local_db_enqueue_mutation",
       {{"id", "op"}},
       "invalid argument `workspaceId` for command local_db_enqueue_mutation: "},
      {"local_db_replace_workspace",
       {{"workspaceId", "w"}, {"itemsJson", "[]"}, {"cursor", -1}, {"snapshotToken", ""}},
       "workspace snapshot metadata is invalid"},
      {"local_db_upsert_playbook",
       {{"playbookJson", R"({"id":"p"})"}},
       "playbook field workspace_id is required"},
      {"local_db_update_outbox",
       {{"id", "op"}, {"status", "done"}, {"attempts", 0}, {"lastError", ""}},
       "mutation status is invalid"},
      {"local_db_rebind_workspace",
       {{"fromWorkspaceId", "personal"}, {"toWorkspaceId", " "}},
       "workspace ids are required"},
  };
  for (const auto& [name, args, expected] : cases) {
    const std::string text = error(name, args);
    if (expected.back() == ' ') {  // the bridge names the reason after the prefix
      EXPECT_EQ(text.rfind(expected, 0), 0u) << text;
    } else {
      EXPECT_EQ(text, expected);
    }
  }
  // The rejected cursor and snapshot calls for `w` wrote nothing, so the workspace still has no
  // cursor.
  EXPECT_EQ(ok("local_db_get_cursor", {{"workspaceId", "w"}}), Json(nullptr));
}

}  // namespace
}  // namespace lumeno
