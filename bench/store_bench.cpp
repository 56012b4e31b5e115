// Store command costs against the bare SQLite work they wrap, measured in the
// same run on a real database file in a fresh temporary directory.
#include <sqlite3.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "bridge/bridge.h"
#include "bridge/json.h"
#include "figures.h"
#include "store/local_db.h"
#include "store/request_hash.h"
#include "store/store_commands.h"

namespace lumeno::bench {
namespace {

// Item count of the bulk figures, whose names state 10000 and must match it; one in ten of them
// later gets a queued outbox row, so 1000 rows.
constexpr int kItems = 10000;

// A library item of about 2 KB, mostly body text with some CJK.
Json library_item(int n, const std::string& workspace_id) {
  // The body grows by whole lines until it has at least 1700 bytes; the CJK characters take three
  // bytes each in UTF-8, and size() counts bytes.
  std::string body;
  while (body.size() < 1700) {
    body += "Summarise {{topic}} for {{audience}} in three short paragraphs. 请保持简洁。\n";
  }
  // For example, n = 1 gives "pb-000001". Thirty-two bytes hold the prefix and any int.
  char id[32];
  std::snprintf(id, sizeof id, "pb-%06d", n);
  // The minute of updated_at is 10 + n % 50, which always has two digits: n = 7 gives "09:17:00Z".
  // Items therefore differ in the sort key the list query orders by.
  return Json{{"id", id},
              {"workspace_id", workspace_id},
              {"kind", "prompt"},
              {"title", std::string("Briefing ") + id},
              {"description", "A reusable briefing prompt for weekly updates."},
              {"body", body},
              {"variables", Json::array({"topic", "audience"})},
              {"tags", Json::array({"writing", "weekly"})},
              {"version", 3},
              {"etag", "W/\"" + std::to_string(n) + "\""},
              {"created_at", "2024-05-01T08:00:00Z"},
              {"updated_at", "2024-05-02T09:" + std::to_string(10 + n % 50) + ":00Z"}};
}

// Both the store calls and the bare baselines bind this text, so both sides write the same payload
// bytes.
std::string compact(const Json& value) { return to_compact_json(value).value(); }

// A bare connection opened as the store opens its own.
class Bare {
 public:
  // The error message is copied before the close because sqlite3_errmsg points into the
  // connection.
  explicit Bare(const std::string& path) {
    if (sqlite3_open_v2(
            path.c_str(), &db_,
            SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX,
            nullptr) != SQLITE_OK) {
      const std::string message = sqlite3_errmsg(db_);
      sqlite3_close_v2(db_);
      throw std::runtime_error(message);
    }
    // With a busy timeout of 5000 ms, a lock held by the store's own connection on the same file
    // makes this one wait instead of failing with SQLITE_BUSY.
    sqlite3_busy_timeout(db_, 5000);
  }
  ~Bare() { sqlite3_close_v2(db_); }
  void exec(const char* sql) {
    if (sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) != SQLITE_OK) fail();
  }
  sqlite3_stmt* prepare(const char* sql) {
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db_, sql, -1, &stmt, nullptr) != SQLITE_OK) fail();
    return stmt;
  }
  // Steps to the end and resets, ready for new bindings.
  void run(sqlite3_stmt* stmt) {
    // Any result other than SQLITE_DONE after the rows throws before the reset. Bound values
    // survive sqlite3_reset, so a caller may rebind only some parameters.
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
    }
    if (rc != SQLITE_DONE) fail();
    sqlite3_reset(stmt);
  }
  [[noreturn]] void fail() { throw std::runtime_error(sqlite3_errmsg(db_)); }

 private:
  sqlite3* db_ = nullptr;
};

// SQLITE_STATIC makes SQLite use the bytes without copying them. The text must stay alive and
// unchanged until the statement has been stepped.
void bind_text(sqlite3_stmt* stmt, int index, const std::string& text) {
  sqlite3_bind_text(stmt, index, text.data(), static_cast<int>(text.size()), SQLITE_STATIC);
}

// Inserts a playbook or overwrites every column of the row with the same id. The single upsert
// baseline and each item of the bulk replace baseline both use it.
constexpr const char* kUpsertSql =
    "INSERT INTO playbooks(id, workspace_id, version, payload, updated_at) "
    "VALUES (?1, ?2, ?3, ?4, ?5) "
    "ON CONFLICT(id) DO UPDATE SET workspace_id = excluded.workspace_id, "
    "version = excluded.version, payload = excluded.payload, updated_at = excluded.updated_at";

