#include "oauth/callback_listener.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "bridge/text.h"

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

std::string os_error(int error) { return std::system_category().message(error); }

// Owns a socket descriptor.
class Socket {
 public:
  explicit Socket(int fd) : fd_(fd) {}
  Socket(Socket&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;
  Socket& operator=(Socket&& other) noexcept {
    close();
    fd_ = std::exchange(other.fd_, -1);
    return *this;
  }
  ~Socket() { close(); }

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  void close() {
    if (fd_ >= 0) ::close(std::exchange(fd_, -1));
  }

 private:
  int fd_;
};

Status write_all(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t sent = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
    if (sent < 0) {
      if (errno == EINTR) continue;
      return Error{os_error(errno)};
    }
    data.remove_prefix(static_cast<std::size_t>(sent));
  }
  return {};
}

// Writes the whole answer; the error is the OS's text.
Status respond(int fd, std::string_view status, std::string_view body) {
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
  return write_all(fd, response);
}

// Answers one request, the bytes of its connection's single receive.
// Returns the outcome that ends the listener, or nullopt when the request was
// refused and listening goes on.
std::optional<Result<std::string>> serve_request(int fd, std::string_view bytes) {
  // A trailing carriage return is white space, so it never reaches a token.
  const std::string first_line = decode_utf8_lossy(bytes.substr(0, bytes.find('\n')));
  const std::vector<std::string_view> tokens = split_whitespace(first_line);
  // A refusal whose answer cannot be written still leaves the listener waiting.
  if (tokens.empty() || tokens[0] != "GET") {
    (void)respond(fd, "405 Method Not Allowed", "Method Not Allowed");
    return std::nullopt;
  }
  const std::string_view target = tokens.size() > 1 ? tokens[1] : std::string_view();
  const std::size_t question = target.find('?');
  if (question == std::string_view::npos || target.substr(0, question) != kCallbackPath ||
      question + 1 == target.size()) {
    (void)respond(fd, "400 Bad Request", "Invalid OAuth callback");
    return std::nullopt;
  }
  Status written = respond(fd, "200 OK", kCompletionPage);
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
  std::vector<pollfd> polled;
  for (;;) {
    if (channel.cancelled()) return Error{kCancelled};
    const Clock::time_point now = Clock::now();
    if (now >= deadline) return Error{"OAuth callback timed out"};
    open.erase(std::remove_if(open.begin(), open.end(),
                              [now](const OpenConnection& c) { return c.silent_until <= now; }),
               open.end());

    polled.assign(1, pollfd{listener.get(), POLLIN, 0});
    for (const OpenConnection& connection : open) polled.push_back({connection.socket.get(), POLLIN, 0});
    // Short slices, so that a cancel is noticed within one polling interval.
    const auto slice = std::min(kAcceptPollInterval, std::chrono::ceil<milliseconds>(deadline - now));
    if (::poll(polled.data(), polled.size(), static_cast<int>(slice.count())) < 0 && errno != EINTR) {
      return prefixed("accept OAuth callback", os_error(errno));
    }

    for (std::size_t i = 0; i < open.size(); ++i) {
      if (polled[i + 1].revents == 0) continue;
      Socket connection = std::move(open[i].socket);  // served once, then closed
      // One receive, of what has arrived by now. Nothing (the peer closed) or
      // a failure (it reset) drops the connection.
      std::string bytes(kMaxRequestBytes, '\0');
      ssize_t received = 0;
      do {
        received = ::recv(connection.get(), bytes.data(), bytes.size(), MSG_DONTWAIT);
      } while (received < 0 && errno == EINTR);
      if (received <= 0) continue;
      bytes.resize(static_cast<std::size_t>(received));
      if (auto outcome = serve_request(connection.get(), bytes)) return std::move(*outcome);
    }
    open.erase(std::remove_if(open.begin(), open.end(),
                              [](const OpenConnection& c) { return !c.socket.valid(); }),
               open.end());

    if (polled[0].revents == 0) continue;
    for (;;) {
      Socket connection(::accept4(listener.get(), nullptr, nullptr, SOCK_CLOEXEC));
      if (!connection.valid()) {
        const int error = errno;
        // A peer that reset before it was accepted is no reason to stop.
        if (error == EAGAIN || error == EWOULDBLOCK || error == EINTR || error == ECONNABORTED) break;
        return prefixed("accept OAuth callback", os_error(error));
      }
      // A flood of silent connections costs the oldest their place, never
      // the newest, which may be the browser's.
      if (open.size() == kMaxOpenConnections) open.erase(open.begin());
      open.push_back({std::move(connection), Clock::now() + timings.first_bytes});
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
  Socket listener(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!listener.valid()) return prefixed("bind OAuth callback", os_error(errno));
  // Loopback only: the callback carries an authorisation code.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = 0;
  if (::bind(listener.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) < 0 ||
      ::listen(listener.get(), SOMAXCONN) < 0) {
    return prefixed("bind OAuth callback", os_error(errno));
  }
  const int flags = ::fcntl(listener.get(), F_GETFL);
  if (flags < 0 || ::fcntl(listener.get(), F_SETFL, flags | O_NONBLOCK) < 0) {
    return prefixed("configure OAuth callback", os_error(errno));
  }
  socklen_t length = sizeof address;
  if (::getsockname(listener.get(), reinterpret_cast<sockaddr*>(&address), &length) < 0) {
    return prefixed("read OAuth callback address", os_error(errno));
  }
  try {
    // Not joined: the thread ends on its own within one polling interval of a
    // cancel, and owns everything it uses.
    std::thread(run_listener, std::move(listener), std::move(channel), timings, std::move(on_query))
        .detach();
  } catch (const std::system_error& error) {
    return prefixed("start OAuth callback listener", error.what());
  }
  return ntohs(address.sin_port);
}

}  // namespace lumeno::oauth
