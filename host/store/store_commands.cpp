#include "store/store_commands.h"

#include "store/account_scope.h"
#include "store/cached_user.h"

namespace lumeno {

void register_store_commands(CommandTable& table, const LocalDb& db) {
  // Handlers read `db` when called: its path is set after registration.
  const LocalDb* store = &db;

  table.add("local_db_set_account", {{"accountId", ArgType::Text}},
            [store](const Args& args) -> Result<Json> {
              Result<bool> reset = local_db_set_account(*store, args.text("accountId"));
              if (!reset.ok()) return Error{reset.error()};
              return Json(reset.value());
            });

  table.add("local_db_clear_account", {}, [store](const Args&) -> Result<Json> {
    Status cleared = local_db_clear_account(*store);
    if (!cleared.ok()) return Error{cleared.error()};
    return Json(nullptr);
  });

  table.add("local_db_set_user", {{"userJson", ArgType::Text}},
            [store](const Args& args) -> Result<Json> {
              Status stored = local_db_set_user(*store, args.text("userJson"));
              if (!stored.ok()) return Error{stored.error()};
              return Json(nullptr);
            });

  table.add("local_db_get_user", {}, [store](const Args&) -> Result<Json> {
    Result<std::optional<std::string>> user = local_db_get_user(*store);
    if (!user.ok()) return Error{user.error()};
    return user.value() ? Json(*user.value()) : Json(nullptr);
  });
}

}  // namespace lumeno
