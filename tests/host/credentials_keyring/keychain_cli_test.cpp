// The desktop_keychain_ commands through lumeno-host-cli against the Secret
// Service that tests/host/with-keyring.sh starts for this run.
#include <fcntl.h>
#include <signal.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "../host_cli_process.h"
#include "../temp_store.h"
#include "bridge/json.h"
#include "platform/credential_store.h"

// environ is passed to posix_spawnp, so the restarted daemon inherits the test's session bus
// address.
extern char** environ;

namespace lumeno {
namespace {

namespace fs = std::filesystem;

// One lumeno-host-cli process with its own data directory (XDG_DATA_HOME) and
// the given extra environment entries. Requests are sent and answers read
// one at a time, so several processes can be interleaved.
class HostCli {
 public:
  explicit HostCli(const std::string& data_home, const std::vector<std::string>& extra_env = {})
      : process_(data_home, "", extra_env) {
    EXPECT_TRUE(process_.started()) << "cannot start " << LUMENO_HOST_CLI;
  }

  // Sends a request and returns its id.
  int send(const std::string& command, const Json& args) {
    // Ids count up from 1 for each HostCli, so answers can be matched to requests when several are
    // in flight.
    process_.send({{"id", ++id_}, {"command", command}, {"args", args}});
    return id_;
  }

  // The next answer as written, with its id, if one comes within `timeout`.
  std::optional<Json> next_answer(std::chrono::milliseconds timeout) {
    return process_.next_answer(timeout);
  }

  // The next answer: its "ok" value, or its "error" text.
  Result<Json> receive() {
    // When next_answer gives nothing within 60 seconds, receive returns an error text instead of a
    // value, so the test does not block forever.
    std::optional<Json> answer = process_.next_answer(std::chrono::seconds(60));
    if (!answer) return Error{"<no answer: the harness ended>"};
    // An answer carrying "error" is an error. Otherwise its "ok" member is the value, which may be
    // null.
    if (answer->contains("error")) return Error{(*answer)["error"].get<std::string>()};
    return (*answer)["ok"];
  }

  Result<Json> call(const std::string& command, const Json& args) {
    send(command, args);
    return receive();
  }

 private:
  testing::HostCliProcess process_;
  int id_ = 0;
};

// Whether `result` is the error `prefix` followed by some platform text.
::testing::AssertionResult FailsWith(const Result<Json>& result, const std::string& prefix) {
  // Here success is the failure: the command was meant to fail, and the message shows what it
  // answered.
  if (result.ok()) return ::testing::AssertionFailure() << "answered " << result.value().dump();
  // rfind with position 0 matches only at the start, so this is a prefix test.
  if (result.error().rfind(prefix, 0) != 0) {
    return ::testing::AssertionFailure() << "error " << result.error();
  }
  return ::testing::AssertionSuccess();
}

class Keychain : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_FALSE(dir_.path().empty()); }

  // The lock lives in the CLI's application folder under the test's data directory.
  bool lock_exists() const {
    return fs::exists(dir_.path() + "/com.lumeno.desktop/device-key-initialization.lock");
  }

  testing::TempDir dir_;
  // A direct connection to the same Secret Service lets tests seed and remove entries without
  // going through the CLI.
  std::unique_ptr<platform::CredentialStore> store_ = platform::make_credential_store();
};

