#include "platform/linux/xdg_open_browser.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <system_error>

extern char** environ;

namespace lumeno::platform {
namespace {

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

}  // namespace

Result<int> XdgOpenBrowser::hand_over(const std::string& url) {
  // The hand-over program's chatter must not reach our own output, which
  // carries the command protocol of lumeno-host-cli.
  FileActions actions;
  if (int error = posix_spawn_file_actions_addopen(actions.get(), STDOUT_FILENO, "/dev/null",
                                                   O_WRONLY, 0)) {
    return spawn_error(error);
  }
  if (int error = posix_spawn_file_actions_adddup2(actions.get(), STDOUT_FILENO, STDERR_FILENO)) {
    return spawn_error(error);
  }

  std::string program = program_;
  std::string argument = url;
  char* argv[] = {program.data(), argument.data(), nullptr};
  pid_t child = 0;
  if (int error = posix_spawnp(&child, program.c_str(), actions.get(), nullptr, argv, environ)) {
    return spawn_error(error);
  }

  int status = 0;
  while (waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) return spawn_error(errno);
  }
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return WEXITSTATUS(status);
}

std::unique_ptr<BrowserOpener> make_browser_opener() { return std::make_unique<XdgOpenBrowser>(); }

}  // namespace lumeno::platform
