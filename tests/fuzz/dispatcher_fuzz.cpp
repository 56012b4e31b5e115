// libFuzzer target for the command bridge. An input is one or more bridge
// calls as the page sends them (bridge_message.h), handed to
// CommandTable::dispatch_message over the app's own command table
// (register_host_commands) after the app's own set-up step. Calls follow
// each other, each ended by a line feed: a header line, then the texts it
// names (which may hold line feeds) and a line feed.
//
// The commands reach a real store file in a temporary data directory, and
// the host tests' fake platform services for everything on the desktop: the
// window, shortcuts, focus, typing, the credential store and the browser.
// desktop_start_oauth_callback is never dispatched, as it would open the
// loopback listener; it takes no arguments, and without a started listener
// the wait and the cancel answer at once.
//
// Every input starts from a fresh world (state records, fakes, insertion and
// the store file the set-up step made once), so an input that fails does so
// on its own. The command table, its worker pool and its lanes are made once:
// starting and joining their threads, registering the commands and running
// the set-up step for every input cost several times what the commands
// themselves do. Besides the sanitizers, each message must get exactly one
// answer, {"ok": VALUE}, {"error": TEXT} or a text answer of the length its
// header gives.
#include <fcntl.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "accelerator.h"
#include "bridge/bridge.h"
#include "bridge/bridge_message.h"
#include "bridge/text.h"
#include "bridge/worker_pool.h"
#include "fake_platform.h"
#include "host_state.h"
#include "insertion.h"
#include "setup.h"

namespace {

using namespace lumeno;
namespace fs = std::filesystem;

// $XDG_DATA_HOME (and $XDG_CONFIG_HOME, where start at login writes) of
// every input.
std::string data_home;

[[noreturn]] void fail(const std::string& what, const std::string& message,
                       const std::string& detail) {
  std::fprintf(stderr, "dispatcher fuzz: %s\n  message: %s\n  %s\n", what.c_str(), message.c_str(),
               detail.c_str());
  std::abort();
}

// Every answer a message got, from whichever thread gave it.
struct Answers {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::string> texts;

  void add(const std::string& text) {
    std::lock_guard<std::mutex> lock(mutex);
    texts.push_back(text);
    changed.notify_all();
  }
  // The first answer; waits for it (a hang is the fuzzer's timeout).
  std::string first() {
    std::unique_lock<std::mutex> lock(mutex);
    changed.wait(lock, [this] { return !texts.empty(); });
    return texts.front();
  }
};

// What main.cpp makes before the command table, over the fakes. Members are
// destroyed in reverse: the insertion's threads end before the fakes and
// records they use.
struct World {
  HostState state;
  testing::FakePlatform fakes;
  HostPlatform host{fakes.host()};
  Insertion insertion{state.insertion, state.previous_application, host,
                      parse_accelerator(kInsertionShortcut).value()};
};

// The data home as the set-up step left it: the store file, and nothing else.
class DataHome {
 public:
  explicit DataHome(const std::string& store_path)
      : store_(store_path), directory_(store_.parent_path()) {
    std::ifstream file(store_, std::ios::binary);
    bytes_.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    if (!file || bytes_.empty()) fail("cannot read the set-up store", "", store_.string());
  }

  // Removes whatever an input added (the WAL, an autostart file …) and
  // writes the store's bytes back; cheaper than copying a whole folder.
  void restore() const {
    for (const fs::directory_entry& entry : fs::directory_iterator(data_home)) {
      if (entry.path() != directory_) fs::remove_all(entry.path());
    }
    fs::create_directories(directory_);
    for (const fs::directory_entry& entry : fs::directory_iterator(directory_)) {
      if (entry.path() != store_) fs::remove_all(entry.path());
    }
    const int fd = open(store_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const bool written =
        fd >= 0 && write(fd, bytes_.data(), bytes_.size()) == static_cast<ssize_t>(bytes_.size());
    if (fd >= 0) close(fd);
    if (!written) fail("cannot restore the store", "", store_.string());
  }

 private:
  fs::path store_;
  fs::path directory_;
  std::string bytes_;
};

// The host as main.cpp assembles it. The command table refers to the world's
// records, fakes and insertion; each input gets a fresh world in the same
// place, so the table's references reach the fresh one.
class FuzzHost {
 public:
  FuzzHost() : commands_(pool_, [](std::function<void()> task) { task(); }) {
    world_.emplace();
    register_host_commands(commands_, world_->state, world_->host, world_->insertion);
    Status setup = run_setup_step(world_->state, world_->host);
    if (!setup.ok()) fail("set-up failed", "", setup.error());
    set_up_db_ = world_->state.local_db;
    set_up_keep_running_ = world_->state.keep_running_in_background;
    const std::vector<std::string> set_up_log = world_->fakes.log.entries();
    const std::uint32_t set_up_shortcut = world_->state.window_shortcut.identity;
    data_home_.emplace(set_up_db_.path);
    start_input();
    if (world_->fakes.log.entries() != set_up_log ||
        world_->state.window_shortcut.identity != set_up_shortcut) {
      fail("a fresh world differs from the one the set-up step left", "", "");
    }
  }

  void start_input() {
    world_.reset();  // the insertion's threads end here
    data_home_->restore();
    world_.emplace();
    repeat_setup(*world_);
  }

