// Moving everything stored under a temporary workspace id to the id the
// service issued.
#pragma once

#include <string>

#include "bridge/result.h"
#include "store/local_db.h"

namespace lumeno {

// In one transaction, with both ids trimmed: drops the cached items of
// `from_workspace_id` whose delete is pending under either id, moves every
// other cached item and every outbox record of `from_workspace_id` to
// `to_workspace_id`, setting the `workspace_id` member inside each payload
// (kept in place, added last when missing) and recomputing each moved
// record's request hash, except a favourite's, whose payload names no
// workspace and stays as it is; then moves the
// source's cursor unless the target has one, and drops what the source
// still has. Equal ids succeed without opening the file. Any failure leaves
// the file as it was.
Status local_db_rebind_workspace(const LocalDb& db, const std::string& from_workspace_id,
                                 const std::string& to_workspace_id);

}  // namespace lumeno
