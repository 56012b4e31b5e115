#include "oauth/callback_listener.h"

#include <algorithm>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "bridge/text.h"
#include "platform/loopback_socket.h"

namespace lumeno::oauth {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr milliseconds kAcceptPollInterval{50};
constexpr std::size_t kMaxOpenConnections = 32;
constexpr std::size_t kMaxRequestBytes = 16384;
constexpr std::string_view kCallbackPath = "/oauth/callback";
constexpr char kCancelled[] = "OAuth callback cancelled";

// Shown in the browser once the callback has reached the app.
constexpr std::string_view kCompletionPage =
    R"(<!doctype html>
<html lang="zh-CN">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width,initial-scale=1">
<title>Lumeno 登录完成</title>
<style>
body{font-family:-apple-system,BlinkMacSystemFont,"Segoe UI",sans-serif;background:#f6f8fc;color:#172033;margin:0;padding:48px 20px}
.card{max-width:420px;margin:0 auto;background:#fff;border:1px solid #dfe5ef;border-radius:16px;padding:28px;box-shadow:0 18px 45px #0f172a12}
h1{font-size:24px;margin:0 0 10px}
p{color:#647089;line-height:1.65;margin:0}
</style>
</head>
<body>
<main class="card">
<h1>登录已返回 Lumeno</h1>
<p>应用正在完成登录。此页面会尝试自动关闭；如果应用没有出现在前台，请从程序坞打开 Lumeno。</p>
</main>
<script>
history.replaceState(null,"","/oauth/callback");
setTimeout(function(){window.close();},1200);
</script>
</body>
</html>
)";

using platform::Socket;

// Writes the whole answer; the error is the OS's text.
Status respond(const Socket& connection, std::string_view status, std::string_view body) {
  std::string response;
  response.append("HTTP/1.1 ").append(status).append("\r\n");
  response.append("Content-Type: text/html; charset=utf-8\r\n");
  response.append("Content-Length: ").append(std::to_string(body.size())).append("\r\n");
  response.append("Cache-Control: no-store\r\n");
  response.append("Referrer-Policy: no-referrer\r\n");
  response.append("X-Content-Type-Options: nosniff\r\n");
  response.append(
      "Content-Security-Policy: default-src 'none'; style-src 'unsafe-inline'; "
      "script-src 'unsafe-inline'; base-uri 'none'; form-action 'none'\r\n");
  response.append("Connection: close\r\n\r\n");
  response.append(body);
  return platform::send_all(connection, response);
}

// Answers one request, the bytes of its connection's single receive.
// Returns the outcome that ends the listener, or nullopt when the request was
// refused and listening goes on.
std::optional<Result<std::string>> serve_request(const Socket& connection, std::string_view bytes) {
  // A trailing carriage return is white space, so it never reaches a token.
  const std::string first_line = decode_utf8_lossy(bytes.substr(0, bytes.find('\n')));
  const std::vector<std::string_view> tokens = split_whitespace(first_line);
  // A refusal whose answer cannot be written still leaves the listener waiting.
  if (tokens.empty() || tokens[0] != "GET") {
    (void)respond(connection, "405 Method Not Allowed", "Method Not Allowed");
    return std::nullopt;
  }
  const std::string_view target = tokens.size() > 1 ? tokens[1] : std::string_view();
  const std::size_t question = target.find('?');
  if (question == std::string_view::npos || target.substr(0, question) != kCallbackPath ||
      question + 1 == target.size()) {
    (void)respond(connection, "400 Bad Request", "Invalid OAuth callback");
    return std::nullopt;
  }
  Status written = respond(connection, "200 OK", kCompletionPage);
  if (!written.ok()) {
    return Result<std::string>(prefixed("write OAuth callback response", written.error()));
  }
  return Result<std::string>(std::string(target.substr(question + 1)));
}

// An accepted connection whose request has not arrived yet.
struct OpenConnection {
  Socket socket;
  Clock::time_point silent_until;
};

// Any local process or web page can connect to the listener, so nothing a
// connection does or fails to do ends the sign-in, short of the callback
// itself: one that closes or resets without a request, or stays silent past
// `timings.first_bytes`, is dropped. Connections are served side by side, so
// a silent one never holds up the browser's.
Result<std::string> listen_for_callback(const Socket& listener, CallbackChannel& channel,
                                        const ListenerTimings& timings) {
  const Clock::time_point deadline = Clock::now() + timings.deadline;
  std::vector<OpenConnection> open;  // oldest first
  std::vector<const Socket*> polled;
  std::vector<bool> readable;
  for (;;) {
    if (channel.cancelled()) return Error{kCancelled};
    const Clock::time_point now = Clock::now();
    if (now >= deadline) return Error{"OAuth callback timed out"};
    open.erase(std::remove_if(open.begin(), open.end(),
                              [now](const OpenConnection& c) { return c.silent_until <= now; }),
               open.end());

    polled.assign(1, &listener);
    for (const OpenConnection& connection : open) polled.push_back(&connection.socket);
    // Short slices, so that a cancel is noticed within one polling interval.
    const auto slice = std::min(kAcceptPollInterval, std::chrono::ceil<milliseconds>(deadline - now));
    Status waited = platform::wait_readable(polled, slice, readable);
    if (!waited.ok()) return prefixed("accept OAuth callback", waited.error());

    for (std::size_t i = 0; i < open.size(); ++i) {
      if (!readable[i + 1]) continue;
      Socket connection = std::move(open[i].socket);  // served once, then closed
      // One receive, of what has arrived by now. Nothing (the peer closed) or
      // a failure (it reset) drops the connection.
      Result<std::string> bytes = platform::receive_available(connection, kMaxRequestBytes);
      if (!bytes.ok() || bytes.value().empty()) continue;
      if (auto outcome = serve_request(connection, bytes.value())) return std::move(*outcome);
    }
    open.erase(std::remove_if(open.begin(), open.end(),
                              [](const OpenConnection& c) { return !c.socket.valid(); }),
               open.end());

    if (!readable[0]) continue;
    for (;;) {
      Result<std::optional<Socket>> accepted = platform::accept_connection(listener);
      if (!accepted.ok()) return prefixed("accept OAuth callback", accepted.error());
      if (!accepted.value()) break;
      // A flood of silent connections costs the oldest their place, never
      // the newest, which may be the browser's.
      if (open.size() == kMaxOpenConnections) open.erase(open.begin());
      open.push_back({std::move(*accepted.value()), Clock::now() + timings.first_bytes});
    }
  }
}

void run_listener(Socket listener, std::shared_ptr<CallbackChannel> channel, ListenerTimings timings,
                  std::function<void()> on_query) {
  Result<std::string> outcome = listen_for_callback(listener, *channel, timings);
  // Closed before the outcome is out: once a wait has its answer, further
  // connections are refused.
  listener.close();
  const bool got_query = outcome.ok();
  channel->deliver(std::move(outcome));
  if (got_query) on_query();
}

}  // namespace

void CallbackChannel::cancel() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    cancelled_ = true;
  }
  changed_.notify_all();
}

