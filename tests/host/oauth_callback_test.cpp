#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <future>
#include <memory>
#include <regex>
#include <thread>
#include <utility>
#include <vector>

#include "fake_platform.h"
#include "oauth/oauth_commands.h"
#include "setup.h"

namespace lumeno {
namespace {

using namespace std::chrono_literals;

// Polls `condition` for up to a generous bound; for effects of other threads.
bool eventually(const std::function<bool()>& condition) {
  const auto give_up = std::chrono::steady_clock::now() + 5s;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > give_up) return false;
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

// A browser stand-in: one TCP connection to the listener on 127.0.0.1.
class Connection {
 public:
  explicit Connection(std::uint16_t port) : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
    timeval limit{10, 0};  // a listener that never answers fails the test instead of hanging it
    ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connect_errno_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 ? 0 : errno;
  }
  ~Connection() {
    if (fd_ >= 0) ::close(fd_);
  }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  int connect_errno() const { return connect_errno_; }
  // Closes with a reset instead of an orderly end.
  void reset() {
    linger abort{1, 0};
    ::setsockopt(fd_, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
    ::close(std::exchange(fd_, -1));
  }
  // True once the listener has closed the connection without answering.
  bool dropped() {
    char byte = 0;
    return ::recv(fd_, &byte, 1, 0) == 0;
  }
  void send(const std::string& bytes) {
    ASSERT_EQ(::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(bytes.size()));
  }
  // Everything the listener writes until it closes the connection.
  std::string receive_all() {
    std::string received;
    char buffer[4096];
    ssize_t n = 0;
    while ((n = ::recv(fd_, buffer, sizeof buffer, 0)) > 0) received.append(buffer, n);
    return received;
  }

 private:
  int fd_;
  int connect_errno_;
};

struct Response {
  std::string status_line;
  std::vector<std::string> headers;
  std::string body;
};

Response exchange(std::uint16_t port, const std::string& request) {
  Connection connection(port);
  EXPECT_EQ(connection.connect_errno(), 0);
  connection.send(request);
  const std::string raw = connection.receive_all();
  Response response;
  const std::size_t head_end = raw.find("\r\n\r\n");
  EXPECT_NE(head_end, std::string::npos) << raw;
  if (head_end == std::string::npos) return response;
  std::size_t line_start = 0;
  for (std::size_t end; (end = raw.find("\r\n", line_start)) <= head_end; line_start = end + 2) {
    (line_start == 0 ? response.status_line : response.headers.emplace_back()) =
        raw.substr(line_start, end - line_start);
  }
  response.body = raw.substr(head_end + 4);
  return response;
}

std::vector<std::string> expected_headers(std::size_t body_bytes) {
  return {"Content-Type: text/html; charset=utf-8",
          "Content-Length: " + std::to_string(body_bytes),
          "Cache-Control: no-store",
          "Referrer-Policy: no-referrer",
          "X-Content-Type-Options: nosniff",
          "Content-Security-Policy: default-src 'none'; style-src 'unsafe-inline'; "
          "script-src 'unsafe-inline'; base-uri 'none'; form-action 'none'",
          "Connection: close"};
}

bool refused(std::uint16_t port) { return Connection(port).connect_errno() == ECONNREFUSED; }

// The three commands on a real listener, dispatched as the app does: the wait
// on the worker pool.
class OAuthCallback : public ::testing::Test {
 protected:
  explicit OAuthCallback(oauth::ListenerTimings timings = {60s, 10s}) {
    register_oauth_commands(table_, state_, [raised = raised_] { ++*raised; }, timings);
  }
  void TearDown() override { (void)call("desktop_cancel_oauth_callback"); }

  Result<Json> call(const std::string& name) {
    Result<Json> answer = Error{"no reply"};
    table_.dispatch(name, Json::object(), [&](Result<Json> reply) { answer = std::move(reply); });
    return answer;
  }
  std::future<Result<Json>> wait() {
    auto promise = std::make_shared<std::promise<Result<Json>>>();
    table_.dispatch("desktop_wait_oauth_callback", Json::object(),
                    [promise](Result<Json> reply) { promise->set_value(std::move(reply)); });
    return promise->get_future();
  }
  // Starts a listener and answers its port.
  std::uint16_t start() {
    Result<Json> uri = call("desktop_start_oauth_callback");
    EXPECT_TRUE(uri.ok()) << uri.error();
    if (!uri.ok()) return 0;
    std::smatch match;
    const std::string text = uri.value().get<std::string>();
    if (!std::regex_match(text, match, std::regex(R"(http://127\.0\.0\.1:([0-9]+)/oauth/callback)"))) {
      ADD_FAILURE() << text;
      return 0;
    }
    return static_cast<std::uint16_t>(std::stoi(match[1]));
  }
  bool awaited() {
    std::lock_guard<std::mutex> lock(state_.mutex);
    return state_.pending && state_.pending->awaited;
  }
  static std::string outcome(std::future<Result<Json>>& waiting) {
    if (waiting.wait_for(10s) != std::future_status::ready) return "(still waiting)";
    Result<Json> answer = waiting.get();
    return answer.ok() ? "query " + answer.value().get<std::string>() : "error " + answer.error();
  }

