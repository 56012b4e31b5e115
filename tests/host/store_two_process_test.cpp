// Two lumeno-host-cli processes on one database file at once. Every command
// must either apply or fail with its own context and SQLite's "locked"
// message; a command that answered success must have left its whole effect,
// one that failed none of it, and no reader may see a half-done change.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>

#include "host_cli_process.h"
#include "store/local_db.h"
#include "store/request_hash.h"
#include "temp_store.h"

namespace lumeno {
namespace {

using testing::HostCliProcess;
using testing::Rows;

// Each round adds five calls, plus two more on the twelve rounds where round % 5 == 4. That gives
// 60 * 5 + 12 * 2 = 324 calls per workload.
constexpr int kRounds = 60;
// Every replace writes exactly this many items, and both snapshot checks expect exactly this many
// per listed workspace.
constexpr int kSnapshotItems = 40;
// SetUp seeds this many playbooks under r1 per workload, and an outbox row for every fourth one,
// so 25 outbox rows. The final checks expect these counts under the last successful rebind target.
constexpr int kRebindItems = 100;

// Contexts each command may report a lock with, from opening the file to its commit.
const std::map<std::string, std::vector<std::string>> kLockContexts = {
    {"local_db_enqueue_mutation", {"enqueue local mutation"}},
    {"local_db_upsert_playbook", {"store playbook"}},
    {"local_db_set_cursor", {"store workspace cursor"}},
    {"local_db_list_playbooks",
     {"prepare playbook list", "read playbook list", "read playbook row"}},
    {"local_db_list_outbox", {"prepare outbox list", "read outbox list", "read outbox row"}},
    {"local_db_replace_workspace",
     {"begin snapshot transaction", "replace workspace rows", "store snapshot item",
      "store snapshot cursor", "commit snapshot transaction"}},
    {"local_db_rebind_workspace",
     {"begin workspace rebind transaction", "drop deleted workspace playbooks",
      "prepare workspace playbook rebind",
      "read workspace playbook rebind", "read workspace playbook row",
      "write workspace playbook rebind", "prepare workspace outbox rebind",
      "read workspace outbox rebind", "read workspace outbox row", "write workspace outbox rebind",
      "move workspace favourites", "move workspace cursor", "remove temporary workspace cursor",
      "commit workspace rebind"}},
};

// Only the exact text "<context>: database is locked" counts, for one of the command's own
// contexts or for opening the file. For local_db_set_cursor, that means "store workspace cursor:
// database is locked" or "open local database: database is locked". The vector is a copy, so
// push_back leaves the shared table alone, and .at throws for a command the table lacks.
bool is_lock_error(const std::string& command, const std::string& error) {
  std::vector<std::string> contexts = kLockContexts.at(command);
  contexts.push_back("open local database");
  for (const std::string& context : contexts) {
    if (error == context + ": database is locked") return true;
  }
  return false;
}

// One process's share of the work: everything it touches carries its name,
// so the two never write the same rows and each one's outcome can be
// checked on its own.
struct Workload {
  explicit Workload(std::string name) : name(std::move(name)) {}

  // The id is the call's index in calls. The test later checks that the answer at each position
  // carries the same id.
  void add(const std::string& command, const Json& args) {
    calls.push_back({{"id", static_cast<int>(calls.size())}, {"command", command}, {"args", args}});
  }
  // Prefixes the workload name, so for workload "a", ws("main") is "a-main". This keeps the two
  // processes' rows apart.
  std::string ws(const std::string& suffix) const { return name + "-" + suffix; }

  // Every round reuses the ids s0..s39 under ws("snap"), so each replace overwrites the previous
  // set. The "round" field lets expect_whole_snapshots tell which replace an item came from.
  Json snapshot(int round) const {
    Json items = Json::array();
    for (int n = 0; n < kSnapshotItems; ++n) {
      items.push_back({{"id", ws("s" + std::to_string(n))},
                       {"workspace_id", ws("snap")},
                       {"round", round},
                       {"version", round},
                       {"updated_at", "u"}});
    }
    return items;
  }

  void build() {
    for (int round = 0; round < kRounds; ++round) {
      // The same string is hashed and sent as payloadJson, so a stored mutation's hash matches its
      // payload.
      const std::string payload =
          Json{{"workspace_id", ws("main")}, {"title", "改动 " + std::to_string(round)}}.dump();
      add("local_db_enqueue_mutation", {{"id", ws("op" + std::to_string(round))},
                                        {"workspaceId", ws("main")},
                                        {"entity", "playbook"},
                                        {"entityId", ws("p" + std::to_string(round))},
                                        {"payloadJson", payload},
                                        {"baseVersion", 0},
                                        {"requestHash", request_hash(payload)},
                                        {"createdAt", std::to_string(round)}});
      add("local_db_upsert_playbook",
          {{"playbookJson", Json{{"id", ws("p" + std::to_string(round))},
                                 {"workspace_id", ws("main")},
                                 {"version", round},
                                 {"updated_at", "u"}}
                                .dump()}});
      add("local_db_set_cursor",
          {{"workspaceId", ws("main")}, {"cursor", round}, {"snapshotToken", ""}});
      add("local_db_replace_workspace", {{"workspaceId", ws("snap")},
                                         {"itemsJson", snapshot(round).dump()},
                                         {"cursor", round},
                                         {"snapshotToken", ""}});
      // This lists the rows of both workloads, so it can catch the other process's snapshot half
      // written.
      add("local_db_list_playbooks", Json::object());
      // Rounds 4, 14, 24 and so on rebind r1 to r2, and rounds 9, 19 and so on rebind back. The
      // first move starts from r1, where SetUp put the rows.
      if (round % 5 == 4) {
        const bool there = round % 10 == 4;
        add("local_db_rebind_workspace", {{"fromWorkspaceId", ws(there ? "r1" : "r2")},
                                          {"toWorkspaceId", ws(there ? "r2" : "r1")}});
        add("local_db_list_outbox", Json::object());
      }
    }
  }

