// Crash consistency: lumeno-host-cli runs snapshot replaces, rebinds,
// account resets and outbox changes on a file with thousands of rows and is killed with SIGKILL
// at random moments. After every kill the file must pass SQLite's integrity
// check and hold exactly the state from before or after the command that
// was running.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <deque>
#include <fstream>
#include <random>

#include "host_cli_process.h"
#include "store/account_scope.h"
#include "store/cached_user.h"
#include "store/outbox.h"
#include "store/request_hash.h"
#include "store/workspace_snapshot.h"
#include "temp_store.h"
#include "test_seed.h"

namespace lumeno {
namespace {

using Clock = std::chrono::steady_clock;
using testing::HostCliProcess;

constexpr int kItems = 2000;
constexpr int kTrials = 200;

// `count` items of `workspace_id`; `generation` shows in every payload, so
// states before and after a replace differ in every row.
std::string snapshot_items(const std::string& prefix, const std::string& workspace_id,
                           int generation, int count = kItems) {
  Json items = Json::array();
  for (int n = 0; n < count; ++n) {
    char id[32];
    std::snprintf(id, sizeof id, "%s-%05d", prefix.c_str(), n);
    items.push_back({{"id", id},
                     {"workspace_id", workspace_id},
                     {"kind", "prompt"},
                     {"title", "第" + std::to_string(generation) + "版 " + id},
                     {"body", "Draft {{topic}} for {{audience}}; keep it short."},
                     {"version", generation},
                     {"updated_at", "2024-01-01T00:00:" + std::to_string(n)}});
  }
  return items.dump();
}

// A digest of every row of every table, in a fixed order.
std::string fingerprint(const std::string& path) {
  std::string all;
  for (const char* sql :
       {"SELECT json_array(key, value) FROM metadata ORDER BY key",
        "SELECT json_array(key, value) FROM desktop_preferences ORDER BY key",
        "SELECT json_array(id, workspace_id, version, payload, updated_at) FROM playbooks "
        "ORDER BY id",
        "SELECT json_array(workspace_id, cursor, snapshot_token) FROM cursors ORDER BY 1",
        "SELECT json_array(id, workspace_id, entity, type, entity_id, payload, base_version, "
        "request_hash, status, attempts, last_error, created_at) FROM outbox ORDER BY id"}) {
    for (const std::string& row : testing::query_column(path, sql)) all += row + '\n';
    all += "--\n";
  }
  return request_hash(all);
}

class StoreCrash : public ::testing::Test {
 protected:
  // The seed: an account with its cached user, a preference, a personal
  // workspace of kItems items with queued, failed, in-flight and conflicting
  // changes (and a queued favourite beside an in-flight change), a Team
  // workspace and their cursors.
  void SetUp() override {
    seeds_.emplace_back(testing::process_test_root());
    Result<LocalDb> db = initialize_local_store(seeds_[0].path() + "/com.lumeno.desktop");
    ASSERT_TRUE(db.ok()) << db.error();
    ASSERT_TRUE(local_db_set_account(db.value(), "acct-a").ok());
    ASSERT_TRUE(local_db_set_user(db.value(), R"({"id":"acct-a","email":"a@example.com",)"
                                              R"("display_name":"A","created_at":"c"})")
                    .ok());
    testing::exec_sql(db.value().path,
                      "INSERT INTO desktop_preferences VALUES ('window_toggle_shortcut', 'Alt+K')");
    ASSERT_TRUE(local_db_replace_workspace(db.value(), "personal",
                                           snapshot_items("pb", "personal", 0), 1, "s0")
                    .ok());
    ASSERT_TRUE(local_db_replace_workspace(db.value(), "team", snapshot_items("tm", "team", 0, 300),
                                           3, "t0")
                    .ok());
    const char* statuses[] = {"queued", "failed", "in_flight", "conflict"};
    for (int n = 0; n < 120; ++n) {
      const std::string id = "op-" + std::to_string(n);
      const std::string payload = Json{{"workspace_id", "personal"}, {"n", n}}.dump();
      char entity[32];
      std::snprintf(entity, sizeof entity, "pb-%05d", n);
      ASSERT_TRUE(local_db_enqueue_mutation(db.value(), {id, "personal", "playbook", entity,
                                                         payload, 0, request_hash(payload), "c"})
                      .ok());
      testing::exec_sql(db.value().path, std::string("UPDATE outbox SET status = '") +
                                             statuses[n % 4] + "' WHERE id = '" + id + "'");
    }
    const std::string favourite = R"({"favorite":true})";
    ASSERT_TRUE(local_db_enqueue_mutation(db.value(), {"fav-2", "personal", "playbook", "pb-00002",
                                                       favourite, 0, request_hash(favourite), "c",
                                                       "favorite"})
                    .ok());

    auto replace = [&](const std::string& workspace_id, int generation) {
      add("local_db_replace_workspace",
          {{"workspaceId", workspace_id},
           {"itemsJson", snapshot_items("pb", workspace_id, generation)},
           {"cursor", generation},
           {"snapshotToken", "s" + std::to_string(generation)}});
    };
    auto rebind = [&](const std::string& from, const std::string& to) {
      add("local_db_rebind_workspace", {{"fromWorkspaceId", from}, {"toWorkspaceId", to}});
    };
    auto reset = [&](const std::string& account) {
      add("local_db_set_account", {{"accountId", account}});
    };
    // A change of pb-00002 under operation id "del-2"; the delete replaces
    // the queued favourite, and a later upsert replaces the delete.
    auto change = [&](const std::string& type, const Json& payload) {
      const std::string text = payload.dump();
      add("local_db_enqueue_mutation", {{"id", "del-2"},
                                        {"workspaceId", "personal"},
                                        {"entity", "playbook"},
                                        {"entityId", "pb-00002"},
                                        {"payloadJson", text},
                                        {"baseVersion", 0},
                                        {"requestHash", request_hash(text)},
                                        {"createdAt", "c"},
                                        {"type", type}});
    };
    change("delete", {{"workspace_id", "personal"}});
    replace("personal", 1);
    change("upsert", {{"workspace_id", "personal"}, {"title", "restored"}});
    rebind("personal", "ws-main");
    replace("ws-main", 3);
    rebind("ws-main", "personal");
    reset("acct-b");
    replace("personal", 6);
    rebind("personal", "ws-main");
    reset("acct-a");
  }

