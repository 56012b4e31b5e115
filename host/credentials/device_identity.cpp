#include "credentials/device_identity.h"

#include <chrono>
#include <filesystem>
#include <optional>
#include <system_error>
#include <thread>

#include "credentials/keychain.h"
#include "platform/paths.h"

namespace lumeno {
namespace {

namespace fs = std::filesystem;

constexpr const char* kLockName = "device-key-initialization.lock";
constexpr auto kLockWait = std::chrono::seconds(5);
constexpr auto kLockRetryInterval = std::chrono::milliseconds(25);
// A holder that has not finished within this time is taken to have died.
constexpr auto kAbandonedLockAge = std::chrono::seconds(30);
constexpr const char* kLockBusy = "设备身份初始化正在进行，请稍后重试";

bool is_identity_char(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
         c == '-' || c == '.' || c == '_' || c == '~';
}

// Removes the lock directory when the holder goes out of scope.
class HeldLock {
 public:
  explicit HeldLock(fs::path path) : path_(std::move(path)) {}
  ~HeldLock() {
    std::error_code ignored;
    fs::remove(path_, ignored);
  }
  HeldLock(const HeldLock&) = delete;
  HeldLock& operator=(const HeldLock&) = delete;

 private:
  fs::path path_;
};

// Creating a directory is atomic, so exactly one caller succeeds. A lock that
// stays longer than kLockWait is only taken over when it is old enough to
// have been left behind by a process that died.
Status acquire_lock(const fs::path& lock) {
  const auto start = std::chrono::steady_clock::now();
  for (;;) {
    std::error_code ec;
    if (fs::create_directory(lock, ec)) return {};
    if (ec) return prefixed("lock desktop device identity", ec.message());
    if (std::chrono::steady_clock::now() - start < kLockWait) {
      std::this_thread::sleep_for(kLockRetryInterval);
      continue;
    }
    const fs::file_time_type modified = fs::last_write_time(lock, ec);
    if (ec || fs::file_time_type::clock::now() - modified <= kAbandonedLockAge) {
      return Error{kLockBusy};
    }
    // A lock that cannot be removed would otherwise be retried for ever.
    fs::remove(lock, ec);
    if (ec) return Error{kLockBusy};
  }
}

}  // namespace

bool is_device_identity(std::string_view text) {
  if (text.size() < 16 || text.size() > 128) return false;
  for (char c : text) {
    if (!is_identity_char(c)) return false;
  }
  return true;
}

Result<std::string> get_or_create_device_identity(platform::CredentialStore& store,
                                                  const std::string& account,
                                                  const std::string& candidate) {
  if (!is_device_identity(candidate)) return Error{"invalid desktop device identity"};
  Result<std::string> data_dir = platform::data_directory();
  if (!data_dir.ok()) return prefixed("resolve desktop data directory", data_dir.error());
  Status created = platform::create_private_directory(data_dir.value());
  if (!created.ok()) return prefixed("create desktop data directory", created.error());

  // u8path: the directory is UTF-8 text, which a narrow path on Windows
  // would read in the ANSI code page.
  const fs::path lock_path = fs::u8path(data_dir.value()) / kLockName;
  Status locked = acquire_lock(lock_path);
  if (!locked.ok()) return Error{locked.error()};
  HeldLock held(lock_path);

  Result<std::optional<std::string>> stored = keychain_get(store, account);
  if (!stored.ok()) return Error{stored.error()};
  if (stored.value() && is_device_identity(*stored.value())) return *stored.value();

  Status written = keychain_set(store, account, candidate);
  if (!written.ok()) return Error{written.error()};
  Result<std::optional<std::string>> persisted = keychain_get(store, account);
  if (!persisted.ok()) return Error{persisted.error()};
  if (!persisted.value()) return Error{"desktop device identity was not persisted"};
  if (!is_device_identity(*persisted.value())) return Error{"desktop device identity is invalid"};
  return *persisted.value();
}

}  // namespace lumeno
