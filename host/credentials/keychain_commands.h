// Registers the desktop_keychain_ commands with the bridge.
#pragma once

#include <memory>

#include "bridge.h"
#include "platform/credential_store.h"

namespace lumeno {

// The commands share `store` for as long as the table holds them.
void register_keychain_commands(CommandTable& table,
                                std::shared_ptr<platform::CredentialStore> store);

}  // namespace lumeno
