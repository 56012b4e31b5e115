#include "setup.h"

#include "credentials/keychain_commands.h"
#include "platform/paths.h"
#include "store/store_commands.h"

namespace lumeno {

void register_host_commands(CommandTable& commands, HostState& state) {
  register_store_commands(commands, state.local_db);
  register_keychain_commands(commands, platform::make_credential_store());
}

Status run_setup_step(HostState& state) {
  Result<std::string> data_dir = platform::data_directory();
  if (!data_dir.ok()) return Error{data_dir.error()};
  Result<LocalDb> db = initialize_local_store(data_dir.value());
  if (!db.ok()) return Error{db.error()};
  state.local_db = db.value();
  return {};
}

}  // namespace lumeno
