// The credential store on Windows Credential Manager: generic credentials
// named "<account>.lumeno", the secret kept as UTF-16 without a terminator.
// Its calls return at once, so no call needs a bound of its own.
#include <windows.h>
#include <wincred.h>

#include <cstddef>
#include <cstring>
#include <mutex>

#include "platform/credential_store.h"
#include "platform/windows/wide_text.h"

namespace lumeno::platform {
namespace {

// Credential Manager's own limits, checked here: Wine enforces none of them
// and MinGW's CRED_MAX_CREDENTIAL_BLOB_SIZE (512) is not Windows' (5 × 512).
// The target, "<account>.lumeno", can never exceed its own limit (32,767
// bytes) once the account is within this one.
constexpr std::size_t kMaxAccountBytes = 513;
constexpr std::size_t kMaxSecretUtf16Units = 1280;  // 2,560 bytes

std::wstring target_of(const std::string& account) { return widen(account + ".lumeno"); }

class CredentialManagerStore final : public CredentialStore {
 public:
  Result<std::optional<std::string>> read(const std::string& account) override {
    std::lock_guard<std::mutex> lock(mutex_);
    Status opened = check_account(account);
    if (!opened.ok()) return Error{opened.error()};
    PCREDENTIALW credential = nullptr;
    if (!CredReadW(target_of(account).c_str(), CRED_TYPE_GENERIC, 0, &credential)) {
      const DWORD error = GetLastError();
      if (error == ERROR_NOT_FOUND) return std::optional<std::string>();
      return prefixed("read Windows credential", system_error_text(error));
    }
    const std::size_t bytes = credential->CredentialBlobSize;
    std::wstring secret(bytes / sizeof(wchar_t), L'\0');
    if (!secret.empty()) std::memcpy(secret.data(), credential->CredentialBlob, secret.size() * sizeof(wchar_t));
    CredFree(credential);
    std::optional<std::string> utf8 = narrow(secret);
    if (bytes % sizeof(wchar_t) != 0 || !utf8) {
      return prefixed("read Windows credential", "the stored secret is not valid UTF-16");
    }
    return std::optional<std::string>(std::move(*utf8));
  }

  Status write(const std::string& account, const std::string& secret) override {
    std::lock_guard<std::mutex> lock(mutex_);
    Status opened = check_account(account);
    if (!opened.ok()) return opened;
    std::wstring wide_secret = widen(secret);
    if (wide_secret.size() > kMaxSecretUtf16Units) {
      return prefixed("store Windows credential",
                      "the secret is longer than 2560 bytes as UTF-16 (1280 code units)");
    }
    std::wstring target = target_of(account);
    std::wstring user = widen(account);
    CREDENTIALW credential{};
    credential.Type = CRED_TYPE_GENERIC;
    credential.TargetName = target.data();
    credential.UserName = user.data();
    credential.Persist = CRED_PERSIST_ENTERPRISE;
    credential.CredentialBlobSize = static_cast<DWORD>(wide_secret.size() * sizeof(wchar_t));
    credential.CredentialBlob = reinterpret_cast<LPBYTE>(wide_secret.data());
    if (!CredWriteW(&credential, 0)) return prefixed("store Windows credential", system_error_text(GetLastError()));
    return {};
  }

  Status remove(const std::string& account) override {
    std::lock_guard<std::mutex> lock(mutex_);
    Status opened = check_account(account);
    if (!opened.ok()) return opened;
    if (!CredDeleteW(target_of(account).c_str(), CRED_TYPE_GENERIC, 0) && GetLastError() != ERROR_NOT_FOUND) {
      return prefixed("delete Windows credential", system_error_text(GetLastError()));
    }
    return {};
  }

  // Nothing waits on Credential Manager.
  void close() override {}

 private:
  static Status check_account(const std::string& account) {
    if (account.size() > kMaxAccountBytes) {
      return prefixed("open Windows credential store", "the account is longer than 513 bytes");
    }
    return {};
  }

  std::mutex mutex_;
};

}  // namespace

std::unique_ptr<CredentialStore> make_credential_store() {
  return std::make_unique<CredentialManagerStore>();
}

}  // namespace lumeno::platform
