/*
 * Tests get_or_create_device_identity, which returns the valid identity already stored under an
 * account, or else stores the given candidate and returns it. The work is guarded by a lock
 * directory in the user's data directory. FakeStore stands in for the system credential store: it
 * counts reads and writes and can fail, drop or shorten writes on request. The fixture points
 * XDG_DATA_HOME at a folder inside a temporary directory that does not exist yet, so each test
 * also sees the data directory and lock being created and removed. A recent lock makes a caller
 * wait or give up; an old one is taken over.
 */
#include "credentials/device_identity.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <thread>

#include "platform/paths.h"
#include "temp_store.h"

namespace lumeno {
namespace {

namespace fs = std::filesystem;

// The exact error text expected when another caller's recent lock stays in place.
constexpr const char* kBusy = "设备身份初始化正在进行，请稍后重试";
// Both constants lie within the accepted length and alphabet; kStored also uses '.', '_' and '~'.
const std::string kCandidate = "candidate-0123456789";
const std::string kStored = "stored.identity_0123~";

// An in-memory credential store whose failures the test arranges.
class FakeStore : public platform::CredentialStore {
 public:
  // Kept stores the secret. Dropped reports success but stores nothing. Truncated keeps only the
  // first 8 characters, which is too short to be a valid identity.
  enum class Writes { Kept, Dropped, Truncated };

  Result<std::optional<std::string>> read(const std::string& account) override {
    ++reads;
    // A non-empty read_error fails every read before the map is consulted, and the read is still
    // counted.
    if (!read_error.empty()) return Error{read_error};
    auto found = secrets.find(account);
    if (found == secrets.end()) return std::optional<std::string>();
    return std::optional<std::string>(found->second);
  }
  Status write(const std::string& account, const std::string& secret) override {
    ++writes;
    // Failed writes are counted too, since writes is incremented first.
    if (!write_error.empty()) return Error{write_error};
    if (mode == Writes::Kept) secrets[account] = secret;
    if (mode == Writes::Truncated) secrets[account] = secret.substr(0, 8);
    return {};
  }
  Status remove(const std::string& account) override {
    secrets.erase(account);
    return {};
  }
  void close() override {}

  std::map<std::string, std::string> secrets;
  std::string read_error;
  std::string write_error;
  Writes mode = Writes::Kept;
  int reads = 0;
  int writes = 0;
};

class DeviceIdentity : public ::testing::Test {
 protected:
  void SetUp() override {
    // Stops before setting XDG_DATA_HOME if the temporary directory could not be made.
    ASSERT_FALSE(dir_.path().empty());
    // A data directory that does not exist yet, parents included.
    ASSERT_EQ(setenv("XDG_DATA_HOME", (dir_.path() + "/xdg/data").c_str(), 1), 0);
    // data_directory is read after setenv, so it resolves inside the test's directory.
    Result<std::string> data_dir = platform::data_directory();
    ASSERT_TRUE(data_dir.ok());
    data_dir_ = data_dir.value();
    lock_ = fs::path(data_dir_) / "device-key-initialization.lock";
  }
  void TearDown() override { unsetenv("XDG_DATA_HOME"); }

  Result<std::string> get_or_create(const std::string& candidate = kCandidate) {
    return get_or_create_device_identity(store_, "device-key", candidate);
  }

  // A lock directory left behind by another caller `age` ago.
  void leave_lock(std::chrono::seconds age) {
    fs::create_directories(lock_);
    // Backdating the directory's modification time is how these tests give a lock its age.
    fs::last_write_time(lock_, fs::file_time_type::clock::now() - age);
  }

