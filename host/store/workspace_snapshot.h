// Replacing a workspace's cached items with the service's snapshot.
#pragma once

#include <cstdint>
#include <string>

#include "result.h"
#include "store/local_db.h"

namespace lumeno {

// In one transaction: removes the workspace's items that have no pending
// outbox change, stores every item of the JSON array `items_json` (each must
// belong to `workspace_id`; items with a pending change keep their local
// row) and sets the workspace's cursor. Any failure leaves the file as it was.
Status local_db_replace_workspace(const LocalDb& db, const std::string& workspace_id,
                                  const std::string& items_json, std::int64_t cursor,
                                  const std::string& snapshot_token);

}  // namespace lumeno
