// The credential commands' rules on top of the OS credential store: an empty
// secret counts as no secret, and an empty value never overwrites one.
#pragma once

#include <optional>
#include <string>

#include "bridge/result.h"
#include "platform/credential_store.h"

namespace lumeno {

// The stored text of `account`, or nullopt when there is none or it is empty.
Result<std::optional<std::string>> keychain_get(platform::CredentialStore& store,
                                                const std::string& account);

// Stores `value` under `account`; an empty `value` changes nothing.
Status keychain_set(platform::CredentialStore& store, const std::string& account,
                    const std::string& value);

}  // namespace lumeno
