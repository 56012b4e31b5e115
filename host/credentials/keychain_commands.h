// Registers the desktop_keychain_ commands with the bridge.
#pragma once

#include "bridge.h"
#include "platform/credential_store.h"

namespace lumeno {

// `store` must outlive `table`.
void register_keychain_commands(CommandTable& table, platform::CredentialStore& store);

}  // namespace lumeno