TEST_F(Keychain, ValuesRoundTripAndEmptyValuesNeverOverwrite) {
  HostCli cli(dir_.path());
  // Covers a token-like text, non-ASCII text, control and quote characters, and an embedded NUL;
  // the explicit length 10 keeps the NUL and the text after it.
  const std::string values[] = {
      "eyJhbGciOiJIUzI1NiJ9.token-value_42",
      "héllo 你好 😀 ✓",
      "line\nbreak\ttab \"quoted\" \\ back",
      std::string("nul\0inside", 10),
  };
  int n = 0;
  for (const std::string& value : values) {
    const Json account = "round-trip-" + std::to_string(n++);
    // A missing account reads as null, not as an error.
    EXPECT_EQ(cli.call("desktop_keychain_get", {{"account", account}}).value(), Json(nullptr));
    EXPECT_EQ(cli.call("desktop_keychain_set", {{"account", account}, {"value", value}}).value(),
              Json(nullptr));
    EXPECT_EQ(cli.call("desktop_keychain_get", {{"account", account}}).value(), Json(value));
    // Setting an empty value answers success but keeps the stored secret.
    EXPECT_EQ(cli.call("desktop_keychain_set", {{"account", account}, {"value", ""}}).value(),
              Json(nullptr));
    EXPECT_EQ(cli.call("desktop_keychain_get", {{"account", account}}).value(), Json(value))
        << "an empty value must leave the stored one";
    for (int twice = 0; twice < 2; ++twice) {  // deleting a missing one succeeds too
      EXPECT_EQ(cli.call("desktop_keychain_delete", {{"account", account}}).value(),
                Json(nullptr));
    }
    EXPECT_EQ(cli.call("desktop_keychain_get", {{"account", account}}).value(), Json(nullptr));
  }
}

TEST_F(Keychain, AccountsAreSeparateAndReplacedInPlace) {
  HostCli cli(dir_.path());
  ASSERT_TRUE(cli.call("desktop_keychain_set", {{"account", "active"}, {"value", "one"}}).ok());
  ASSERT_TRUE(cli.call("desktop_keychain_set", {{"account", "active"}, {"value", "two"}}).ok());
  ASSERT_TRUE(cli.call("desktop_keychain_set", {{"account", "other"}, {"value", "three"}}).ok());
  EXPECT_EQ(cli.call("desktop_keychain_get", {{"account", "active"}}).value(), Json("two"));
  ASSERT_TRUE(cli.call("desktop_keychain_delete", {{"account", "active"}}).ok());
  EXPECT_EQ(cli.call("desktop_keychain_get", {{"account", "other"}}).value(), Json("three"));
  // Removed through the store directly, since the Secret Service is shared by the run's tests and
  // leftovers would carry over.
  ASSERT_TRUE(store_->remove("other").ok());
}

TEST_F(Keychain, AnEmptyStoredSecretReadsAsNothing) {
  // Only another program can store an empty secret; the commands never do.
  ASSERT_TRUE(store_->write("stored-empty", "").ok());
  HostCli cli(dir_.path());
  EXPECT_EQ(cli.call("desktop_keychain_get", {{"account", "stored-empty"}}).value(),
            Json(nullptr));
  ASSERT_TRUE(store_->remove("stored-empty").ok());
}

