#include "credentials/keychain_commands.h"

#include "credentials/device_identity.h"
#include "credentials/keychain.h"

namespace lumeno {

void register_keychain_commands(CommandTable& table, platform::CredentialStore& store) {
  table.add("desktop_keychain_get", {{"account", ArgType::Text}},
            [&store](const Args& args) -> Result<Json> {
              Result<std::optional<std::string>> value = keychain_get(store, args.text("account"));
              if (!value.ok()) return Error{value.error()};
              return value.value() ? Json(*value.value()) : Json(nullptr);
            });

  table.add("desktop_keychain_set", {{"account", ArgType::Text}, {"value", ArgType::Text}},
            [&store](const Args& args) -> Result<Json> {
              Status stored = keychain_set(store, args.text("account"), args.text("value"));
              if (!stored.ok()) return Error{stored.error()};
              return Json(nullptr);
            });

  table.add("desktop_keychain_delete", {{"account", ArgType::Text}},
            [&store](const Args& args) -> Result<Json> {
              Status removed = store.remove(args.text("account"));
              if (!removed.ok()) return Error{removed.error()};
              return Json(nullptr);
            });

  table.add("desktop_keychain_get_or_create",
            {{"account", ArgType::Text}, {"candidate", ArgType::Text}},
            [&store](const Args& args) -> Result<Json> {
              Result<std::string> identity = get_or_create_device_identity(
                  store, args.text("account"), args.text("candidate"));
              if (!identity.ok()) return Error{identity.error()};
              return Json(identity.value());
            });
}

}  // namespace lumeno