  testing::TempDir dir_;
  std::string data_dir_;
  fs::path lock_;
  FakeStore store_;
};

// Valid identities are 16 to 128 characters of letters, digits, '-', '.', '_' and '~'. Base64's
// '+', '/' and '=', a space, non-ASCII text and an embedded NUL all fail.
TEST(DeviceIdentityRule, AcceptsOnlyTheIdentityAlphabetAndLength) {
  const std::pair<std::string, bool> cases[] = {
      {std::string(16, 'a'), true},
      {std::string(128, 'Z'), true},
      {"AZaz09-._~AZaz09-._~", true},
      {std::string(15, 'a'), false},
      {std::string(129, 'a'), false},
      {"", false},
      {std::string(20, 'a') + "+", false},
      {std::string(20, 'a') + "/", false},
      {std::string(20, 'a') + "=", false},
      {std::string(20, 'a') + " ", false},
      {std::string(20, 'a') + "é", false},
      {std::string(20, 'a') + std::string(1, '\0'), false},
  };
  for (const auto& [text, valid] : cases) {
    EXPECT_EQ(is_device_identity(text), valid) << text;
  }
}

TEST_F(DeviceIdentity, StoresTheCandidateWhenNothingValidIsStored) {
  const std::pair<const char*, std::optional<std::string>> cases[] = {
      {"nothing stored", std::nullopt},
      {"empty text stored", ""},
      {"invalid text stored", "short-key1"},
  };
  for (const auto& [name, stored] : cases) {
    store_.secrets.clear();
    // Empty and too-short stored texts count as nothing stored, and the candidate replaces them.
    if (stored) store_.secrets["device-key"] = *stored;
    Result<std::string> identity = get_or_create();
    ASSERT_TRUE(identity.ok()) << name << ": " << identity.error();
    EXPECT_EQ(identity.value(), kCandidate) << name;
    EXPECT_EQ(store_.secrets["device-key"], kCandidate) << name;
    EXPECT_TRUE(fs::is_directory(data_dir_)) << name;
    // The data directory is created with owner-only permissions, 0700.
    EXPECT_EQ(fs::status(data_dir_).permissions(), fs::perms::owner_all) << name << ": the user's alone";
    EXPECT_FALSE(fs::exists(lock_)) << name;
  }
}

TEST_F(DeviceIdentity, AStoredValidIdentityWinsOverEveryCandidate) {
  store_.secrets["device-key"] = kStored;
  // Even a candidate equal to the stored value causes no write.
  for (const std::string& candidate : {kCandidate, std::string(128, 'x'), kStored}) {
    Result<std::string> identity = get_or_create(candidate);
    ASSERT_TRUE(identity.ok()) << identity.error();
    EXPECT_EQ(identity.value(), kStored);
  }
  EXPECT_EQ(store_.writes, 0);
  EXPECT_EQ(store_.secrets["device-key"], kStored);
  EXPECT_FALSE(fs::exists(lock_));
}

TEST_F(DeviceIdentity, AnInvalidCandidateChangesNothing) {
  store_.secrets["device-key"] = "short-key1";
  const std::string candidates[] = {std::string(15, 'a'), std::string(129, 'a'),
                                    "abcdefghijklmnop+",   "abcdefghijklmnop/",
                                    "abcdefghijklmnop=",   "abcdefghijklmnopé"};
  for (const std::string& candidate : candidates) {
    Result<std::string> identity = get_or_create(candidate);
    ASSERT_FALSE(identity.ok()) << candidate;
    EXPECT_EQ(identity.error(), "invalid desktop device identity");
  }
  // The candidate is checked before the store is touched or any directory is made.
  EXPECT_EQ(store_.reads + store_.writes, 0);
  EXPECT_FALSE(fs::exists(data_dir_)) << "neither the data directory nor a lock was created";
}

// Every failure after the lock was taken releases it again.
TEST_F(DeviceIdentity, StoreFailuresEndTheCommandAndReleaseTheLock) {
  struct Case {
    const char* name;
    std::string read_error;
    std::string write_error;
    FakeStore::Writes mode;
    std::string error;
  };
  const Case cases[] = {
      {"read fails", "read system credential: boom", "", FakeStore::Writes::Kept,
       "read system credential: boom"},
      {"write fails", "", "store system credential: boom", FakeStore::Writes::Kept,
       "store system credential: boom"},
      {"write is lost", "", "", FakeStore::Writes::Dropped,
       "desktop device identity was not persisted"},
      {"write is mangled", "", "", FakeStore::Writes::Truncated,
       "desktop device identity is invalid"},
  };
  for (const Case& c : cases) {
    // Replaces the fake wholesale, so secrets and counts from the previous case do not carry over.
    store_ = FakeStore();
    store_.read_error = c.read_error;
    store_.write_error = c.write_error;
    store_.mode = c.mode;
    Result<std::string> identity = get_or_create();
    ASSERT_FALSE(identity.ok()) << c.name;
    EXPECT_EQ(identity.error(), c.error) << c.name;
    EXPECT_FALSE(fs::exists(lock_)) << c.name;
  }
}

TEST_F(DeviceIdentity, DirectoryFailuresAreReportedWithTheirStep) {
  // The data directory's parent is a regular file.
  std::ofstream(dir_.path() + "/xdg") << "x";
  Result<std::string> identity = get_or_create();
  ASSERT_FALSE(identity.ok());
  EXPECT_EQ(identity.error().rfind("create desktop data directory: ", 0), 0u) << identity.error();

  // The lock's name is taken by a regular file, which is not a lock.
  fs::remove(dir_.path() + "/xdg");
  fs::create_directories(data_dir_);
  // A regular file at the lock path is reported as a lock failure, left in place, and the store is
  // never read.
  std::ofstream(lock_) << "x";
  identity = get_or_create();
  ASSERT_FALSE(identity.ok());
  EXPECT_EQ(identity.error().rfind("lock desktop device identity: ", 0), 0u) << identity.error();
  EXPECT_TRUE(fs::is_regular_file(lock_));
  EXPECT_EQ(store_.reads, 0);
}

TEST_F(DeviceIdentity, ARecentLockOfAnotherCallerMakesItGiveUp) {
  // A 10-second-old lock counts as recent here, and a 40-second-old one in the next test counts as
  // abandoned.
  leave_lock(std::chrono::seconds(10));
  Result<std::string> identity = get_or_create();
  ASSERT_FALSE(identity.ok());
  EXPECT_EQ(identity.error(), kBusy);
  EXPECT_EQ(store_.reads + store_.writes, 0);
  EXPECT_TRUE(fs::is_directory(lock_)) << "another caller's lock is not ours to remove";
}

TEST_F(DeviceIdentity, AnAbandonedLockIsTakenOver) {
  leave_lock(std::chrono::seconds(40));
  Result<std::string> identity = get_or_create();
  ASSERT_TRUE(identity.ok()) << identity.error();
  EXPECT_EQ(identity.value(), kCandidate);
  EXPECT_FALSE(fs::exists(lock_));
}

TEST_F(DeviceIdentity, WaitsForALockReleasedByItsHolder) {
  leave_lock(std::chrono::seconds(0));
  // The holder removes the lock after 300 ms while get_or_create is waiting. The call then goes on
  // to store the candidate and removes its own lock.
  std::thread holder([this] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    fs::remove(lock_);
  });
  Result<std::string> identity = get_or_create();
  // Joined before the assertions, so a failing ASSERT does not destroy a joinable thread.
  holder.join();
  ASSERT_TRUE(identity.ok()) << identity.error();
  EXPECT_EQ(identity.value(), kCandidate);
  EXPECT_FALSE(fs::exists(lock_));
}

}  // namespace
}  // namespace lumeno
