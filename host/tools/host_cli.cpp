// lumeno-host-cli: the host's command dispatcher without a window, for tests.
// Reads calls on standard input and writes their answers, as the page sends
// and gets them (bridge_message.h), with an "id" of any JSON value in the
// header that the answer's header repeats:
//   {"id": ANY, "command": NAME, "args": {...}, "texts": [[KEY, LENGTH]...]}
// then its texts, if any, right after the header's line feed; answers
//   {"id": ANY, "ok": VALUE} or {"id": ANY, "error": "TEXT"}, each on a line,
//   or {"id": ANY, "text": LENGTH}, a line feed and the text.
// Asynchronous commands answer when they finish, possibly after later calls.
// Exits when input ends and every answer is out.
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "accelerator.h"
#include "bridge/bridge.h"
#include "bridge/bridge_message.h"
#include "bridge/text.h"
#include "bridge/worker_pool.h"
#include "host_platform.h"
#include "host_state.h"
#include "insertion.h"
#include "platform/standard_streams.h"
#include "setup.h"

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

void write_answer(const Json& id, lumeno::Result<Json> result) {
  Json header = Json::object();
  if (!id.is_null()) header["id"] = id;
  const std::string answer = lumeno::encode_bridge_answer(std::move(header), std::move(result));
  std::lock_guard<std::mutex> lock(output_mutex);
  // A text answer ends where its length says; the next answer starts a line.
  std::cout << answer << '\n' << std::flush;
}

// Appends `units` UTF-16 code units of UTF-8 text from `in` to `out`; false
// when the input ends first. Reads in blocks: every unit takes at least one
// byte, so a block of the units still missing never reaches past the text,
// and a character cut at the block's end is completed before counting.
bool read_utf16_units(std::istream& in, std::size_t units, std::string& out) {
  // Room for the longest UTF-8 form (three bytes per unit) at once, so that
  // a megabytes-long text is not copied each time a block makes it grow;
  // pages never written cost nothing. A length no text could have gets no
  // such room and fails when the input ends.
  constexpr std::size_t kLongestReserved = std::size_t{1} << 28;
  if (units <= kLongestReserved) out.reserve(out.size() + 3 * units);
  while (units > 0) {
    const std::size_t start = out.size();
    out.resize(start + units);
    in.read(out.data() + start, static_cast<std::streamsize>(units));
    out.resize(start + static_cast<std::size_t>(in.gcount()));
    if (out.size() == start) return false;
    std::size_t lead = out.size() - 1;
    while (lead > start && (static_cast<unsigned char>(out[lead]) & 0xC0) == 0x80) --lead;
    const unsigned char first = static_cast<unsigned char>(out[lead]);
    const std::size_t needed = first >= 0xF0 ? 4 : first >= 0xE0 ? 3 : first >= 0xC0 ? 2 : 1;
    for (std::size_t have = out.size() - lead; have < needed && in.peek() != EOF; ++have) {
      out += static_cast<char>(in.get());
    }
    const std::optional<std::size_t> read = lumeno::utf16_length(std::string_view(out).substr(start));
    // Not UTF-8: the call is refused as a whole later on.
    if (!read || *read > units) return true;
    units -= *read;
  }
  return true;
}

}  // namespace

int main() {
  using namespace lumeno;
  // A call can be megabytes long (a workspace snapshot); streams kept in step
  // with C stdio would read it one character at a time.
  std::ios::sync_with_stdio(false);
  platform::use_binary_standard_streams();
  // Answers are written and flushed under the output lock by whichever thread
  // has them; input tied to the output would flush it from the reading thread
  // without the lock, while a worker writes (answers came out twice).
  std::cin.tie(nullptr);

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
  std::unique_ptr<platform::Clipboard> clipboard = platform::make_clipboard();
  const HostPlatform host{desktop, *shortcuts, *foreground, *keyboard, *credentials, *browser, *clipboard};
  {
    Insertion insertion(state.insertion, state.previous_application, host, insertion_shortcut.value());
    WorkerPool pool(2);
    // There is no main loop here: an asynchronous answer is written from the
    // worker that produced it, under the output lock.
    CommandTable commands(pool, [](std::function<void()> task) { task(); });
    register_host_commands(commands, state, host, insertion);
    Status setup = run_setup_step(state, host);
    if (!setup.ok()) {
      std::fprintf(stderr, "Failed to setup app: %s\n", setup.error().c_str());
      return EXIT_FAILURE;
    }

    std::string line;
    while (std::getline(std::cin, line)) {
      if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
      Result<BridgeHeader> call = parse_bridge_header(line);
      if (!call.ok()) {
        write_answer(Json(), Error{"invalid request line: " + call.error()});
        continue;
      }
      BridgeHeader& header = call.value();
      const Json id = header.rest.contains("id") ? header.rest["id"] : Json();
      std::size_t units = 0;
      for (const auto& text : header.texts) units += text.second;
      std::string texts;
      if (!read_utf16_units(std::cin, units, texts)) {
        write_answer(id, Error{"invalid request line: the input ended inside its texts"});
        break;
      }
      Status attached = attach_bridge_texts(header, std::move(texts));
      if (!attached.ok()) {
        write_answer(id, Error{"invalid request line: " + attached.error()});
        continue;
      }
      commands.dispatch(header.command, std::move(header.args),
                        [id](Result<Json> result) { write_answer(id, std::move(result)); });
    }
  }  // the pool finishes every pending command, and insertion its threads
  return EXIT_SUCCESS;
}