class StoreBench {
 public:
  // The command table gets an executor that runs each task at once on the calling thread, so
  // dispatch has replied before it returns; call depends on that. pool_ is declared before table_,
  // so it exists when table_ is built from it.
  StoreBench() : pool_(1), table_(pool_, [](std::function<void()> task) { task(); }) {
    std::string pattern = (std::filesystem::temp_directory_path() / "lumeno-bench-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    dir_ = pattern;
    Result<LocalDb> db = initialize_local_store(dir_ + "/data");
    if (!db.ok()) throw std::runtime_error(db.error());
    db_ = db.value();
    register_store_commands(table_, db_);
  }
  ~StoreBench() {
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }

  // answer starts as an error, so a command that never replies throws instead of yielding an empty
  // value.
  Json call(const std::string& name, const Json& args) {
    Result<Json> answer = Error{"no answer"};
    table_.dispatch(name, args, [&](Result<Json> reply) { answer = std::move(reply); });
    if (!answer.ok()) throw std::runtime_error(name + ": " + answer.error());
    return std::move(answer).value();
  }

  // Each baseline opens a fresh Bare connection per run, so the cost of opening is inside the
  // baseline figure. The cursor set first gives get_cursor and its baseline a row to find.
  void latencies() {
    call("local_db_set_cursor", {{"workspaceId", "ws"}, {"cursor", 42}, {"snapshotToken", "t"}});
    print_figure("local_db_get_cursor",
                 time_against(
                     1000,
                     [&] {
                       call("local_db_get_cursor", {{"workspaceId", "ws"}});
                     },
                     [&] {
                       Bare bare(db_.path);
                       sqlite3_stmt* stmt =
                           bare.prepare("SELECT cursor FROM cursors WHERE workspace_id = ?1");
                       bind_text(stmt, 1, "ws");
                       // The column is read only when the workspace has a row.
                       if (sqlite3_step(stmt) == SQLITE_ROW) (void)sqlite3_column_int64(stmt, 0);
                       sqlite3_finalize(stmt);
                     }),
                 Unit::kMicroseconds, 1.3);

    // The item and its text are prepared outside the timed runs, so neither side pays for building
    // them.
    const Json item = library_item(1, "ws");
    const std::string item_text = compact(item);
    const Json upsert_args = {{"playbookJson", item_text}};
    print_figure("local_db_upsert_playbook",
                 time_against(
                     100, [&] { call("local_db_upsert_playbook", upsert_args); },
                     [&] {
                       Bare bare(db_.path);
                       sqlite3_stmt* stmt = bare.prepare(kUpsertSql);
                       bind_text(stmt, 1, "pb-000001");
                       bind_text(stmt, 2, "ws");
                       sqlite3_bind_int64(stmt, 3, 3);
                       bind_text(stmt, 4, item_text);
                       // For item 1 this gives "2024-05-02T09:11:00Z".
                       bind_text(stmt, 5, item["updated_at"].get<std::string>());
                       bare.run(stmt);
                       sqlite3_finalize(stmt);
                     }),
                 Unit::kMicroseconds, 1.3);

    // The queued payload leaves out the five server-managed members, and the request hash is taken
    // over that reduced text.
    Json payload = item;
    for (const char* member : {"id", "etag", "version", "created_at", "updated_at"}) {
      payload.erase(member);
    }
    const std::string payload_text = compact(payload);
    const std::string hash = request_hash(payload_text);
    const Json enqueue_args = {{"id", "op-1"},
                               {"workspaceId", "ws"},
                               {"entity", "playbook"},
                               {"entityId", "pb-000001"},
                               {"payloadJson", payload_text},
                               {"baseVersion", 3},
                               {"requestHash", hash},
                               {"createdAt", "2024-05-02T09:00:00Z"}};
    // Every run after the first finds op-1 and takes the update path. The update applies only
    // while the row is queued, failed or in conflict.
    print_figure(
        "local_db_enqueue_mutation",
        time_against(
            100, [&] { call("local_db_enqueue_mutation", enqueue_args); },
            [&] {
              Bare bare(db_.path);
              sqlite3_stmt* stmt = bare.prepare(
                  "INSERT INTO outbox(id, workspace_id, entity, entity_id, payload, base_version, "
                  "request_hash, status, attempts, last_error, created_at) "
                  "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, 'queued', 0, '', ?8) "
                  "ON CONFLICT(id) DO UPDATE SET workspace_id = excluded.workspace_id, "
                  "entity = excluded.entity, entity_id = excluded.entity_id, "
                  "payload = excluded.payload, base_version = excluded.base_version, "
                  "request_hash = excluded.request_hash, status = 'queued', attempts = 0, "
                  "last_error = '' WHERE outbox.status IN ('queued', 'failed', 'conflict')");
              bind_text(stmt, 1, "op-1");
              bind_text(stmt, 2, "ws");
              bind_text(stmt, 3, "playbook");
              bind_text(stmt, 4, "pb-000001");
              bind_text(stmt, 5, payload_text);
              sqlite3_bind_int64(stmt, 6, 3);
              bind_text(stmt, 7, hash);
              bind_text(stmt, 8, "2024-05-02T09:00:00Z");
              bare.run(stmt);
              sqlite3_finalize(stmt);
            }),
        Unit::kMicroseconds, 1.3);
    // Removes the single-item rows, so the bulk figures start without op-1 or pb-000001.
    call("local_db_remove_outbox", {{"id", "op-1"}});
    call("local_db_delete_playbook", {{"workspaceId", "ws"}, {"entityId", "pb-000001"}});
  }

  // The items and their compact texts are built once and shared by the store arguments and every
  // baseline.
  void bulk() {
    Json items = Json::array();
    std::vector<std::string> texts;
    for (int n = 0; n < kItems; ++n) {
      items.push_back(library_item(n, "ws"));
      texts.push_back(compact(items.back()));
    }
    const Json replace_args = {{"workspaceId", "ws"},
                               {"itemsJson", compact(items)},
                               {"cursor", 7},
                               {"snapshotToken", "snap"}};
    // The same statements with every value ready: delete, one upsert per
    // item, the cursor, in one transaction.
    auto bare_replace = [&] {
      Bare bare(db_.path);
      // One deferred transaction per run, so the commit cost counts once for 10000 writes.
      bare.exec("BEGIN DEFERRED");
      // Keeps rows that still have a queued, failed or in-flight outbox entry. At this point the
      // outbox is empty, so every "ws" row goes.
      sqlite3_stmt* remove = bare.prepare(
          "DELETE FROM playbooks WHERE workspace_id = ?1 AND NOT EXISTS (SELECT 1 FROM outbox "
          "WHERE outbox.workspace_id = ?1 AND outbox.entity_id = playbooks.id "
          "AND outbox.status IN ('queued', 'failed', 'in_flight'))");
      bind_text(remove, 1, "ws");
      bare.run(remove);
      sqlite3_finalize(remove);
      sqlite3_stmt* insert = bare.prepare(kUpsertSql);
      for (int n = 0; n < kItems; ++n) {
        bind_text(insert, 1, items[n]["id"].get_ref<const std::string&>());
        bind_text(insert, 2, "ws");
        sqlite3_bind_int64(insert, 3, 3);
        bind_text(insert, 4, texts[n]);
        bind_text(insert, 5, items[n]["updated_at"].get_ref<const std::string&>());
        bare.run(insert);
      }
      sqlite3_finalize(insert);
      bare.exec(
          "INSERT INTO cursors(workspace_id, cursor, snapshot_token) VALUES ('ws', 7, 'snap') "
          "ON CONFLICT(workspace_id) DO UPDATE SET cursor = excluded.cursor, "
          "snapshot_token = excluded.snapshot_token");
      bare.exec("COMMIT");
    };
    print_figure("local_db_replace_workspace (10000 items)",
                 time_against(
                     3, [&] { call("local_db_replace_workspace", replace_args); }, bare_replace),
                 Unit::kMilliseconds, 2.0);

    // Joins the stored payloads into one JSON array: two rows a and b give "[a,b]". A comma goes
    // in only once the text holds more than "[".
    print_figure("local_db_list_playbooks (10000 items)",
                 time_against(
                     5, [&] { call("local_db_list_playbooks", Json::object()); },
                     [&] {
                       Bare bare(db_.path);
                       sqlite3_stmt* stmt = bare.prepare(
                           "SELECT payload FROM playbooks ORDER BY updated_at DESC, id ASC");
                       std::string list = "[";
                       while (sqlite3_step(stmt) == SQLITE_ROW) {
                         if (list.size() > 1) list += ',';
                         list.append(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)),
                                     sqlite3_column_bytes(stmt, 0));
                       }
                       list += ']';
                       sqlite3_finalize(stmt);
                     }),
                 Unit::kMilliseconds, 2.0);

