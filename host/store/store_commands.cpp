/*
 * Registers the store's commands in a CommandTable, each as a name, a list of typed arguments and
 * a handler that reads its arguments by name and calls one store function. Two helpers shape the
 * answers: null_answer turns a Status into JSON null or its error, and text_answer passes JSON
 * text on as a string for the client to parse. Every handler captures a pointer to the same
 * LocalDb, so they all use whatever path it holds at call time. Error text from the store is
 * returned unchanged.
 */
#include "store/store_commands.h"

#include "bridge/text.h"
#include "store/account_scope.h"
#include "store/cached_user.h"
#include "store/cursors.h"
#include "store/outbox.h"
#include "store/playbooks.h"
#include "store/remembered_values.h"
#include "store/workspace_rebind.h"
#include "store/workspace_snapshot.h"

namespace lumeno {
namespace {

// The answer of a command whose result is null.
Result<Json> null_answer(const Status& status) {
  // The error's text passes through unchanged; success carries no value, so the client gets null.
  if (!status.ok()) return Error{status.error()};
  return Json(nullptr);
}

// The answer of a command whose result is a text (the list commands give JSON
// as text, which the client parses).
Result<Json> text_answer(Result<std::string> text) {
  if (!text.ok()) return Error{text.error()};
  // The text is wrapped as a JSON string, not parsed here, so a list arrives as a string such as
  // "[...]".
  return Json(std::move(text).value());
}

}  // namespace

void register_store_commands(CommandTable& table, const LocalDb& db) {
  // Handlers read `db` when called: its path is set after registration.
  const LocalDb* store = &db;

  table.add("local_db_set_account", {{"accountId", ArgType::Text}},
            [store](const Args& args) -> Result<Json> {
              Result<bool> reset = local_db_set_account(*store, args.text("accountId"));
              if (!reset.ok()) return Error{reset.error()};
              // The bool from local_db_set_account is passed on as a JSON boolean.
              return Json(reset.value());
            });

  table.add("local_db_clear_account", {}, [store](const Args&) -> Result<Json> {
    return null_answer(local_db_clear_account(*store));
  });

  table.add("local_db_set_user", {{"userJson", ArgType::Text}},
            [store](const Args& args) -> Result<Json> {
              return null_answer(local_db_set_user(*store, args.text("userJson")));
            });

  table.add("local_db_get_user", {}, [store](const Args&) -> Result<Json> {
    Result<std::optional<std::string>> user = local_db_get_user(*store);
    if (!user.ok()) return Error{user.error()};
    // No stored user answers null; a stored one answers its text as a JSON string.
    return user.value() ? Json(*user.value()) : Json(nullptr);
  });

  table.add("local_db_list_playbooks", {}, [store](const Args&) -> Result<Json> {
    return text_answer(local_db_list_playbooks(*store));
  });

  table.add("local_db_upsert_playbook", {{"playbookJson", ArgType::Text}},
            [store](const Args& args) -> Result<Json> {
              return null_answer(local_db_upsert_playbook(*store, args.text("playbookJson")));
            });

  table.add("local_db_delete_playbook",
            {{"workspaceId", ArgType::Text}, {"entityId", ArgType::Text}},
            [store](const Args& args) -> Result<Json> {
              return null_answer(local_db_delete_playbook(*store, args.text("workspaceId"),
                                                          args.text("entityId")));
            });

  table.add("local_db_replace_workspace",
            {{"workspaceId", ArgType::Text},
             {"itemsJson", ArgType::Text},
             {"cursor", ArgType::Integer},
             {"snapshotToken", ArgType::Text}},
            [store](const Args& args) -> Result<Json> {
              Result<std::vector<SkippedItem>> replaced = local_db_replace_workspace(
                  *store, args.text("workspaceId"), args.text("itemsJson"), args.integer("cursor"),
                  args.text("snapshotToken"));
              if (!replaced.ok()) return Error{replaced.error()};
              Json skipped = Json::array();
              // Each skipped item becomes an object with its id, title and error.
              for (const SkippedItem& item : replaced.value()) {
                skipped.push_back({{"id", item.id}, {"title", item.title}, {"error", item.error}});
              }
              // The answer is always an object, {"skipped": []} when nothing was skipped.
              return Json{{"skipped", std::move(skipped)}};
            });

  table.add("local_db_rebind_workspace",
            {{"fromWorkspaceId", ArgType::Text}, {"toWorkspaceId", ArgType::Text}},
            [store](const Args& args) -> Result<Json> {
              return null_answer(local_db_rebind_workspace(*store, args.text("fromWorkspaceId"),
                                                           args.text("toWorkspaceId")));
            });

  table.add("local_db_get_cursor", {{"workspaceId", ArgType::Text}},
            [store](const Args& args) -> Result<Json> {
              Result<std::optional<std::int64_t>> cursor =
                  local_db_get_cursor(*store, args.text("workspaceId"));
              if (!cursor.ok()) return Error{cursor.error()};
              // Null when no cursor is stored, so the client can tell that apart from a stored 0.
              return cursor.value() ? Json(*cursor.value()) : Json(nullptr);
            });

  table.add(
      "local_db_set_cursor",
      {{"workspaceId", ArgType::Text},
       {"cursor", ArgType::Integer},
       {"snapshotToken", ArgType::Text}},
      [store](const Args& args) -> Result<Json> {
        return null_answer(local_db_set_cursor(*store, args.text("workspaceId"),
                                               args.integer("cursor"), args.text("snapshotToken")));
      });

  table.add("local_db_enqueue_mutation",
            {{"id", ArgType::Text},
             {"workspaceId", ArgType::Text},
             {"entity", ArgType::Text},
             {"entityId", ArgType::Text},
             {"payloadJson", ArgType::Text},
             {"baseVersion", ArgType::Integer},
             {"requestHash", ArgType::Text},
             {"createdAt", ArgType::Text},
             {"type", ArgType::Text, true}},
            [store](const Args& args) -> Result<Json> {
              // The brace list fills the Mutation's fields in order, so these arguments must stay
              // in the order of its members or values land in the wrong fields.
              Mutation mutation{args.text("id"),          args.text("workspaceId"),
                                args.text("entity"),      args.text("entityId"),
                                args.text("payloadJson"), args.integer("baseVersion"),
                                args.text("requestHash"), args.text("createdAt")};
              // "type" is optional; when it is absent the Mutation keeps its own default type.
              if (args.has("type")) mutation.type = args.text("type");
              return null_answer(local_db_enqueue_mutation(*store, mutation));
            });

  table.add("local_db_list_outbox", {}, [store](const Args&) -> Result<Json> {
    return text_answer(local_db_list_outbox(*store));
  });

  table.add("local_db_update_outbox",
            {{"id", ArgType::Text},
             {"status", ArgType::Text},
             {"attempts", ArgType::Integer},
             {"lastError", ArgType::Text}},
            [store](const Args& args) -> Result<Json> {
              // attempts is read as an integer argument and passed with the new status and last
              // error.
              return null_answer(
                  local_db_update_outbox(*store, args.text("id"), args.text("status"),
                                         args.integer("attempts"), args.text("lastError")));
            });

  table.add("local_db_list_remembered_values", {}, [store](const Args&) -> Result<Json> {
    return text_answer(local_db_list_remembered_values(*store));
  });

  table.add("local_db_remember_values",
            {{"playbookId", ArgType::Text}, {"valuesJson", ArgType::Text}},
            [store](const Args& args) -> Result<Json> {
              return null_answer(local_db_remember_values(*store, args.text("playbookId"),
                                                          args.text("valuesJson")));
            });

  // Without `playbookId`, every item's values of the bound account.
  table.add("local_db_forget_values", {{"playbookId", ArgType::Text, true}},
            [store](const Args& args) -> Result<Json> {
              const std::string id = args.has("playbookId") ? args.text("playbookId") : "";
              // A blank id that is present is rejected here, so it cannot reach the store as ""
              // and forget every item's values.
              if (args.has("playbookId") && trim_whitespace(id).empty()) {
                return Error{"playbook id is required"};
              }
              return null_answer(local_db_forget_values(*store, id));
            });

  table.add("local_db_remove_outbox", {{"id", ArgType::Text}},
            [store](const Args& args) -> Result<Json> {
              // Removes the outbox record with this id, answering null on success.
              return null_answer(local_db_remove_outbox(*store, args.text("id")));
            });
}

}  // namespace lumeno