  // Commands answer as their last step, so once every message has its answer
  // no thread of the table touches the world again.
  std::shared_ptr<Answers> send(const std::string& message) {
    auto answers = std::make_shared<Answers>();
    commands_.dispatch_message(message, [answers](const std::string& text) { answers->add(text); });
    answers->first();  // the page waits for its answer too
    return answers;
  }

 private:
  // What the set-up step leaves, put back without reading the store again:
  // the store's path, the background setting, and the default window
  // shortcut registered (a new store holds no other).
  void repeat_setup(World& world) const {
    world.state.local_db = set_up_db_;
    world.state.keep_running_in_background = set_up_keep_running_;
    const KeyCombination shortcut = parse_accelerator(kDefaultWindowShortcut).value();
    if (!world.host.shortcuts.register_combination(shortcut).ok()) fail("cannot register", "", "");
    world.state.window_shortcut.registered = true;
    world.state.window_shortcut.identity = shortcut.id();
  }

  WorkerPool pool_{2};
  std::optional<World> world_;
  CommandTable commands_;
  LocalDb set_up_db_;
  bool set_up_keep_running_ = false;
  std::optional<DataHome> data_home_;
};

FuzzHost* host = nullptr;

bool opens_loopback_listener(const std::string& message) {
  Result<Json> call = parse_json(message.substr(0, message.find('\n')));
  return call.ok() && call.value().is_object() && call.value().contains("command") &&
         call.value()["command"] == "desktop_start_oauth_callback";
}

void check_answer(const std::string& message, const std::vector<std::string>& texts) {
  if (texts.size() != 1) fail(std::to_string(texts.size()) + " answers", message, "");
  const std::string& text = texts.front();
  const std::size_t cut = text.find('\n');
  Result<Json> answer = parse_json(text.substr(0, cut));
  if (!answer.ok()) fail("the answer is not JSON", message, text);
  const Json& envelope = answer.value();
  if (cut != std::string::npos) {
    const bool ok = envelope.is_object() && envelope.size() == 1 && envelope.contains("text") &&
                    envelope["text"].is_number_unsigned() &&
                    utf16_length(std::string_view(text).substr(cut + 1)) ==
                        envelope["text"].get<std::size_t>();
    if (!ok) fail("the answer is not {\"text\": LENGTH} and a text that long", message, text);
    return;
  }
  const bool ok = envelope.is_object() && envelope.size() == 1 &&
                  (envelope.contains("ok") ||
                   (envelope.contains("error") && envelope["error"].is_string()));
  if (!ok) fail("the answer is not {\"ok\": …} or {\"error\": TEXT}", message, text);
}

// SQLite's page cache comes from one buffer made here. Otherwise every
// connection (the store opens one per operation) allocates its 16 KiB pages
// afresh, and under ASan fresh allocations that size mean fresh pages from
// the kernel every time. Our code never touches SQLite's pages, so nothing
// it could get wrong goes unchecked.
void configure_sqlite_memory() {
  constexpr int kPageSize = 16384;  // the store's page size
  constexpr int kPages = 256;
  int header = 0;
  sqlite3_config(SQLITE_CONFIG_PCACHE_HDRSZ, &header);
  const int slot = kPageSize + header;
  static std::vector<char> pages(static_cast<std::size_t>(slot) * kPages);
  if (sqlite3_config(SQLITE_CONFIG_PAGECACHE, pages.data(), slot, kPages) != SQLITE_OK) {
    fail("cannot configure SQLite's page cache", "", "");
  }
}

// A new directory under the temporary folder.
std::string temporary_directory() {
  std::string pattern = (fs::temp_directory_path() / "lumeno-fuzz-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) fail("cannot create a data directory", "", pattern);
  return pattern;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  configure_sqlite_memory();
  data_home = temporary_directory();
  setenv("XDG_DATA_HOME", data_home.c_str(), 1);
  setenv("XDG_CONFIG_HOME", data_home.c_str(), 1);
  // Lives for the whole run: libFuzzer ends the process without returning.
  host = new FuzzHost();
  std::atexit([] {
    std::error_code ignored;
    fs::remove_all(data_home, ignored);
  });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::string> messages;
  const std::string input(reinterpret_cast<const char*>(data), size);
  for (std::size_t start = 0; start < input.size();) {
    std::size_t end = input.find('\n', start);
    if (end == std::string::npos) end = input.size();
    std::string message = input.substr(start, end - start);
    start = end + 1;
    std::size_t units = 0;
    if (Result<BridgeHeader> header = parse_bridge_header(message); header.ok()) {
      for (const auto& text : header.value().texts) units += text.second;
    }
    if (units > 0 && start < input.size()) {
      const std::string_view rest = std::string_view(input).substr(start);
      const std::size_t bytes = utf8_bytes_of_utf16_units(rest, units).value_or(rest.size());
      message += '\n';
      message += rest.substr(0, bytes);
      start += bytes + 1;
    }
    messages.push_back(std::move(message));
  }
  for (const std::string& message : messages) {
    if (opens_loopback_listener(message)) return -1;  // not worth keeping
  }
  messages.erase(std::remove(messages.begin(), messages.end(), std::string()), messages.end());

  host->start_input();
  std::vector<std::shared_ptr<Answers>> answers;
  for (const std::string& message : messages) answers.push_back(host->send(message));
  for (std::size_t i = 0; i < messages.size(); ++i) check_answer(messages[i], answers[i]->texts);
  return 0;
}