  std::string name;
  std::vector<Json> calls;
  // Filled by run_both in the order the CLI answered, one per call.
  std::vector<Json> answers;
};

class StoreTwoProcesses : public ::testing::Test {
 protected:
  // Each process starts with rows to rebind: items and mutations under r1.
  void SetUp() override {
    // path_ is the database file that both CLIs will open.
    Result<LocalDb> db = initialize_local_store(home_.path() + "/com.lumeno.desktop");
    ASSERT_TRUE(db.ok()) << db.error();
    path_ = db.value().path;
    // Seeds each workload in one transaction. Each playbook's payload names the same workspace as
    // its row, which the final rebind check relies on.
    for (const Workload* w : {&a_, &b_}) {
      std::string sql = "BEGIN;";
      for (int n = 0; n < kRebindItems; ++n) {
        const std::string id = w->ws("r" + std::to_string(n));
        const std::string payload = Json{{"id", id}, {"workspace_id", w->ws("r1")}}.dump();
        sql += "INSERT INTO playbooks VALUES ('" + id + "', '" + w->ws("r1") + "', 0, '" + payload +
               "', 'u');";
        // Every fourth item (n = 0, 4, ..., 96) also gets an outbox row with its payload's hash,
        // giving 25.
        if (n % 4 == 0) {
          sql += "INSERT INTO outbox(id, workspace_id, entity, entity_id, payload, base_version, "
                 "request_hash, status, attempts, last_error, created_at) VALUES ('" +
                 id + "', '" + w->ws("r1") + "', 'playbook', '" + id + "', '" + payload + "', 0, '" +
                 request_hash(payload) + "', 'queued', 0, '', 'c');";
        }
      }
      testing::exec_sql(path_, sql + "COMMIT;");
    }
    // Both workloads are built before anything runs, so run_both only has to write them out.
    a_.build();
    b_.build();
  }

  // Runs both workloads at once, each in its own CLI, and collects answers.
  void run_both() {
    // Both CLIs are started before any answer is read, so their commands overlap on the one
    // database file.
    std::vector<std::unique_ptr<HostCliProcess>> clis;
    for (Workload* w : {&a_, &b_}) {
      const std::string file = home_.path() + "/" + w->name + ".jsonl";
      std::ofstream out(file);
      for (const Json& call : w->calls) out << call.dump() << '\n';
      out.close();
      clis.push_back(std::make_unique<HostCliProcess>(home_.path(), file));
      ASSERT_TRUE(clis.back()->started());
    }
    // Reads all of a's answers before b's, while b keeps running. Each wait is given a 60-second
    // limit.
    for (std::size_t i = 0; i < 2; ++i) {
      Workload& w = i == 0 ? a_ : b_;
      while (std::optional<Json> answer = clis[i]->next_answer(std::chrono::seconds(60))) {
        w.answers.push_back(*answer);
      }
      // A full count is needed for the test to pair answers with calls by index.
      ASSERT_EQ(w.answers.size(), w.calls.size()) << w.name << " did not answer every call";
      EXPECT_EQ(clis[i]->wait_for_exit(), 0);
    }
  }

