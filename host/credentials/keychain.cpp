#include "credentials/keychain.h"

namespace lumeno {

Result<std::optional<std::string>> keychain_get(platform::CredentialStore& store,
                                                const std::string& account) {
  Result<std::optional<std::string>> stored = store.read(account);
  if (stored.ok() && stored.value() && stored.value()->empty()) {
    return std::optional<std::string>();
  }
  return stored;
}

Status keychain_set(platform::CredentialStore& store, const std::string& account,
                    const std::string& value) {
  // Callers pass an empty token when they have none; that must not sign the
  // user out.
  if (value.empty()) return {};
  return store.write(account, value);
}

}  // namespace lumeno
