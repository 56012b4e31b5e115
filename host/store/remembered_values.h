// The values last filled into an item's variables, remembered on this device
// for the account the store is bound to (the account marker). They stay in
// this file: never synced, never sent. Every operation reads the marker
// itself, so one account's values are never read or changed for another.
#pragma once

#include <string>

#include "bridge/result.h"
#include "store/local_db.h"

namespace lumeno {

// The bound account's values as compact JSON, `{"<playbook id>": {"<variable>":
// "<value>", …}, …}` by playbook id; `{}` when none are stored or no account
// is bound.
Result<std::string> local_db_list_remembered_values(const LocalDb& db);

// Stores `values_json` (an object whose members are all strings) as the
// bound account's values of `playbook_id`, replacing earlier ones; an empty
// object forgets them. Errors: "playbook id is required", "remembered values
// are invalid" (not such an object, or over 300,000 bytes), "no account is
// bound to the local database".
Status local_db_remember_values(const LocalDb& db, const std::string& playbook_id,
                                const std::string& values_json);

// Forgets the bound account's values of `playbook_id`, or all of them when it
// is empty. Nothing to forget is not an error.
Status local_db_forget_values(const LocalDb& db, const std::string& playbook_id);

}  // namespace lumeno
