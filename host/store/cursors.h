// Per-workspace positions in the service's change feed.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "bridge/result.h"
#include "store/connection.h"
#include "store/local_db.h"

namespace lumeno {

// The rule both cursor writers check first: a cursor of 0 or more for a
// workspace id that is not blank.
bool is_valid_cursor_target(const std::string& workspace_id, std::int64_t cursor);

// Inserts or replaces the cursor row of `workspace_id` (stored as given, not
// trimmed). Errors are SQLite's.
Status store_cursor(Connection& connection, const std::string& workspace_id, std::int64_t cursor,
                    const std::string& snapshot_token);

// The workspace's cursor, or nothing when it has none.
Result<std::optional<std::int64_t>> local_db_get_cursor(const LocalDb& db,
                                                        const std::string& workspace_id);

// Error "workspace cursor metadata is invalid" when the target is not valid.
Status local_db_set_cursor(const LocalDb& db, const std::string& workspace_id, std::int64_t cursor,
                           const std::string& snapshot_token);

}  // namespace lumeno