TEST_F(Keychain, SizeLimitsAreCheckedBeforeWriting) {
  HostCli cli(dir_.path());
  std::string emoji_640;
  // 640 emoji are 1280 UTF-16 units and 2560 bytes of UTF-8, while 1280 Han characters are 1280
  // units and 3840 bytes. Both fit and one more character fails, so the limit counts UTF-16 units,
  // not UTF-8 bytes.
  for (int i = 0; i < 640; ++i) emoji_640 += "😀";
  std::string han_1280;
  for (int i = 0; i < 1280; ++i) han_1280 += "你";
  // Counted in UTF-16 code units: an emoji is two, a Han character one.
  const std::pair<std::string, bool> secrets[] = {
      {std::string(1280, 'a'), true},  {std::string(1281, 'a'), false},
      {emoji_640, true},               {emoji_640 + "a", false},
      {han_1280, true},                {han_1280 + "a", false},
  };
  for (const auto& [secret, fits] : secrets) {
    // Resetting to "before" each round lets a refused write be shown to leave the old value.
    ASSERT_TRUE(cli.call("desktop_keychain_set", {{"account", "sized"}, {"value", "before"}}).ok());
    Result<Json> stored = cli.call("desktop_keychain_set", {{"account", "sized"}, {"value", secret}});
    if (fits) {
      ASSERT_TRUE(stored.ok()) << secret.size() << " bytes: " << stored.error();
      EXPECT_EQ(cli.call("desktop_keychain_get", {{"account", "sized"}}).value(), Json(secret));
    } else {
      ASSERT_FALSE(stored.ok()) << secret.size() << " bytes";
      EXPECT_EQ(stored.error(),
                "store system credential: the secret is longer than 2560 bytes as UTF-16 "
                "(1280 code units)");
      EXPECT_EQ(cli.call("desktop_keychain_get", {{"account", "sized"}}).value(), Json("before"));
    }
  }
  ASSERT_TRUE(store_->remove("sized").ok());

  // 513 bytes is the longest account accepted. At 514 every command, get_or_create included, fails
  // while opening the store, and no lock is left behind.
  const std::string longest(513, 'k');
  EXPECT_TRUE(cli.call("desktop_keychain_set", {{"account", longest}, {"value", "v"}}).ok());
  EXPECT_EQ(cli.call("desktop_keychain_get", {{"account", longest}}).value(), Json("v"));
  EXPECT_TRUE(cli.call("desktop_keychain_delete", {{"account", longest}}).ok());
  const std::string too_long(514, 'k');
  const std::pair<const char*, Json> calls[] = {
      {"desktop_keychain_get", {{"account", too_long}}},
      {"desktop_keychain_set", {{"account", too_long}, {"value", "v"}}},
      {"desktop_keychain_delete", {{"account", too_long}}},
      {"desktop_keychain_get_or_create",
       {{"account", too_long}, {"candidate", "candidate-0123456789"}}},
  };
  for (const auto& [command, args] : calls) {
    Result<Json> answer = cli.call(command, args);
    ASSERT_FALSE(answer.ok()) << command;
    EXPECT_EQ(answer.error(), "open system credential store: the account is longer than 513 bytes")
        << command;
  }
  EXPECT_FALSE(lock_exists());
}

TEST_F(Keychain, TheFirstStoredDeviceIdentityStays) {
  // A too-short stored value counts as no identity, so the first candidate replaces it.
  ASSERT_TRUE(store_->write("device-key", "too-short").ok());
  {
    HostCli cli(dir_.path());
    EXPECT_EQ(cli.call("desktop_keychain_get_or_create",
                       {{"account", "device-key"}, {"candidate", "first-candidate-0001"}})
                  .value(),
              Json("first-candidate-0001"));
  }
  // A second process offering a different candidate gets the first one back, and a plain get
  // confirms the store still holds it.
  HostCli later(dir_.path());  // another start of the program
  EXPECT_EQ(later.call("desktop_keychain_get_or_create",
                       {{"account", "device-key"}, {"candidate", "second-candidate-002"}})
                .value(),
            Json("first-candidate-0001"));
  EXPECT_EQ(later.call("desktop_keychain_get", {{"account", "device-key"}}).value(),
            Json("first-candidate-0001"));
  EXPECT_FALSE(lock_exists());
  ASSERT_TRUE(store_->remove("device-key").ok());
}

// Two running copies of the program create the identity at the same moment.
TEST_F(Keychain, RacingProcessesAgreeOnOneDeviceIdentity) {
  // Each of the 200 rounds starts with no stored identity. The printed tally shows how often each
  // process stored first; it is not checked.
  constexpr int kRounds = 200;
  const std::string candidates[] = {"candidate-of-process-a", "candidate-of-process-b"};
  HostCli a(dir_.path());
  // Each process answers a call before the rounds begin, so neither is still starting up when the
  // racing requests go out.
  ASSERT_TRUE(a.call("desktop_keychain_get", {{"account", "warm-up"}}).ok());
  HostCli b(dir_.path());
  ASSERT_TRUE(b.call("desktop_keychain_get", {{"account", "warm-up"}}).ok());
  std::map<std::string, int> wins;
  for (int round = 0; round < kRounds; ++round) {
    ASSERT_TRUE(store_->remove("device-key").ok());
    // Both requests are in flight before either answer is read.
    a.send("desktop_keychain_get_or_create", {{"account", "device-key"}, {"candidate", candidates[0]}});
    b.send("desktop_keychain_get_or_create", {{"account", "device-key"}, {"candidate", candidates[1]}});
    Result<Json> from_a = a.receive();
    Result<Json> from_b = b.receive();
    ASSERT_TRUE(from_a.ok()) << "round " << round << ": " << from_a.error();
    ASSERT_TRUE(from_b.ok()) << "round " << round << ": " << from_b.error();
    // Both answers must match each other and the stored value, so whichever process stored second
    // returned the first one's identity rather than its own.
    ASSERT_EQ(from_a.value(), from_b.value()) << "round " << round;
    Result<std::optional<std::string>> stored = store_->read("device-key");
    ASSERT_TRUE(stored.ok() && stored.value()) << "round " << round;
    ASSERT_EQ(Json(*stored.value()), from_a.value()) << "round " << round;
    ASSERT_FALSE(lock_exists()) << "round " << round;
    ++wins[*stored.value()];
  }
  std::printf("first stored identity over %d rounds: a %d, b %d\n", kRounds, wins[candidates[0]],
              wins[candidates[1]]);
  ASSERT_TRUE(store_->remove("device-key").ok());
}

