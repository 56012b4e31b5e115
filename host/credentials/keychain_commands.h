// Registers the desktop_keychain_ commands with the bridge. They run off the
// main thread, one at a time, on a lane of the table's own.
#pragma once

#include "bridge/bridge.h"
#include "platform/credential_store.h"

namespace lumeno {

// `store` must outlive `table`.
void register_keychain_commands(CommandTable& table, platform::CredentialStore& store);

}  // namespace lumeno
