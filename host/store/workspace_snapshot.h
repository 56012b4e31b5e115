// Replacing a workspace's cached items with the service's snapshot.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "bridge/result.h"
#include "store/local_db.h"

namespace lumeno {

// An item of a snapshot that the store refused, left out of the replace.
struct SkippedItem {
  std::string id;     // "" when the item has no text id
  std::string title;  // "" when the item has no text title
  std::string error;  // the refusal: playbook_record's errors, "snapshot item workspace mismatch"
};

// In one transaction: removes the workspace's items that have no pending
// outbox change or a pending delete, stores every item of the JSON array
// `items_json` that belongs to `workspace_id` and passes playbook_record's
// checks (items with a pending change keep their local row, items with a
// pending delete are left out) and sets the workspace's cursor. One
// refused item must not keep the rest of the library off this device, so it
// is left out and answered, in the array's order. Any other failure leaves
// the file as it was.
Result<std::vector<SkippedItem>> local_db_replace_workspace(const LocalDb& db,
                                                            const std::string& workspace_id,
                                                            const std::string& items_json,
                                                            std::int64_t cursor,
                                                            const std::string& snapshot_token);

}  // namespace lumeno
