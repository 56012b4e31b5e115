// The device identity: a random key created once per user profile and kept
// in the credential store, with a lock directory in the data directory so
// that two callers, also in two processes, cannot store different ones.
#pragma once

#include <string>
#include <string_view>

#include "bridge/result.h"
#include "platform/credential_store.h"

namespace lumeno {

// 16 to 128 bytes, each an ASCII letter or digit or one of `-` `.` `_` `~`.
bool is_device_identity(std::string_view text);

// The valid identity stored under `account`; when there is none, `candidate`
// is stored first. An identity already stored always wins, so concurrent
// callers receive the same one. Holds the lock directory
// "device-key-initialization.lock" in the data directory while it reads and
// writes, waiting up to 5 seconds for another holder; the lock is gone again
// when this returns, whatever the outcome.
Result<std::string> get_or_create_device_identity(platform::CredentialStore& store,
                                                  const std::string& account,
                                                  const std::string& candidate);

}  // namespace lumeno