  // Command `k` is written after a cheap call that answers once the CLI is
  // up, so that the kill can be timed from that answer.
  void add(const std::string& command, const Json& args) {
    const std::string file = seeds_[0].path() + "/command-" + std::to_string(commands_.size());
    std::ofstream(file) << kReady.dump() << '\n'
                        << Json{{"id", 1}, {"command", command}, {"args", args}}.dump() << '\n';
    commands_.push_back({command, file});
    seeds_.emplace_back(testing::process_test_root());  // for the state after it
  }

  static void copy_home(const std::string& from, const std::string& to) {
    std::filesystem::copy(from + "/com.lumeno.desktop", to + "/com.lumeno.desktop",
                          std::filesystem::copy_options::recursive);
  }

  struct Command {
    std::string name;
    std::string file;  // the ready call and the command, one JSON line each
  };
  const Json kReady = {
      {"id", 0}, {"command", "local_db_get_cursor"}, {"args", {{"workspaceId", "w"}}}};
  std::vector<Command> commands_;
  // seeds_[k]: a data home in the state before command k (the last one: after all).
  std::deque<testing::TempDir> seeds_;
};

TEST_F(StoreCrash, EveryKillLeavesTheStateBeforeOrAfterTheRunningCommand) {
  // A calm run, one CLI per command: the state after each command, a copy of
  // the file in that state, and how long each command takes.
  std::vector<std::string> states = {fingerprint(testing::cli_database_path(seeds_[0].path()))};
  std::vector<double> seconds;
  for (std::size_t k = 0; k < commands_.size(); ++k) {
    copy_home(seeds_[k].path(), seeds_[k + 1].path());
    HostCliProcess cli(seeds_[k + 1].path(), commands_[k].file);
    ASSERT_TRUE(cli.started());
    ASSERT_TRUE(cli.next_answer(std::chrono::seconds(30)));
    const auto start = Clock::now();
    std::optional<Json> answer = cli.next_answer(std::chrono::seconds(30));
    seconds.push_back(std::chrono::duration<double>(Clock::now() - start).count());
    ASSERT_TRUE(answer && answer->contains("ok"))
        << commands_[k].name << ": " << (answer ? answer->dump() : "no answer");
    cli.wait_for_exit();  // a clean exit leaves one file, ready to copy
    states.push_back(fingerprint(testing::cli_database_path(seeds_[k + 1].path())));
    ASSERT_NE(states[k + 1], states[k]) << commands_[k].name << " changed nothing";
  }

  const unsigned seed = testing::test_seed();
  LUMENO_SEED_TRACE(seed);
  std::mt19937 random(seed);
  std::vector<int> before(commands_.size()), after(commands_.size());
  for (int trial = 0; trial < kTrials; ++trial) {
    const std::size_t k = random() % commands_.size();
    testing::TempDir home(testing::process_test_root());
    copy_home(seeds_[k].path(), home.path());
    HostCliProcess cli(home.path(), commands_[k].file);
    ASSERT_TRUE(cli.started());
    ASSERT_TRUE(cli.next_answer(std::chrono::seconds(30)));

    // A moment inside the command, as long as it took in the calm run, or
    // a little after.
    const double delay = std::uniform_real_distribution<double>(0, 1.2 * seconds[k])(random);
    std::optional<Json> answer =
        cli.next_answer(std::chrono::microseconds(static_cast<std::int64_t>(delay * 1e6)));
    cli.kill_now();
    if (!answer) answer = cli.next_answer(std::chrono::milliseconds(0));
    if (answer) {
      ASSERT_TRUE(answer->contains("ok")) << answer->dump();
    }

    const std::string path = testing::cli_database_path(home.path());
    ASSERT_EQ(testing::query_column(path, "PRAGMA integrity_check"), testing::Rows({"ok"}));
    const std::string state = fingerprint(path);
    if (!answer && state == states[k]) {
      ++before[k];
    } else {
      ASSERT_EQ(state, states[k + 1]) << "trial " << trial << ": torn state after a kill during "
                                      << commands_[k].name << " #" << k;
      ++after[k];
    }
  }
  for (std::size_t k = 0; k < commands_.size(); ++k) {
    std::printf("  %s #%zu (%.0f ms): killed %d times before it committed, %d after\n",
                commands_[k].name.c_str(), k, seconds[k] * 1e3, before[k], after[k]);
  }
}

}  // namespace
}  // namespace lumeno
