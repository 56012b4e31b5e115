// lumeno-host-cli: the host's command dispatcher without a window, for tests.
// Reads one JSON object per line on standard input,
//   {"id": ANY, "command": NAME, "args": {...}}
// and writes one line per call, {"id": ANY, "ok": VALUE} or
// {"id": ANY, "error": "TEXT"}. Asynchronous commands answer when they finish,
// possibly after later lines. Exits when input ends and every answer is out.
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <mutex>
#include <string>

#include "accelerator.h"
#include "bridge.h"
#include "host_platform.h"
#include "host_state.h"
#include "insertion.h"
#include "setup.h"
#include "worker_pool.h"

namespace {

using lumeno::Json;

std::mutex output_mutex;

// No window and no main loop: window-bound commands answer that the main
// window is unavailable, and work posted to the main loop runs at once.
class WindowlessDesktop final : public lumeno::platform::Desktop {
 public:
  lumeno::platform::MainWindow* find_main_window() override { return nullptr; }
  void post_to_main(std::function<void()> task) override { task(); }
  // Nothing here emits: without a window nothing can be armed or recorded.
  void emit(const std::string&, const Json&) override {}
};

void write_answer(const Json* id, const lumeno::Result<Json>& result) {
  Json line = Json::object();
  if (id != nullptr) line["id"] = *id;
  if (result.ok()) {
    line["ok"] = result.value();
  } else {
    line["error"] = result.error();
  }
  lumeno::Result<std::string> text = lumeno::to_compact_json(line);
  if (!text.ok()) {
    line.erase("ok");
    line["error"] = "encode command result: " + text.error();
    text = lumeno::to_compact_json(line);
  }
  std::lock_guard<std::mutex> lock(output_mutex);
  std::cout << text.value() << '\n' << std::flush;
}

}  // namespace

int main() {
  using namespace lumeno;
  // A call can be megabytes long (a workspace snapshot); streams kept in step
  // with C stdio would read it one character at a time.
  std::ios::sync_with_stdio(false);

  Result<KeyCombination> insertion_shortcut = parse_accelerator(kInsertionShortcut);
  if (!insertion_shortcut.ok()) {
    std::fprintf(stderr, "the built-in insertion shortcut should be valid: %s\n",
                 insertion_shortcut.error().c_str());
    return EXIT_FAILURE;
  }

  HostState state;
  WindowlessDesktop desktop;
  // Presses would need a main loop to arrive on, so the harness takes no
  // shortcut system-wide.
  std::unique_ptr<platform::ShortcutService> shortcuts =
      platform::make_unavailable_shortcut_service("lumeno-host-cli has no event loop");
  std::unique_ptr<platform::Foreground> foreground = platform::make_foreground();
  std::unique_ptr<platform::Keyboard> keyboard = platform::make_keyboard();
  std::unique_ptr<platform::CredentialStore> credentials = platform::make_credential_store();
  std::unique_ptr<platform::BrowserOpener> browser = platform::make_browser_opener();
  const HostPlatform host{desktop, *shortcuts, *foreground, *keyboard, *credentials, *browser};
  {
    Insertion insertion(state.insertion, state.previous_application, host, insertion_shortcut.value());
    WorkerPool pool(2);
    // There is no main loop here: an asynchronous answer is written from the
    // worker that produced it, under the output lock.
    CommandTable commands(pool, [](std::function<void()> task) { task(); });
    register_host_commands(commands, state, host, insertion);
    Status setup = run_setup_step(state, host, insertion.shortcut());
    if (!setup.ok()) {
      std::fprintf(stderr, "Failed to setup app: %s\n", setup.error().c_str());
      return EXIT_FAILURE;
    }

    std::string line;
    while (std::getline(std::cin, line)) {
      if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
      Result<Json> request = parse_json(line);
      if (!request.ok() || !request.value().is_object()) {
        write_answer(nullptr, Error{"invalid request line: " +
                                    (request.ok() ? std::string("not an object") : request.error())});
        continue;
      }
      const Json& call = request.value();
      auto id = call.contains("id") ? std::make_shared<Json>(call["id"]) : nullptr;
      if (!call.contains("command") || !call["command"].is_string()) {
        write_answer(id.get(), Error{"invalid request line: \"command\" must be a text"});
        continue;
      }
      commands.dispatch(call["command"].get<std::string>(),
                        call.contains("args") ? call["args"] : Json::object(),
                        [id](Result<Json> result) { write_answer(id.get(), result); });
    }
  }  // the pool finishes every pending command, and insertion its threads
  return EXIT_SUCCESS;
}