bool CallbackChannel::cancelled() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return cancelled_;
}

void CallbackChannel::deliver(Result<std::string> outcome) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    outcome_.emplace(std::move(outcome));
  }
  changed_.notify_all();
}

std::optional<Result<std::string>> CallbackChannel::wait_for_outcome(milliseconds limit) {
  std::unique_lock<std::mutex> lock(mutex_);
  if (!changed_.wait_for(lock, limit, [this] { return outcome_.has_value(); })) return std::nullopt;
  return std::move(outcome_);
}

Result<std::uint16_t> start_callback_listener(std::shared_ptr<CallbackChannel> channel,
                                              const ListenerTimings& timings,
                                              std::function<void()> on_query) {
  Result<Socket> listening = platform::listen_on_loopback();
  // Loopback only: the callback carries an authorisation code.
  if (!listening.ok()) return prefixed("bind OAuth callback", listening.error());
  Socket listener = std::move(listening).value();
  Status configured = platform::make_non_blocking(listener);
  if (!configured.ok()) return prefixed("configure OAuth callback", configured.error());
  Result<std::uint16_t> port = platform::local_port(listener);
  if (!port.ok()) return prefixed("read OAuth callback address", port.error());
  try {
    // Not joined: the thread ends on its own within one polling interval of a
    // cancel, and owns everything it uses.
    std::thread(run_listener, std::move(listener), std::move(channel), timings, std::move(on_query))
        .detach();
  } catch (const std::system_error& error) {
    return prefixed("start OAuth callback listener", error.what());
  }
  return port.value();
}

}  // namespace lumeno::oauth