TEST_F(Keychain, WithoutASecretServiceEveryCommandFails) {
  // The bus address names a socket that does not exist in the test directory, so no Secret Service
  // can be reached.
  HostCli cli(dir_.path(), {"DBUS_SESSION_BUS_ADDRESS=unix:path=" + dir_.path() + "/no-bus"});
  EXPECT_TRUE(FailsWith(cli.call("desktop_keychain_get", {{"account", "active"}}),
                        "read system credential: "));
  EXPECT_TRUE(FailsWith(cli.call("desktop_keychain_set", {{"account", "active"}, {"value", "v"}}),
                        "store system credential: "));
  EXPECT_TRUE(FailsWith(cli.call("desktop_keychain_delete", {{"account", "active"}}),
                        "delete system credential: "));
  // get_or_create fails at its read step, and no lock remains afterwards.
  EXPECT_TRUE(FailsWith(cli.call("desktop_keychain_get_or_create",
                                 {{"account", "device-key"}, {"candidate", "candidate-0123456789"}}),
                        "read system credential: "));
  EXPECT_FALSE(lock_exists());
}

// The process that owns the Secret Service's name on the session bus: the
// gnome-keyring-daemon of this test run.
pid_t secret_service_pid() {
  // Asks the bus daemon which process owns org.freedesktop.secrets. dbus-send prints the answer as
  // "uint32 <pid>", so the loop scans words until it meets that type word and then reads the
  // number.
  FILE* reply = popen(
      "dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus "
      "org.freedesktop.DBus.GetConnectionUnixProcessID string:org.freedesktop.secrets",
      "r");
  long pid = 0;
  char word[64];
  while (reply != nullptr && std::fscanf(reply, "%63s", word) == 1) {
    if (std::string(word) == "uint32" && std::fscanf(reply, "%ld", &pid) == 1) break;
  }
  if (reply != nullptr) pclose(reply);
  // Returns 0 when popen fails or no uint32 is found; callers treat that as no daemon.
  return static_cast<pid_t>(pid);
}

bool secret_service_running() {
  // grep -q exits 0 only when the reply contains "true", so system returns 0 only while some
  // process owns the name.
  return std::system("dbus-send --session --print-reply --dest=org.freedesktop.DBus "
                     "/org/freedesktop/DBus org.freedesktop.DBus.NameHasOwner "
                     "string:org.freedesktop.secrets 2>/dev/null | grep -q true") == 0;
}

