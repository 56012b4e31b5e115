// The account marker: whose data the local database holds.
#pragma once

#include <string>

#include "bridge/result.h"
#include "store/local_db.h"

namespace lumeno {

// Makes the store belong to `account_id` (trimmed). When the marker is absent
// or names another account, the cached library, cursors, outbox and cached
// user are removed in the same transaction that writes the new marker, and
// the answer is true; when it already names this account nothing changes and
// the answer is false. Preferences always stay.
Result<bool> local_db_set_account(const LocalDb& db, const std::string& account_id);

// Removes the marker and all account data, keeping preferences. Not atomic:
// statements before a failing one stay done.
Status local_db_clear_account(const LocalDb& db);

}  // namespace lumeno
