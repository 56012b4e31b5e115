// The Lumeno desktop process: start-up sequence and main window.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "accelerator.h"
#include "app_config.h"
#include "bridge/bridge.h"
#include "bridge/worker_pool.h"
#include "host_state.h"
#include "insertion.h"
#include "oauth/oauth_commands.h"
#include "platform/browser_opener.h"
#include "platform/clipboard.h"
#include "platform/credential_store.h"
#include "platform/desktop_app.h"
#include "platform/foreground.h"
#include "platform/keyboard.h"
#include "platform/paths.h"
#include "platform/shortcut_service.h"
#include "platform/single_instance.h"
#include "setup.h"
#include "start_requests.h"
#include "window_shortcut.h"

namespace {

[[noreturn]] void fail(const char* context, const std::string& error) {
  std::fprintf(stderr, "%s: %s\n", context, error.c_str());
  std::exit(EXIT_FAILURE);
}

}  // namespace

int main(int argc, char** argv) {
  using namespace lumeno;
  const std::vector<std::string> arguments = platform::command_line_arguments(argc, argv);
  Result<StartOptions> parsed = parse_start_options({arguments.begin() + 1, arguments.end()});
  if (!parsed.ok()) {
    std::fprintf(stderr, "lumeno: %s\n%s", parsed.error().c_str(), kStartUsage);
    return 2;
  }
  const StartOptions& start = parsed.value();
  // Answered before anything starts: no display or window is needed.
  if (start.version) {
    std::printf("lumeno %s\n", config::kVersion);
    return EXIT_SUCCESS;
  }
  if (start.help) {
    std::printf("%s", kStartUsage);
    return EXIT_SUCCESS;
  }

  // One Lumeno per data directory: a later start hands its request to the
  // running one and ends. Without the channel Lumeno still runs, as before.
  std::unique_ptr<platform::InstanceChannel> claimed;
  Result<std::string> data_dir = platform::data_directory();
  Result<std::unique_ptr<platform::InstanceChannel>> claim =
      data_dir.ok() ? platform::claim_instance_or_hand_over(data_dir.value(), start_request_word(start.request))
                    : Result<std::unique_ptr<platform::InstanceChannel>>(Error{data_dir.error()});
  if (claim.ok() && claim.value() == nullptr) return EXIT_SUCCESS;
  if (claim.ok()) {
    claimed = std::move(claim).value();
  } else {
    std::fprintf(stderr, "one instance per data directory is not kept: %s\n", claim.error().c_str());
  }

  Result<KeyCombination> insertion_shortcut = parse_accelerator(kInsertionShortcut);
  if (!insertion_shortcut.ok()) fail("the built-in insertion shortcut should be valid", insertion_shortcut.error());

  platform::AppOptions options;
  options.automation = start.automation;
  options.start_hidden = start.request == StartRequest::Hidden;
  options.start_on_launcher = start.request == StartRequest::Launcher;
  auto built = platform::build_desktop_app(argc, argv, options);
  if (!built.ok()) fail("error while building Lumeno desktop application", built.error());
  platform::DesktopApp& app = *built.value();

  // Declared after the app and before what uses them, so threads and commands
  // are gone before the services and records they reach.
  HostState state;
  std::unique_ptr<platform::ShortcutService> shortcuts = platform::make_shortcut_service();
  std::unique_ptr<platform::Foreground> foreground = platform::make_foreground();
  std::unique_ptr<platform::Keyboard> keyboard = platform::make_keyboard();
  std::unique_ptr<platform::CredentialStore> credentials = platform::make_credential_store();
  std::unique_ptr<platform::BrowserOpener> browser = platform::make_browser_opener();
  std::unique_ptr<platform::Clipboard> clipboard = platform::make_clipboard();
  const HostPlatform host{app, *shortcuts, *foreground, *keyboard, *credentials, *browser, *clipboard};
  Insertion insertion(state.insertion, state.previous_application, host, insertion_shortcut.value());
  shortcuts->set_handler([&](const KeyCombination& pressed, platform::KeyState key_state) {
    handle_shortcut(state, host, insertion, pressed, key_state);
  });

  WorkerPool pool(2);
  CommandTable commands(pool, [&app](std::function<void()> task) { app.post_to_main(std::move(task)); });
  register_host_commands(commands, state, host, insertion);

  app.set_focus_handler([&state] { note_main_window_focused(state.previous_application); });
  app.set_close_handler([&state] { return state.keep_running_in_background.load(); });
  // Declared after what its requests reach, so it stops answering first.
  std::unique_ptr<platform::InstanceChannel> instance = std::move(claimed);
  if (instance) {
    instance->serve([&](const std::string& request, platform::InstanceAnswer answer) {
      app.post_to_main([&, request, answer] { answer(carry_out_start_request(request, state, host)); });
    });
  }
  Status ran = app.run(commands, [&] { return run_setup_step(state, host); });
  if (!ran.ok()) fail("Failed to setup app", ran.error());
  // Closing the window ends the process at once: a sign-in still waiting for
  // the browser would otherwise keep a worker, and with it the process and
  // its shortcut grabs, for minutes; so would credential calls waiting for a
  // keyring that does not answer, 10 s each. The declarations then end in
  // reverse order: the lanes, the pool and every other thread are joined,
  // and the shortcut service's connection closes, which releases its grabs.
  stop_oauth_callback(state.oauth_callback);
  credentials->close();
  return EXIT_SUCCESS;
}