    // A tenth of the items has a queued change, as after offline editing.
    for (int n = 0; n < kItems; n += 10) {
      const std::string text = compact(items[n]);
      call("local_db_enqueue_mutation", {{"id", "op-" + std::to_string(n)},
                                         {"workspaceId", "ws"},
                                         {"entity", "playbook"},
                                         {"entityId", items[n]["id"]},
                                         {"payloadJson", text},
                                         {"baseVersion", 3},
                                         {"requestHash", request_hash(text)},
                                         {"createdAt", "2024-05-02T09:00:00Z"}});
    }
    // Each run moves everything to the other id and back, so both sides
    // start from the same rows; the baseline writes the same rows with the
    // rewritten payloads and hashes prepared beforehand.
    auto rewritten = [&](const std::string& workspace_id) {
      std::vector<std::string> playbooks, mutations, hashes;
      for (int n = 0; n < kItems; ++n) {
        Json item = items[n];
        item["workspace_id"] = workspace_id;
        playbooks.push_back(compact(item));
        if (n % 10 == 0) {
          mutations.push_back(playbooks.back());
          hashes.push_back(request_hash(mutations.back()));
        }
      }
      return std::vector<std::vector<std::string>>{playbooks, mutations, hashes};
    };
    const auto to_other = rewritten("ws-other");
    const auto to_ws = rewritten("ws");
    auto bare_rebind = [&](const char* from, const char* to,
                           const std::vector<std::vector<std::string>>& texts) {
      Bare bare(db_.path);
      bare.exec("BEGIN DEFERRED");
      // Matching on both id and the current workspace makes a row already moved stay untouched.
      sqlite3_stmt* update = bare.prepare(
          "UPDATE playbooks SET workspace_id = ?2, payload = ?3 WHERE id = ?1 AND workspace_id = "
          "?4");
      for (int n = 0; n < kItems; ++n) {
        bind_text(update, 1, items[n]["id"].get_ref<const std::string&>());
        bind_text(update, 2, to);
        bind_text(update, 3, texts[0][n]);
        bind_text(update, 4, from);
        bare.run(update);
      }
      sqlite3_finalize(update);
      update = bare.prepare(
          "UPDATE outbox SET workspace_id = ?2, payload = ?3, request_hash = ?4 "
          "WHERE id = ?1 AND workspace_id = ?5");
      // The m-th mutation belongs to item 10 * m, so m = 3 updates op-30.
      for (std::size_t m = 0; m < texts[1].size(); ++m) {
        bind_text(update, 1, "op-" + std::to_string(10 * m));
        bind_text(update, 2, to);
        bind_text(update, 3, texts[1][m]);
        bind_text(update, 4, texts[2][m]);
        bind_text(update, 5, from);
        bare.run(update);
      }
      sqlite3_finalize(update);
      bare.exec("COMMIT");
    };
    print_figure("local_db_rebind_workspace (10000 items)",
                 time_against(
                     3,
                     [&] {
                       // Two rebinds per run on both sides leave every row in "ws", so each run
                       // starts from the same state.
                       call("local_db_rebind_workspace",
                            {{"fromWorkspaceId", "ws"}, {"toWorkspaceId", "ws-other"}});
                       call("local_db_rebind_workspace",
                            {{"fromWorkspaceId", "ws-other"}, {"toWorkspaceId", "ws"}});
                     },
                     [&] {
                       bare_rebind("ws", "ws-other", to_other);
                       bare_rebind("ws-other", "ws", to_ws);
                     }),
                 Unit::kMilliseconds, 2.0);
  }

 private:
  std::string dir_;
  LocalDb db_;
  WorkerPool pool_;
  CommandTable table_;
};

}  // namespace
}  // namespace lumeno::bench

// latencies runs first and removes its rows, and bulk then builds on the empty workspace.
int main() {
  try {
    lumeno::bench::StoreBench bench;
    bench.latencies();
    bench.bulk();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "store benchmark failed: %s\n", e.what());
    return 1;
  }
  return 0;
}
