// Registers the local_db_ commands of the store with the bridge.
#pragma once

#include "bridge/bridge.h"
#include "store/local_db.h"

namespace lumeno {

// `db` is the host state record; it is filled in by the set-up step before the
// first command is dispatched and must outlive `table`.
void register_store_commands(CommandTable& table, const LocalDb& db);

}  // namespace lumeno
