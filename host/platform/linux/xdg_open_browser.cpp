/*
 * Opens a URL by running program_ with it as the only argument, with the child's output and errors
 * sent to /dev/null. A task run by watches_ then polls waitpid and calls done once. It passes the
 * exit code, an empty outcome if the grace period passes first, or an error, and afterwards keeps
 * polling slowly so the child is still reaped.
 */
#include "platform/linux/xdg_open_browser.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>

// Passed to posix_spawnp so the child inherits this process's environment.
extern char** environ;

namespace lumeno::platform {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// Within the grace period the exit is noticed promptly; after it the watch
// only reaps the program once it ends, which may be hours later.
constexpr milliseconds kGracePollInterval{25};
constexpr milliseconds kReapPollInterval{1000};

Error spawn_error(int error) {
  return prefixed("open system browser", std::system_category().message(error));
}

// Owns a posix_spawn file-actions object.
class FileActions {
 public:
  FileActions() { posix_spawn_file_actions_init(&actions_); }
  ~FileActions() { posix_spawn_file_actions_destroy(&actions_); }
  FileActions(const FileActions&) = delete;
  FileActions& operator=(const FileActions&) = delete;
  posix_spawn_file_actions_t* get() { return &actions_; }

 private:
  posix_spawn_file_actions_t actions_;
};

Result<pid_t> spawn(const std::string& program_name, const std::string& url) {
  // The hand-over program's chatter must not reach our own output, which
  // carries the command protocol of lumeno-host-cli.
  FileActions actions;
  if (int error = posix_spawn_file_actions_addopen(actions.get(), STDOUT_FILENO, "/dev/null",
                                                   O_WRONLY, 0)) {
    return spawn_error(error);
  }
  // The order matters: stdout is already /dev/null when stderr is duplicated from it, while the
  // other order would copy the inherited stdout.
  if (int error = posix_spawn_file_actions_adddup2(actions.get(), STDOUT_FILENO, STDERR_FILENO)) {
    return spawn_error(error);
  }
  std::string program = program_name;
  std::string argument = url;
  // argv needs mutable char*, hence the local copies, which outlive the spawn call.
  char* argv[] = {program.data(), argument.data(), nullptr};
  pid_t child = 0;
  if (int error = posix_spawnp(&child, program.c_str(), actions.get(), nullptr, argv, environ)) {
    return spawn_error(error);
  }
  return child;
}

HandOverOutcome exited(int status) {
  // A signal is reported in the shell's manner, so SIGTERM (15) gives 128 + 15 = 143.
  return std::optional<int>(WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status));
}

HandOverOutcome still_running() { return std::optional<int>(); }

}  // namespace

void XdgOpenBrowser::hand_over(const std::string& url, milliseconds grace, HandOverDone done) {
  Result<pid_t> child = spawn(program_, url);
  if (!child.ok()) {
    done(Error{child.error()});
    return;
  }
  // The task holds its own copy of done; if watches_ refuses to start it, the reason goes to done
  // here instead.
  std::optional<std::string> refused =
      watches_.start([this, pid = child.value(), grace, done] { watch(pid, grace, done); });
  if (refused) done(prefixed("open system browser", *refused));
}

void XdgOpenBrowser::watch(pid_t child, milliseconds grace, const HandOverDone& done) {
  const Clock::time_point give_up = Clock::now() + grace;
  bool reported = false;
  for (;;) {
    int status = 0;
    // With WNOHANG this returns 0 while the child still runs.
    const pid_t ended = waitpid(child, &status, WNOHANG);
    if (ended == child) {
      if (!reported) done(exited(status));
      return;
    }
    // EINTR only retries on the next round; any other failure ends the watch.
    if (ended < 0 && errno != EINTR) {
      if (!reported) done(spawn_error(errno));
      return;
    }
    // reported limits done to one call: once the grace period has passed an empty outcome is sent,
    // and after that the loop only waits to reap.
    if (!reported && Clock::now() >= give_up) {
      done(still_running());
      reported = true;
    }
    if (!watches_.sleep_unless_stopping(reported ? kReapPollInterval : kGracePollInterval)) {
      if (!reported) done(still_running());
      return;
    }
  }
}

std::unique_ptr<BrowserOpener> make_browser_opener() { return std::make_unique<XdgOpenBrowser>(); }

}  // namespace lumeno::platform