  OAuthCallbackState state_;
  // Shared with the detached listener thread, which may outlive the test.
  std::shared_ptr<std::atomic<int>> raised_ = std::make_shared<std::atomic<int>>(0);
  WorkerPool pool_{2};
  CommandTable table_{pool_, [](std::function<void()> task) { task(); }};
};

TEST_F(OAuthCallback, ValidCallbackHandsOverItsQueryAndShowsTheCompletionPage) {
  const std::uint16_t port = start();
  auto waiting = wait();

  Response response = exchange(port,
                               "GET /oauth/callback?code=a%2Fb+c&state=%E4%B8%AD HTTP/1.1\r\n"
                               "Host: 127.0.0.1\r\n\r\n");
  EXPECT_EQ(response.status_line, "HTTP/1.1 200 OK");
  EXPECT_EQ(response.headers, expected_headers(response.body.size()));
  for (const char* part : {"<html lang=\"zh-CN\">", "<title>Lumeno 登录完成</title>",
                           "<h1>登录已返回 Lumeno</h1>",
                           "<p>应用正在完成登录。此页面会尝试自动关闭；如果应用没有出现在前台，"
                           "请从程序坞打开 Lumeno。</p>",
                           "history.replaceState(null,\"\",\"/oauth/callback\")", "},1200)"}) {
    EXPECT_NE(response.body.find(part), std::string::npos) << part;
  }

  EXPECT_EQ(outcome(waiting), "query code=a%2Fb+c&state=%E4%B8%AD");
  EXPECT_TRUE(eventually([&] { return *raised_ == 1; })) << "the window is raised once";
  EXPECT_TRUE(refused(port)) << "the listener closes with its outcome";
  start();  // the finished sign-in left nothing pending
}

TEST_F(OAuthCallback, RefusedRequestsAreAnsweredAndListeningGoesOn) {
  struct Case {
    const char* request;
    const char* status;
    const char* body;
  };
  const Case cases[] = {
      {"POST /oauth/callback?code=1 HTTP/1.1\r\nContent-Length: 0\r\n\r\n", "405 Method Not Allowed", "Method Not Allowed"},
      {"get /oauth/callback?code=1 HTTP/1.1\r\n\r\n", "405 Method Not Allowed", "Method Not Allowed"},
      {"\r\nGET /oauth/callback?code=1 HTTP/1.1\r\n\r\n", "405 Method Not Allowed", "Method Not Allowed"},
      {"GET /oauth/callback HTTP/1.1\r\n\r\n", "400 Bad Request", "Invalid OAuth callback"},
      {"GET /oauth/callback? HTTP/1.1\r\n\r\n", "400 Bad Request", "Invalid OAuth callback"},
      {"GET /oauth/callback/?code=1 HTTP/1.1\r\n\r\n", "400 Bad Request", "Invalid OAuth callback"},
      {"GET /other?code=1 HTTP/1.1\r\n\r\n", "400 Bad Request", "Invalid OAuth callback"},
      {"GET http://127.0.0.1/oauth/callback?code=1 HTTP/1.1\r\n\r\n", "400 Bad Request", "Invalid OAuth callback"},
      {"GET\r\n\r\n", "400 Bad Request", "Invalid OAuth callback"},
  };
  const std::uint16_t port = start();
  auto waiting = wait();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.request);
    Response response = exchange(port, c.request);
    EXPECT_EQ(response.status_line, std::string("HTTP/1.1 ") + c.status);
    EXPECT_EQ(response.body, c.body);
    EXPECT_EQ(response.headers, expected_headers(response.body.size()));
    EXPECT_EQ(waiting.wait_for(0s), std::future_status::timeout) << "a refusal is not an outcome";
  }
  // Tokens are separated by any white space; only the first line counts.
  EXPECT_EQ(exchange(port, "GET\t/oauth/callback?code=2  HTTP/1.1\r\nX: /other?\r\n\r\n").status_line,
            "HTTP/1.1 200 OK");
  EXPECT_EQ(outcome(waiting), "query code=2");
}

