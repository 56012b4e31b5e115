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
// Every input starts from a fresh host (state records, fakes, and a copy of a
// store file the set-up step made once), so an input that fails does so on
// its own. Besides the sanitizers, each message must get exactly one answer,
// {"ok": VALUE}, {"error": TEXT} or a text answer of the length its header
// gives.
#include <stdlib.h>

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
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
// every input; emptied before each.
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

// The host as main.cpp assembles it, over the fakes. Members are destroyed
// in reverse: the table, then the pool and the insertion threads, before
// the fakes and records they use.
class FuzzHost {
 public:
  FuzzHost()
      : host_(fakes_.host()),
        insertion_(state_.insertion, state_.previous_application, host_,
                   parse_accelerator(kInsertionShortcut).value()),
        commands_(pool_, [](std::function<void()> task) { task(); }) {
    register_host_commands(commands_, state_, host_, insertion_);
    Status setup = run_setup_step(state_, host_);
    if (!setup.ok()) fail("set-up failed", "", setup.error());
  }

  std::shared_ptr<Answers> send(const std::string& message) {
    auto answers = std::make_shared<Answers>();
    commands_.dispatch_message(message, [answers](const std::string& text) { answers->add(text); });
    answers->first();  // the page waits for its answer too
    return answers;
  }

 private:
  HostState state_;
  testing::FakePlatform fakes_;
  HostPlatform host_;
  Insertion insertion_;
  WorkerPool pool_{2};
  CommandTable commands_;
};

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

// A data home whose store the set-up step has made once; each input starts
// from a copy, which costs a fraction of making the schema again.
std::string template_home;

void reset_data_home() {
  for (const fs::directory_entry& entry : fs::directory_iterator(data_home)) {
    fs::remove_all(entry.path());
  }
  fs::copy(template_home, data_home, fs::copy_options::recursive);
}

// A new directory under the temporary folder.
std::string temporary_directory() {
  std::string pattern = (fs::temp_directory_path() / "lumeno-fuzz-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) fail("cannot create a data directory", "", pattern);
  return pattern;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  data_home = temporary_directory();
  template_home = temporary_directory();
  setenv("XDG_DATA_HOME", template_home.c_str(), 1);
  setenv("XDG_CONFIG_HOME", template_home.c_str(), 1);
  { FuzzHost made_once; }
  setenv("XDG_DATA_HOME", data_home.c_str(), 1);
  setenv("XDG_CONFIG_HOME", data_home.c_str(), 1);
  std::atexit([] {
    std::error_code ignored;
    fs::remove_all(data_home, ignored);
    fs::remove_all(template_home, ignored);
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

  reset_data_home();
  std::vector<std::shared_ptr<Answers>> answers;
  {
    FuzzHost host;
    for (const std::string& message : messages) answers.push_back(host.send(message));
  }  // every thread the commands started has ended here
  for (std::size_t i = 0; i < messages.size(); ++i) check_answer(messages[i], answers[i]->texts);
  return 0;
}
