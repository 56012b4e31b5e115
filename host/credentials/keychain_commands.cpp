#include "credentials/keychain_commands.h"

#include "credentials/device_identity.h"
#include "credentials/keychain.h"

namespace lumeno {
namespace {

// Every credential command runs on this lane, one at a time in the order the
// page sent them. A locked or stopped Secret Service answers only when its
// time-out ends (10 s a call, several calls for a new device identity):
// neither the window nor the sign-in wait on the worker pool may wait with
// it. In order, two device identity requests of this process never both
// wait for the lock directory, where the second would give up after 5 s
// while the first waits for the service; it reads the first one's identity.
constexpr const char* kLane = "credentials";

}  // namespace

void register_keychain_commands(CommandTable& table, platform::CredentialStore& store) {
  table.add_async(
      "desktop_keychain_get", {{"account", ArgType::Text}},
      [&store](const Args& args) -> Result<Json> {
        Result<std::optional<std::string>> value = keychain_get(store, args.text("account"));
        if (!value.ok()) return Error{value.error()};
        return value.value() ? Json(*value.value()) : Json(nullptr);
      },
      kLane);

  table.add_async(
      "desktop_keychain_set", {{"account", ArgType::Text}, {"value", ArgType::Text}},
      [&store](const Args& args) -> Result<Json> {
        Status stored = keychain_set(store, args.text("account"), args.text("value"));
        if (!stored.ok()) return Error{stored.error()};
        return Json(nullptr);
      },
      kLane);

  table.add_async(
      "desktop_keychain_delete", {{"account", ArgType::Text}},
      [&store](const Args& args) -> Result<Json> {
        Status removed = store.remove(args.text("account"));
        if (!removed.ok()) return Error{removed.error()};
        return Json(nullptr);
      },
      kLane);

  table.add_async(
      "desktop_keychain_get_or_create", {{"account", ArgType::Text}, {"candidate", ArgType::Text}},
      [&store](const Args& args) -> Result<Json> {
        Result<std::string> identity =
            get_or_create_device_identity(store, args.text("account"), args.text("candidate"));
        if (!identity.ok()) return Error{identity.error()};
        return Json(identity.value());
      },
      kLane);
}

}  // namespace lumeno