  testing::TempDir home_{testing::process_test_root()};
  std::string path_;
  Workload a_{"a"}, b_{"b"};
};

// A listed snapshot workspace is whole: every item from one replace.
void expect_whole_snapshots(const Json& listed) {
  // Items without "round" are skipped. A list taken mid-replace would show one round with fewer
  // than 40 items, or two rounds, for example 20 of round 6 and 20 of round 7. Either fails here.
  std::map<std::string, std::map<int, int>> rounds;  // workspace -> round -> items
  for (const Json& item : listed) {
    if (item.contains("round")) ++rounds[item["workspace_id"]][item["round"]];
  }
  for (const auto& [workspace, counts] : rounds) {
    EXPECT_EQ(counts.size(), 1u) << workspace << " listed with items of several snapshots";
    EXPECT_EQ(counts.begin()->second, kSnapshotItems) << workspace;
  }
}

TEST_F(StoreTwoProcesses, EveryCommandAppliesWhollyOrFailsWithALock) {
  run_both();
  ASSERT_EQ(testing::query_column(path_, "PRAGMA integrity_check"), Rows({"ok"}));

  // Counts failed calls of both workloads and is only printed at the end.
  int locked = 0;
  for (Workload* w : {&a_, &b_}) {
    SCOPED_TRACE(w->name);
    // Replays the calls to build the state the database should hold. Only calls that answered
    // success are counted.
    std::set<std::string> queued, upserted;
    std::optional<int> cursor, snapshot_round;
    // Starts at r1, where SetUp put the rows, in case no rebind succeeds.
    std::string rebound_to = w->ws("r1");
    for (std::size_t i = 0; i < w->calls.size(); ++i) {
      const Json& call = w->calls[i];
      const Json& answer = w->answers[i];
      ASSERT_EQ(answer["id"], call["id"]);
      const std::string command = call["command"];
      const Json& args = call["args"];
      // A failed call must carry a lock error and must have left no effect, so it is skipped in
      // the model.
      if (answer.contains("error")) {
        ++locked;
        EXPECT_TRUE(is_lock_error(command, answer["error"])) << command << ": " << answer["error"];
        continue;
      }
      if (command == "local_db_enqueue_mutation") queued.insert(args["id"].get<std::string>());
      if (command == "local_db_upsert_playbook") {
        upserted.insert(parse_json(args["playbookJson"]).value()["id"].get<std::string>());
      }
      if (command == "local_db_set_cursor") cursor = args["cursor"];
      if (command == "local_db_replace_workspace") snapshot_round = args["cursor"];
      if (command == "local_db_rebind_workspace") rebound_to = args["toWorkspaceId"];
      if (command == "local_db_list_playbooks") {
        expect_whole_snapshots(parse_json(answer["ok"].get<std::string>()).value());
      }
      if (command == "local_db_list_outbox") {
        // Each record's hash belongs to its payload, even mid-rebind.
        const Json records = parse_json(answer["ok"].get<std::string>()).value();
        // Recomputing the hash from the record's payload catches a rebind that rewrote the
        // payload's workspace without its hash, or the reverse. This assumes dump() reproduces the
        // text that was hashed.
        for (const Json& record : records) {
          EXPECT_EQ(record["requestHash"], request_hash(record["payload"].dump())) << record;
          EXPECT_EQ(record["payload"]["workspace_id"], record["workspaceId"]) << record;
        }
      }
    }

    // What answered success is there, what failed is not.
    auto ids = [&](const std::string& sql) {
      Rows rows = testing::query_column(path_, sql);
      return std::set<std::string>(rows.begin(), rows.end());
    };
    // The sets must be equal. A missing id is a success that left no row; an extra id is a failure
    // that left one.
    EXPECT_EQ(ids("SELECT id FROM outbox WHERE workspace_id = '" + w->ws("main") + "'"), queued);
    EXPECT_EQ(ids("SELECT id FROM playbooks WHERE workspace_id = '" + w->ws("main") + "'"),
              upserted);
    // The last successful cursor, or no row at all if every set_cursor failed.
    EXPECT_EQ(testing::query_column(
                  path_, "SELECT cursor FROM cursors WHERE workspace_id = '" + w->ws("main") + "'"),
              cursor ? Rows({std::to_string(*cursor)}) : Rows());
    // Without any successful replace there is no round to compare against.
    ASSERT_TRUE(snapshot_round.has_value());
    // The DISTINCT round plus a window count over all rows gives a single row only when every item
    // shares one round. For example, with round 59 it gives "59/40".
    EXPECT_EQ(testing::query_column(path_,
                                    "SELECT DISTINCT json_extract(payload, '$.round') || '/' "
                                    "|| count(*) OVER () FROM playbooks WHERE workspace_id = '" +
                                        w->ws("snap") + "'"),
              Rows({std::to_string(*snapshot_round) + "/" + std::to_string(kSnapshotItems)}));
    // Every rebind item and mutation sits, inside and out, where the last
    // successful rebind put it, with a matching hash.
    EXPECT_EQ(testing::query_column(
                  path_, "SELECT count(*) FROM playbooks WHERE workspace_id = '" + rebound_to +
                             "' AND json_extract(payload, '$.workspace_id') = workspace_id"),
              Rows({std::to_string(kRebindItems)}));
    // rfind splits at the last space, so any spaces inside the payload stay with the payload.
    for (const std::string& row : testing::query_column(
             path_, "SELECT payload || ' ' || request_hash FROM outbox WHERE workspace_id = '" +
                        rebound_to + "'")) {
      const std::size_t blank = row.rfind(' ');
      EXPECT_EQ(request_hash(row.substr(0, blank)), row.substr(blank + 1));
    }
    EXPECT_EQ(testing::query_column(
                  path_, "SELECT count(*) FROM outbox WHERE workspace_id = '" + rebound_to + "'"),
              Rows({std::to_string(kRebindItems / 4)}));
  }
  std::printf("  %d of %zu calls failed with a lock\n", locked, a_.calls.size() + b_.calls.size());
}

}  // namespace
}  // namespace lumeno
