// The Lumeno desktop process: start-up sequence and main window.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "accelerator.h"
#include "bridge.h"
#include "host_state.h"
#include "platform/desktop_app.h"
#include "setup.h"
#include "worker_pool.h"

namespace {

// Only an explicit argument lets WebDriver drive the window (tests use it).
bool automation_requested(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--automation") == 0) return true;
  }
  return false;
}

[[noreturn]] void fail(const char* context, const std::string& error) {
  std::fprintf(stderr, "%s: %s\n", context, error.c_str());
  std::exit(EXIT_FAILURE);
}

}  // namespace

int main(int argc, char** argv) {
  using namespace lumeno;

  Result<KeyCombination> insertion_shortcut = parse_accelerator(kInsertionShortcut);
  if (!insertion_shortcut.ok()) fail("the built-in insertion shortcut should be valid", insertion_shortcut.error());

  HostState state;
  WorkerPool pool(2);
  platform::DesktopApp* app = nullptr;
  CommandTable commands(pool, [&app](std::function<void()> task) { app->post_to_main(std::move(task)); });
  register_host_commands(commands, state);

  platform::AppOptions options;
  options.automation = automation_requested(argc, argv);
  auto built = platform::build_desktop_app(argc, argv, options);
  if (!built.ok()) fail("error while building Lumeno desktop application", built.error());
  app = built.value().get();

  Status ran = app->run(commands, [&state] { return run_setup_step(state); });
  if (!ran.ok()) fail("Failed to setup app", ran.error());
  return EXIT_SUCCESS;
}
