// The account marker: whose data the local database holds.
#pragma once

#include <string>

#include <optional>

#include "bridge/result.h"
#include "store/connection.h"
#include "store/local_db.h"

namespace lumeno {

// The marker's account id, or nothing when no account is bound. Error: SQLite's.
Result<std::optional<std::string>> read_account_marker(Connection& connection);

// Makes the store belong to `account_id` (trimmed). When the marker is absent
// or names another account, the cached library, cursors, outbox and cached
// user are removed in the same transaction that writes the new marker, and
// the answer is true; when it already names this account nothing changes and
// the answer is false. Preferences always stay, and so do remembered values,
// which are kept per account and only ever read for the marker's.
Result<bool> local_db_set_account(const LocalDb& db, const std::string& account_id);

// Removes the marker and all account data, every account's remembered values
// among it, keeping preferences. Not atomic:
// statements before a failing one stay done.
Status local_db_clear_account(const LocalDb& db);

}  // namespace lumeno