// Restarts the keyring daemon without its password, as after a login that
// did not unlock the keyring. Nobody can answer the unlock prompt here, so the
// keyring stays locked until the daemon is stopped again.
class LockedKeyringDaemon {
 public:
  LockedKeyringDaemon() {
    // The running daemon is stopped, and the loop waits until its name is free before spawning, so
    // the new daemon can take the name.
    const pid_t unlocked = secret_service_pid();
    if (unlocked <= 0 || kill(unlocked, SIGTERM) != 0) {
      ADD_FAILURE() << "no keyring daemon to restart";
      return;
    }
    while (secret_service_running()) usleep(20'000);
    char program[] = "gnome-keyring-daemon";
    char foreground[] = "--foreground";
    char components[] = "--components=secrets";
    char* argv[] = {program, foreground, components, nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    // --foreground keeps the daemon a direct child that the destructor can signal and reap.
    const int spawned = posix_spawnp(&pid_, program, &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    EXPECT_EQ(spawned, 0) << "cannot start gnome-keyring-daemon";
    while (spawned == 0 && !secret_service_running()) usleep(20'000);
  }
  ~LockedKeyringDaemon() {
    // pid_ stays -1 when no daemon was found to restart, so nothing is killed then.
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    // Reaping the child keeps a finished daemon from lingering as a zombie.
    waitpid(pid_, nullptr, 0);
  }
  LockedKeyringDaemon(const LockedKeyringDaemon&) = delete;
  LockedKeyringDaemon& operator=(const LockedKeyringDaemon&) = delete;

 private:
  pid_t pid_ = -1;
};

// This and the next one each run in a keyring of their own (see
// tests/host/CMakeLists.txt).
TEST(LockedKeyring, CommandsFailInsteadOfFindingNothing) {
  testing::TempDir dir;
  // The entry is written while the keyring is still unlocked, so finding nothing later would be a
  // wrong answer; the locked read has to fail instead.
  ASSERT_TRUE(HostCli(dir.path())
                  .call("desktop_keychain_set", {{"account", "active"}, {"value", "v"}})
                  .ok());
  LockedKeyringDaemon locked;
  HostCli cli(dir.path());
  Result<Json> read = cli.call("desktop_keychain_get", {{"account", "active"}});
  ASSERT_FALSE(read.ok()) << "answered " << read.value().dump();
  EXPECT_EQ(read.error(), "read system credential: the keyring is locked");
  Result<Json> removed = cli.call("desktop_keychain_delete", {{"account", "active"}});
  ASSERT_FALSE(removed.ok());
  EXPECT_EQ(removed.error(), "delete system credential: the keyring is locked");
  // On device-key, where nothing is stored, get_or_create gets past reading and fails at the
  // write. On "active", which holds an entry, it fails at the read, as the call after the loop
  // expects.
  const std::pair<const char*, Json> calls[] = {
      {"desktop_keychain_set", {{"account", "active"}, {"value", "w"}}},
      {"desktop_keychain_set", {{"account", "new-account"}, {"value", "w"}}},
      {"desktop_keychain_get_or_create",
       {{"account", "device-key"}, {"candidate", "candidate-0123456789"}}},
  };
  for (const auto& [command, args] : calls) {
    Result<Json> stored = cli.call(command, args);
    ASSERT_FALSE(stored.ok()) << command;
    EXPECT_EQ(stored.error(), "store system credential: the keyring is locked") << command;
  }
  Result<Json> identity = cli.call("desktop_keychain_get_or_create",
                                   {{"account", "active"}, {"candidate", "candidate-0123456789"}});
  ASSERT_FALSE(identity.ok());
  EXPECT_EQ(identity.error(), "read system credential: the keyring is locked");
  // The failed get_or_create calls leave no lock behind.
  EXPECT_FALSE(fs::exists(dir.path() + "/com.lumeno.desktop/device-key-initialization.lock"));
}

// What an unlock prompt nobody answers looks like to the host: a service that
// does not reply.
TEST(SilentKeyring, CallsFailInsteadOfHanging) {
  const pid_t daemon = secret_service_pid();
  ASSERT_GT(daemon, 0);
  testing::TempDir dir;
  HostCli cli(dir.path());
  // A first successful call shows the service was reachable before it is frozen.
  ASSERT_TRUE(cli.call("desktop_keychain_get", {{"account", "unanswered"}}).ok());

  // SIGSTOP freezes the daemon, so the next request waits unanswered until the host gives up.
  // SIGCONT follows at once so later calls can be served.
  ASSERT_EQ(kill(daemon, SIGSTOP), 0);
  Result<Json> read = cli.call("desktop_keychain_get", {{"account", "unanswered"}});
  kill(daemon, SIGCONT);
  ASSERT_FALSE(read.ok());
  EXPECT_EQ(read.error(),
            "read system credential: the Secret Service did not answer within 10 seconds "
            "(is the keyring locked?)");
  // The call left behind does not disturb the next one.
  EXPECT_EQ(cli.call("desktop_keychain_get", {{"account", "unanswered"}}).value(), Json(nullptr));
}

// A call waiting for a stopped Secret Service holds up no other command: the
// store and shortcut commands answer meanwhile, and the waiting call and the
// credential calls queued behind it answer as usual once the service runs
// again, the two racing device identity requests with one identity.
TEST(SilentKeyring, OtherCommandsAnswerWhileACallWaits) {
  const pid_t daemon = secret_service_pid();
  ASSERT_GT(daemon, 0);
  testing::TempDir dir;
  HostCli cli(dir.path());
  ASSERT_TRUE(cli.call("desktop_keychain_set", {{"account", "waiting"}, {"value", "kept"}}).ok());

  std::map<int, Json> answers;  // by id
  // Reads answers and files each by its id until every id in `ids` has one or the deadline passes.
  // Answers to other ids are kept too, so a later collect finds them.
  auto collect = [&](std::chrono::milliseconds within, const std::vector<int>& ids) {
    const auto deadline = std::chrono::steady_clock::now() + within;
    auto missing = [&] {
      for (int id : ids) {
        if (answers.count(id) == 0) return true;
      }
      return false;
    };
    while (missing()) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      // The remaining time is recomputed on each pass, so the total wait never exceeds `within`.
      if (left.count() <= 0) return false;
      std::optional<Json> answer = cli.next_answer(left);
      if (!answer) return false;
      answers[(*answer)["id"].get<int>()] = *answer;
    }
    return true;
  };

  ASSERT_EQ(kill(daemon, SIGSTOP), 0);
  // Three credential calls are queued first, then a shortcut command and a store command; only the
  // last two may answer while the daemon is stopped.
  const int read = cli.send("desktop_keychain_get", {{"account", "waiting"}});
  const int first = cli.send("desktop_keychain_get_or_create",
                             {{"account", "device-key"}, {"candidate", "first-candidate-0001"}});
  const int second = cli.send("desktop_keychain_get_or_create",
                              {{"account", "device-key"}, {"candidate", "second-candidate-002"}});
  const int shortcut = cli.send("desktop_get_window_shortcut", Json::object());
  const int user = cli.send("local_db_get_user", Json::object());
  // A liveness bound, far below the Secret Service's 10 s time-out.
  const bool others_answered = collect(std::chrono::seconds(4), {shortcut, user});
  // Checked before SIGCONT, while the credential calls still cannot have been served.
  const bool credentials_waited = answers.count(read) == 0 &&
                                  answers.count(first) == 0 &&
                                  answers.count(second) == 0;
  kill(daemon, SIGCONT);
  EXPECT_TRUE(others_answered) << "other commands waited for the stopped Secret Service";
  EXPECT_TRUE(credentials_waited);

  ASSERT_TRUE(collect(std::chrono::seconds(60), {read, first, second, shortcut, user}));
  EXPECT_TRUE(answers[shortcut].contains("ok")) << answers[shortcut].dump();
  // local_db_get_user answers null on a fresh data directory.
  EXPECT_EQ(answers[user], Json({{"id", user}, {"ok", nullptr}}));
  EXPECT_EQ(answers[read], Json({{"id", read}, {"ok", "kept"}}));
  EXPECT_EQ(answers[first], Json({{"id", first}, {"ok", "first-candidate-0001"}}));
  // The second get_or_create, queued behind the first, finds the identity the first one stored and
  // returns it instead of its own candidate.
  EXPECT_EQ(answers[second], Json({{"id", second}, {"ok", "first-candidate-0001"}}));
  EXPECT_FALSE(fs::exists(dir.path() + "/com.lumeno.desktop/device-key-initialization.lock"));
}

}  // namespace
}  // namespace lumeno
