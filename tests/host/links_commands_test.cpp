#include "links.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "app_config.h"
#include "platform/linux/xdg_open_browser.h"
#include "temp_store.h"

namespace lumeno {
namespace {

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Sends this process's standard output and error to a file while it lives.
class CapturedOutput {
 public:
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

// The commands with a fake hand-over program: a script that records its
// arguments (NUL-terminated), chatters on both outputs and exits with the
// code in the file `exit_code`.
class LinkCommands : public ::testing::Test {
 protected:
  LinkCommands() : table_(pool_, [](std::function<void()> task) { task(); }) {
    std::ofstream(script_) << "#!/bin/sh\n"
                              "dir=$(dirname \"$0\")\n"
                              "for a in \"$@\"; do printf '%s\\0' \"$a\"; done > \"$dir/args\"\n"
                              "echo opened; echo warning >&2\n"
                              "exit \"$(cat \"$dir/exit_code\")\"\n";
    ::chmod(script_.c_str(), 0755);
    set_exit_code(0);
    register_link_commands(table_, opener_);
  }

  void set_exit_code(int code) { std::ofstream(dir_.path() + "/exit_code") << code; }

  Result<Json> call(const std::string& name, const Json& args) {
    Result<Json> answer = Error{"no reply"};
    table_.dispatch(name, args, [&](Result<Json> reply) { answer = std::move(reply); });
    return answer;
  }
  Result<Json> open(const std::string& url) { return call("desktop_open_external", {{"url", url}}); }

  bool opener_ran() const { return std::filesystem::exists(args_path()); }
  // The arguments of the last run.
  std::vector<std::string> opener_args() const {
    std::vector<std::string> args;
    std::istringstream in(read_file(args_path()));
    for (std::string arg; std::getline(in, arg, '\0');) args.push_back(arg);
    return args;
  }
  std::string args_path() const { return dir_.path() + "/args"; }

  testing::TempDir dir_;
  std::string script_ = dir_.path() + "/fake-open";
  platform::XdgOpenBrowser opener_{script_};
  WorkerPool pool_{1};
  CommandTable table_;
};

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
  for (const char* url : {"https://example.com", "http://127.0.0.1:8080/oauth/authorize?a=1&b=%20",
                          "https://例子.测试/路径?q=中文 空格", "https://x.example/'\"$(touch pwned);`id`|&>",
                          "https://x.example/\t-tab"}) {
    SCOPED_TRACE(url);
    std::filesystem::remove(args_path());
    CapturedOutput output(dir_.path() + "/output");
    Result<Json> answer = open(url);
    const std::string written = output.finish();
    ASSERT_TRUE(answer.ok()) << answer.error();
    EXPECT_EQ(answer.value(), Json(nullptr));
    EXPECT_EQ(opener_args(), std::vector<std::string>{url});
    EXPECT_EQ(written, "") << "the opener's output must not reach ours";
  }
  EXPECT_FALSE(std::filesystem::exists(dir_.path() + "/pwned"));
}

TEST_F(LinkCommands, OpenerFailuresHaveTheirOwnTexts) {
  set_exit_code(3);
  Result<Json> rejected = open("https://example.com");
  ASSERT_FALSE(rejected.ok());
  EXPECT_EQ(rejected.error(), "system browser rejected the URL");
  EXPECT_EQ(opener_args(), std::vector<std::string>{"https://example.com"});

  CommandTable missing(pool_, [](std::function<void()> task) { task(); });
  platform::XdgOpenBrowser no_opener(dir_.path() + "/none");
  register_link_commands(missing, no_opener);
  Result<Json> answer = Error{"no reply"};
  missing.dispatch("desktop_open_external", {{"url", "https://example.com"}},
                   [&](Result<Json> reply) { answer = std::move(reply); });
  ASSERT_FALSE(answer.ok());
  EXPECT_EQ(answer.error(), "open system browser: No such file or directory");
}

TEST_F(LinkCommands, UpdateCapabilityIsUnsupportedWithTheConfiguredVersion) {
  for (int i = 0; i < 2; ++i) {
    Result<Json> answer = call("desktop_get_update_capability", Json::object());
    ASSERT_TRUE(answer.ok()) << answer.error();
    EXPECT_EQ(to_compact_json(answer.value()).value(),
              std::string(R"({"supported":false,"currentVersion":")") + config::kVersion + "\"}");
  }
}

}  // namespace
}  // namespace lumeno