TEST_F(OAuthCallback, OneSignInAtATimeUntilCancelled) {
  EXPECT_EQ(call("desktop_cancel_oauth_callback").value(), Json(nullptr)) << "nothing pending is fine";
  const std::uint16_t first = start();
  Result<Json> second = call("desktop_start_oauth_callback");
  ASSERT_FALSE(second.ok());
  EXPECT_EQ(second.error(), "an OAuth callback is already pending");

  EXPECT_EQ(call("desktop_cancel_oauth_callback").value(), Json(nullptr));
  const std::uint16_t next = start();
  EXPECT_TRUE(eventually([&] { return refused(first); })) << "the cancelled listener winds down";
  auto waiting = wait();
  EXPECT_EQ(exchange(next, "GET /oauth/callback?code=3 HTTP/1.1\r\n\r\n").status_line, "HTTP/1.1 200 OK");
  EXPECT_EQ(outcome(waiting), "query code=3");
}

TEST_F(OAuthCallback, WaitNeedsAListenerNobodyElseAwaits) {
  auto unstarted = wait();
  EXPECT_EQ(outcome(unstarted), "error OAuth callback is not running");

  start();
  auto first = wait();
  ASSERT_TRUE(eventually([&] { return awaited(); }));
  auto second = wait();
  EXPECT_EQ(outcome(second), "error OAuth callback is not running");
  EXPECT_EQ(first.wait_for(0s), std::future_status::timeout);
  ASSERT_TRUE(call("desktop_cancel_oauth_callback").ok());
  EXPECT_EQ(outcome(first), "error OAuth callback cancelled");
}

TEST_F(OAuthCallback, CancelEndsTheWaitPromptly) {
  // While accepting, and while a silent connection holds the listener in its
  // wait for the request's first bytes (10 s here).
  for (bool silent_connection : {false, true}) {
    SCOPED_TRACE(silent_connection);
    const std::uint16_t port = start();
    auto waiting = wait();
    ASSERT_TRUE(eventually([&] { return awaited(); }));
    std::optional<Connection> connection;
    if (silent_connection) {
      connection.emplace(port);
      std::this_thread::sleep_for(200ms);  // accepted by now
    }
    ASSERT_TRUE(call("desktop_cancel_oauth_callback").ok());
    ASSERT_EQ(waiting.wait_for(2s), std::future_status::ready);
    EXPECT_EQ(outcome(waiting), "error OAuth callback cancelled");
  }
}

// At exit: a wait in progress ends, a listener nobody waits for yet (the page
// is still being handed to the browser) is closed when the stop returns, and
// a late callback finds no one listening.
TEST_F(OAuthCallback, StoppingAtExitEndsTheWaitAndClosesTheListener) {
  const std::uint16_t unawaited = start();
  stop_oauth_callback(state_);
  EXPECT_TRUE(refused(unawaited));

  const std::uint16_t port = start();
  auto waiting = wait();
  ASSERT_TRUE(eventually([&] { return awaited(); }));
  stop_oauth_callback(state_);
  ASSERT_EQ(waiting.wait_for(2s), std::future_status::ready);
  EXPECT_EQ(outcome(waiting), "error OAuth callback cancelled");
  EXPECT_TRUE(refused(port));
  EXPECT_EQ(*raised_, 0);
}

// A silent connection must not keep the listener from the browser's: the
// callback is answered at once while many of them are open (more than the
// listener keeps, so the oldest make room), long before their 10 s are up.
TEST_F(OAuthCallback, OpenSilentConnectionsDoNotHoldUpTheCallback) {
  const std::uint16_t port = start();
  auto waiting = wait();
  std::vector<std::unique_ptr<Connection>> silent;
  for (int i = 0; i < 100; ++i) silent.push_back(std::make_unique<Connection>(port));

  EXPECT_EQ(exchange(port, "GET /oauth/callback?code=5 HTTP/1.1\r\n\r\n").status_line, "HTTP/1.1 200 OK");
  ASSERT_EQ(waiting.wait_for(3s), std::future_status::ready);
  EXPECT_EQ(outcome(waiting), "query code=5");
  int dropped = 0;
  for (auto& connection : silent) dropped += connection->dropped() ? 1 : 0;
  EXPECT_EQ(dropped, 100) << "none is left open";
}

