// lumeno-host-cli as a real child process: its own data directory, JSON
// lines in on standard input, answers read back from standard output.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/json.h"
#include "bridge/text.h"

extern char** environ;

namespace lumeno::testing {

// Where databases of the process tests live: a RAM file system when there is
// one, since these tests commit thousands of times and what they check (a
// killed process, two processes on one file) does not depend on the disk.
inline std::filesystem::path process_test_root() {
  std::error_code ec;
  if (std::filesystem::is_directory("/dev/shm", ec) && access("/dev/shm", W_OK) == 0) {
    return "/dev/shm";
  }
  return std::filesystem::temp_directory_path();
}

// The database file lumeno-host-cli uses when XDG_DATA_HOME is `data_home`.
inline std::string cli_database_path(const std::string& data_home) {
  return data_home + "/com.lumeno.desktop/lumeno.sqlite3";
}

class HostCliProcess {
 public:
  // Starts the CLI with XDG_DATA_HOME set to `data_home` and `extra_env`
  // ("KEY=value", in place of the inherited KEY). Its standard input is the
  // file `input_file` when given, else a pipe fed by `send`.
  explicit HostCliProcess(const std::string& data_home, const std::string& input_file = "",
                          const std::vector<std::string>& extra_env = {}) {
    // A child whose input has closed must not take the test down with it.
    signal(SIGPIPE, SIG_IGN);
    // Close-on-exec, so that a second child never holds this one's pipes.
    int out[2] = {-1, -1};
    int in[2] = {-1, -1};
    if (pipe2(out, O_CLOEXEC) != 0 || (input_file.empty() && pipe2(in, O_CLOEXEC) != 0)) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (input_file.empty()) {
      posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    } else {
      posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, input_file.c_str(), O_RDONLY, 0);
    }
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    // Answers carry every error; the CLI's start-up notes would only be noise.
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);

    std::vector<std::string> env = {"XDG_DATA_HOME=" + data_home};
    env.insert(env.end(), extra_env.begin(), extra_env.end());
    for (char** e = environ; *e != nullptr; ++e) {
      const std::string entry = *e;
      const std::string key = entry.substr(0, entry.find('=') + 1);
      bool overridden = false;
      for (const std::string& own : env) overridden = overridden || own.rfind(key, 0) == 0;
      if (!overridden) env.push_back(entry);
    }
    std::vector<char*> envp;
    for (std::string& entry : env) envp.push_back(entry.data());
    envp.push_back(nullptr);
    char* argv[] = {const_cast<char*>(LUMENO_HOST_CLI), nullptr};
    if (posix_spawn(&pid_, LUMENO_HOST_CLI, &actions, nullptr, argv, envp.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);

    close(out[1]);
    out_ = out[0];
    if (in[0] >= 0) {
      close(in[0]);
      in_ = in[1];
    }
  }

  HostCliProcess(const HostCliProcess&) = delete;
  HostCliProcess& operator=(const HostCliProcess&) = delete;

  ~HostCliProcess() {
    close_input();
    if (pid_ > 0) kill_now();
    if (out_ >= 0) close(out_);
  }

  bool started() const { return pid_ > 0; }

  // Writes one request line. REQUIRES: started without an input file.
  bool send(const Json& request) {
    const std::string line = request.dump() + "\n";
    return write(in_, line.data(), line.size()) == static_cast<ssize_t>(line.size());
  }

  // Ends standard input, so that the CLI exits after its last answer.
  void close_input() {
    if (in_ >= 0) close(in_);
    in_ = -1;
  }

  // The next answer, parsed, a text answer read as {"id": ID, "ok": TEXT};
  // nothing when none came within `timeout` or the output ended.
  std::optional<Json> next_answer(std::chrono::microseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
      if (std::optional<Json> answer = take_answer()) return answer;
      const auto left = std::chrono::duration_cast<std::chrono::microseconds>(
          deadline - std::chrono::steady_clock::now());
      if (left.count() < 0 || !fill(left)) return std::nullopt;
    }
  }

  // Sends `name` with `args` and waits for its answer.
  Json call(const std::string& name, const Json& args) {
    static int next_id = 0;
    send({{"id", ++next_id}, {"command", name}, {"args", args}});
    return next_answer(std::chrono::seconds(30)).value_or(Json("no answer"));
  }

  // SIGKILL, then reaps the child. Answers already written stay readable.
  void kill_now() {
    kill(pid_, SIGKILL);
    wait_for_exit();
  }

  // Waits for the child to end; its exit status as waitpid reports it.
  int wait_for_exit() {
    int status = 0;
    if (pid_ > 0) waitpid(pid_, &status, 0);
    pid_ = -1;
    return status;
  }

 private:
  // The first whole answer in the buffer, removed from it.
  std::optional<Json> take_answer() {
    const std::size_t end = buffer_.find('\n');
    if (end == std::string::npos) return std::nullopt;
    Json header = Json::parse(buffer_.substr(0, end), nullptr, /*allow_exceptions=*/false);
    if (!header.is_object() || !header.contains("text") || !header["text"].is_number_unsigned()) {
      buffer_.erase(0, end + 1);
      return header;
    }
    const std::string_view rest = std::string_view(buffer_).substr(end + 1);
    const std::optional<std::size_t> bytes = utf8_bytes_of_utf16_units(rest, header["text"].get<std::size_t>());
    // A text answer is followed by the line feed that ends every answer.
    if (!bytes || rest.size() <= *bytes) return std::nullopt;  // the rest is still on its way
    header["ok"] = std::string(rest.substr(0, *bytes));
    header.erase("text");
    buffer_.erase(0, end + 1 + *bytes + 1);
    return header;
  }

  // Reads what the child wrote, waiting up to `timeout`; false when nothing
  // came or the output ended.
  bool fill(std::chrono::microseconds timeout) {
    pollfd fd{out_, POLLIN, 0};
    const timespec wait{static_cast<time_t>(timeout.count() / 1000000),
                        static_cast<long>(timeout.count() % 1000000 * 1000)};
    if (ppoll(&fd, 1, &wait, nullptr) <= 0) return false;
    char chunk[65536];
    const ssize_t n = read(out_, chunk, sizeof chunk);
    if (n <= 0) return false;
    buffer_.append(chunk, static_cast<std::size_t>(n));
    return true;
  }

  pid_t pid_ = -1;
  int in_ = -1;
  int out_ = -1;
  std::string buffer_;
};

}  // namespace lumeno::testing
