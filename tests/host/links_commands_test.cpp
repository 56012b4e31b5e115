/*
 * Exercises the link commands through an XdgOpenBrowser pointed at a shell script written into a
 * temporary directory. Each run of the script records its arguments in a file and then does
 * whatever the per-test plan file says. Answers are collected in a mutex-guarded shared slot that
 * may be filled from another thread, and standard output and error are captured to check that the
 * launched program's output does not reach this process. The tests cover refusal before launch,
 * passing the address as one argument, failures inside the two-second grace period, answers after
 * it, destroying the opener mid-run and the update capability reply.
 */
#include "links.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <thread>

#include "app_config.h"
#include "platform/linux/xdg_open_browser.h"
#include "temp_store.h"

namespace lumeno {
namespace {

using namespace std::chrono_literals;

// Reads the whole file as bytes; a file that cannot be opened yields an empty text.
std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Sends this process's standard output and error to a file while it lives.
class CapturedOutput {
 public:
  // Flushing first keeps earlier buffered output out of the capture file. The saved duplicates let
  // finish restore the streams, and the file's own descriptor is closed because the two redirected
  // streams hold it now.
  explicit CapturedOutput(std::string path) : path_(std::move(path)) {
    std::fflush(nullptr);
    const int file = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    saved_out_ = ::dup(STDOUT_FILENO);
    saved_err_ = ::dup(STDERR_FILENO);
    ::dup2(file, STDOUT_FILENO);
    ::dup2(file, STDERR_FILENO);
    ::close(file);
  }
  // Restores both streams and answers what was written meanwhile.
  std::string finish() {
    // Flushed again so anything buffered during the capture reaches the file before it is read.
    std::fflush(nullptr);
    ::dup2(saved_out_, STDOUT_FILENO);
    ::dup2(saved_err_, STDERR_FILENO);
    ::close(saved_out_);
    ::close(saved_err_);
    return read_file(path_);
  }