TEST_F(OAuthCallback, RequestBytesArrivingAfterTheConnectionAreStillRead) {
  const std::uint16_t port = start();
  auto waiting = wait();
  Connection late(port);
  std::this_thread::sleep_for(500ms);  // accepted long before the request is written
  late.send("GET /oauth/callback?code=late HTTP/1.1\r\n\r\n");
  EXPECT_EQ(late.receive_all().rfind("HTTP/1.1 200 OK\r\n", 0), 0u);
  EXPECT_EQ(outcome(waiting), "query code=late");
}

// Any local process or web page can connect to the listener. With a read
// time of 300 ms for a connection's first bytes (5 s in the app).
class OAuthCallbackShortRead : public OAuthCallback {
 protected:
  OAuthCallbackShortRead() : OAuthCallback({60s, 300ms}) {}
};

TEST_F(OAuthCallbackShortRead, StrayConnectionsAreDroppedAndTheSignInGoesOn) {
  const std::uint16_t port = start();
  auto waiting = wait();
  { Connection closed_at_once(port); }
  Connection(port).reset();
  Connection silent(port);
  EXPECT_TRUE(silent.dropped()) << "closed once its read time is up";
  EXPECT_EQ(waiting.wait_for(0s), std::future_status::timeout) << "a stray connection is not an outcome";

  EXPECT_EQ(exchange(port, "GET /oauth/callback?code=4 HTTP/1.1\r\n\r\n").status_line, "HTTP/1.1 200 OK");
  EXPECT_EQ(outcome(waiting), "query code=4");
  EXPECT_TRUE(eventually([&] { return *raised_ == 1; }));
}

class OAuthCallbackShortDeadline : public OAuthCallback {
 protected:
  OAuthCallbackShortDeadline() : OAuthCallback({300ms, 60s}) {}
};

TEST_F(OAuthCallbackShortDeadline, NoCallbackBeforeTheDeadlineTimesOut) {
  const std::uint16_t port = start();
  auto waiting = wait();
  Connection silent(port);  // open past the deadline, which still holds
  EXPECT_EQ(outcome(waiting), "error OAuth callback timed out");
  EXPECT_TRUE(silent.dropped());
  EXPECT_TRUE(refused(port));
  start();  // the entry went with the wait
}

// As the app registers the commands: the wait holds up no other command, and
// a callback raises the main window.
TEST(OAuthCallbackInTheHost, WaitRunsBesideOtherCommandsAndTheCallbackRaisesTheWindow) {
  HostState state;
  // Left alive on purpose: the detached listener thread raises the window
  // through it and may still be returning from that when the test ends.
  auto& fakes = *new testing::FakePlatform;
  fakes.desktop.window.visible = false;
  const HostPlatform host = fakes.host();
  Insertion insertion(state.insertion, state.previous_application, host,
                      parse_accelerator(kInsertionShortcut).value());
  WorkerPool pool(2);
  CommandTable table(pool, [](std::function<void()> task) { task(); });
  register_host_commands(table, state, host, insertion);
  auto call = [&](const std::string& name) {
    Result<Json> answer = Error{"no reply"};
    table.dispatch(name, Json::object(), [&](Result<Json> reply) { answer = std::move(reply); });
    return answer;
  };

  Result<Json> uri = call("desktop_start_oauth_callback");
  ASSERT_TRUE(uri.ok()) << uri.error();
  const std::string text = uri.value().get<std::string>();
  const auto port = static_cast<std::uint16_t>(std::stoi(text.substr(text.rfind(':') + 1)));
  auto waited = std::make_shared<std::promise<Result<Json>>>();
  table.dispatch("desktop_wait_oauth_callback", Json::object(),
                 [waited](Result<Json> reply) { waited->set_value(std::move(reply)); });
  auto outcome = waited->get_future();
  EXPECT_TRUE(call("desktop_get_update_capability").ok());
  EXPECT_EQ(outcome.wait_for(0s), std::future_status::timeout);

  EXPECT_EQ(exchange(port, "GET /oauth/callback?code=9 HTTP/1.1\r\n\r\n").status_line, "HTTP/1.1 200 OK");
  ASSERT_EQ(outcome.wait_for(10s), std::future_status::ready);
  Result<Json> query = outcome.get();
  ASSERT_TRUE(query.ok()) << query.error();
  EXPECT_EQ(query.value(), Json("code=9"));
  EXPECT_EQ(fakes.log.wait_for(3), (std::vector<std::string>{"show", "restore", "focus"}));
}

}  // namespace
}  // namespace lumeno
