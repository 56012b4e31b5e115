// The OS credential store: one secret per account under the service name
// `lumeno`. Errors are complete texts that name the platform's store
// ("read system credential: …" on Linux), made once inside the backend.
//
// Every operation first checks the account name against the store's limits
// ("open … credential store: …"); a write also checks the secret's size
// before anything is stored. No operation waits without bound: a store that
// does not answer in time (a locked keyring whose unlock prompt is not
// answered) fails the call.
//
// Thread-safe: calls from several threads run one at a time.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "bridge/result.h"

namespace lumeno::platform {

class CredentialStore {
 public:
  virtual ~CredentialStore() = default;

  // The stored secret (possibly empty), or nullopt when none exists.
  virtual Result<std::optional<std::string>> read(const std::string& account) = 0;
  // Creates the credential or replaces its secret.
  virtual Status write(const std::string& account, const std::string& secret) = 0;
  // Removes the credential; one that does not exist counts as removed.
  virtual Status remove(const std::string& account) = 0;
  // Ends every wait for the store: the call waiting now and every later one
  // fail at once. For closing the app, which a store that does not answer
  // must not keep running.
  virtual void close() = 0;
};

// The current user's credential store (Linux: the Secret Service). Creating
// it does not contact the store.
std::unique_ptr<CredentialStore> make_credential_store();

}  // namespace lumeno::platform