 private:
  std::string path_;
  int saved_out_ = -1;
  int saved_err_ = -1;
};

// Polls for `path` for up to a generous bound; for effects of other processes.
bool eventually_exists(const std::string& path) {
  // Waits at most 5 s, checking every 5 ms.
  const auto give_up = std::chrono::steady_clock::now() + 5s;
  while (!std::filesystem::exists(path)) {
    if (std::chrono::steady_clock::now() > give_up) return false;
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

// A command's answer, which may come later from another thread.
class PendingAnswer {
 public:
  // The reply holds its own copy of the shared pointer, so a late reply still has a slot to fill
  // after this object is gone.
  Reply reply() {
    return [shared = shared_](Result<Json> answer) {
      std::lock_guard<std::mutex> lock(shared->mutex);
      shared->answer.emplace(std::move(answer));
      shared->changed.notify_all();
    };
  }
  bool arrived() {
    std::lock_guard<std::mutex> lock(shared_->mutex);
    return shared_->answer.has_value();
  }
  // The answer, or "no answer" after a generous bound.
  Result<Json> get() {
    std::unique_lock<std::mutex> lock(shared_->mutex);
    // The predicate covers an answer that arrived before the wait and spurious wakeups; after 10 s
    // the call answers Error "no answer".
    shared_->changed.wait_for(lock, 10s, [&] { return shared_->answer.has_value(); });
    return shared_->answer.value_or(Result<Json>(Error{"no answer"}));
  }

 private:
  struct Shared {
    std::mutex mutex;
    std::condition_variable changed;
    std::optional<Result<Json>> answer;
  };
  std::shared_ptr<Shared> shared_ = std::make_shared<Shared>();
};

// The commands with a fake hand-over program: a script that records its
// arguments (NUL-terminated), chatters on both outputs and then runs the
// shell commands in the file `plan` (by default: exit 0).
class LinkCommands : public ::testing::Test {
 protected:
  // The script ends each argument with NUL so that spaces, tabs and line breaks inside an argument
  // survive. It writes to both outputs so a leak would show, then sources the plan.
  LinkCommands() : table_(pool_, [](std::function<void()> task) { task(); }) {
    std::ofstream(script_) << "#!/bin/sh\n"
                              "dir=$(dirname \"$0\")\n"
                              "for a in \"$@\"; do printf '%s\\0' \"$a\"; done > \"$dir/args\"\n"
                              "echo opened; echo warning >&2\n"
                              ". \"$dir/plan\"\n";
    ::chmod(script_.c_str(), 0755);
    // By default the script exits 0 at once.
    set_plan("exit 0");
    // Posted answers run at once, on the thread that posts them.
    register_link_commands(table_, opener_, [](std::function<void()> task) { task(); });
  }

  void set_plan(const std::string& commands) { std::ofstream(dir_.path() + "/plan") << commands << "\n"; }

  Result<Json> call(const std::string& name, const Json& args) {
    PendingAnswer answer;
    table_.dispatch(name, args, answer.reply());
    return answer.get();
  }
  Result<Json> open(const std::string& url) { return call("desktop_open_external", {{"url", url}}); }

  // The args file appears only when the script ran; tests remove it first so it reflects the last
  // run.
  bool opener_ran() const { return std::filesystem::exists(args_path()); }
  // The arguments of the last run.
  std::vector<std::string> opener_args() const {
    std::vector<std::string> args;
    std::istringstream in(read_file(args_path()));
    // Splitting on '\0' restores each argument exactly as the script received it.
    for (std::string arg; std::getline(in, arg, '\0');) args.push_back(arg);
    return args;
  }
  std::string args_path() const { return dir_.path() + "/args"; }

  // Declared first because members are initialized in declaration order: script_ uses the
  // directory path and opener_ uses script_.
  testing::TempDir dir_;
  std::string script_ = dir_.path() + "/fake-open";
  platform::XdgOpenBrowser opener_{script_};
  WorkerPool pool_{1};
  CommandTable table_;
};

// Each address breaks a rule: a capitalized scheme, another scheme, a leading space, an embedded
// line break or carriage return, a single slash, or an empty text. All are refused with one
// message before the script can start.
TEST_F(LinkCommands, RefusesAnythingButWebAddressesBeforeStartingTheOpener) {
  for (const char* url : {"HTTPS://example.com", "Http://example.com", "mailto:a@example.com",
                          "file:///etc/passwd", "javascript:alert(1)", " https://example.com",
                          "https://example.com/a\nhttps://evil.example", "http://example.com\r",
                          "https:/example.com", ""}) {
    SCOPED_TRACE(url);
    Result<Json> answer = open(url);
    ASSERT_FALSE(answer.ok());
    EXPECT_EQ(answer.error(), "only http(s) URLs may be opened externally");
    EXPECT_FALSE(opener_ran());
  }
}

TEST_F(LinkCommands, HandsTheAddressOverAsOneUnchangedArgument) {
  // Shell metacharacters, non-ASCII text and a tab must reach the program as one unchanged
  // argument. The missing pwned file then shows that no shell interpreted them.
  for (const char* url : {"https://example.com", "http://127.0.0.1:8080/oauth/authorize?a=1&b=%20",
                          "https://例子.测试/路径?q=中文 空格", "https://x.example/'\"$(touch pwned);`id`|&>",
                          "https://x.example/\t-tab"}) {
    SCOPED_TRACE(url);
    std::filesystem::remove(args_path());
    CapturedOutput output(dir_.path() + "/output");
    Result<Json> answer = open(url);
    // Restored before any assertion, so a failure cannot leave this process's output redirected.
    const std::string written = output.finish();
    ASSERT_TRUE(answer.ok()) << answer.error();
    EXPECT_EQ(answer.value(), Json(nullptr));
    EXPECT_EQ(opener_args(), std::vector<std::string>{url});
    EXPECT_EQ(written, "") << "the opener's output must not reach ours";
  }
  EXPECT_FALSE(std::filesystem::exists(dir_.path() + "/pwned"));
}

TEST_F(LinkCommands, OpenerFailuresWithinTheGracePeriodHaveTheirOwnTexts) {
  // Ended at once, or a moment later but within the two seconds.
  for (const char* plan : {"exit 3", "sleep 0.5; exit 1", "kill -TERM $$"}) {
    SCOPED_TRACE(plan);
    set_plan(plan);
    Result<Json> rejected = open("https://example.com");
    ASSERT_FALSE(rejected.ok());
    EXPECT_EQ(rejected.error(), "system browser rejected the URL");
    EXPECT_EQ(opener_args(), std::vector<std::string>{"https://example.com"});
  }

  // An opener path with no program behind it fails to start, and the error carries the system's
  // text for the missing file.
  CommandTable missing(pool_, [](std::function<void()> task) { task(); });
  platform::XdgOpenBrowser no_opener(dir_.path() + "/none");
  register_link_commands(missing, no_opener, [](std::function<void()> task) { task(); });
  PendingAnswer answer;
  missing.dispatch("desktop_open_external", {{"url", "https://example.com"}}, answer.reply());
  ASSERT_FALSE(answer.get().ok());
  EXPECT_EQ(answer.get().error(), "open system browser: No such file or directory");
}

// Without a desktop session xdg-open runs the browser itself and ends only
// when the browser closes: the command answers without waiting for that, and
// what the program does after the grace period no longer counts.
TEST_F(LinkCommands, AnOpenerStillRunningAfterTheGracePeriodHasOpenedTheAddress) {
  // The program fails only after 4 s, so the answer comes once the grace period is over (at least
  // 2 s) and reports success.
  set_plan("sleep 4; exit 3");
  PendingAnswer answer;
  const auto started = std::chrono::steady_clock::now();
  table_.dispatch("desktop_open_external", {{"url", "https://example.com"}}, answer.reply());
  EXPECT_FALSE(answer.arrived()) << "the dispatch returns before the program has ended";
  Result<Json> opened = answer.get();
  ASSERT_TRUE(opened.ok()) << opened.error();
  EXPECT_EQ(opened.value(), Json(nullptr));
  const auto waited = std::chrono::steady_clock::now() - started;
  EXPECT_GE(waited, 2s);
  EXPECT_LT(waited, 4s) << "answered before the program ended";
}

TEST_F(LinkCommands, DestroyingTheOpenerLeavesItsProgramRunningAndReturnsAtOnce) {
  set_plan("sleep 30");
  PendingAnswer answer;
  const auto started = std::chrono::steady_clock::now();
  {
    CommandTable table(pool_, [](std::function<void()> task) { task(); });
    platform::XdgOpenBrowser opener(script_);
    // A 60 s grace period keeps the command waiting. Leaving the block destroys the opener and the
    // table while the script sleeps, which must return within 5 s and still answer success.
    register_link_commands(table, opener, [](std::function<void()> task) { task(); }, 60s);
    table.dispatch("desktop_open_external", {{"url", "https://example.com"}}, answer.reply());
    // Waits until the script has actually started before the destruction.
    ASSERT_TRUE(eventually_exists(args_path()));
  }
  EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
  Result<Json> opened = answer.get();
  ASSERT_TRUE(opened.ok()) << opened.error();
  EXPECT_EQ(opened.value(), Json(nullptr)) << "a program still in its grace period counts as running";
}

TEST_F(LinkCommands, UpdateCapabilityIsUnsupportedWithTheConfiguredVersion) {
  // Called twice to show the answer is the same on each call.
  for (int i = 0; i < 2; ++i) {
    Result<Json> answer = call("desktop_get_update_capability", Json::object());
    ASSERT_TRUE(answer.ok()) << answer.error();
    EXPECT_EQ(to_compact_json(answer.value()).value(),
              std::string(R"({"supported":false,"currentVersion":")") + config::kVersion + "\"}");
  }
}

}  // namespace
}  // namespace lumeno
