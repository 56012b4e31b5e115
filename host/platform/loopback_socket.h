// TCP on the loopback interface, as far as the sign-in listener needs it:
// one listening socket and the connections it accepts, all non-blocking.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "bridge/result.h"

namespace lumeno::platform {

// Owns one socket, closed when destroyed. Move-only.
class Socket {
 public:
  Socket() = default;
  explicit Socket(std::intptr_t handle) : handle_(handle) {}
  Socket(Socket&& other) noexcept : handle_(std::exchange(other.handle_, kInvalid)) {}
  Socket& operator=(Socket&& other) noexcept {
    close();
    handle_ = std::exchange(other.handle_, kInvalid);
    return *this;
  }
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;
  ~Socket() { close(); }

  bool valid() const { return handle_ != kInvalid; }
  std::intptr_t handle() const { return handle_; }
  void close();

 private:
  // A POSIX descriptor or a Winsock SOCKET; both are invalid as -1.
  static constexpr std::intptr_t kInvalid = -1;
  std::intptr_t handle_ = kInvalid;
};

// Each step fails with the system's text.
// A socket listening on 127.0.0.1 at a port the system chooses.
Result<Socket> listen_on_loopback();
Status make_non_blocking(const Socket& socket);
Result<std::uint16_t> local_port(const Socket& socket);

// Waits at most `limit` until one of `sockets` has something to read (a
// connection to accept, bytes, or the peer's close). Fills `readable` in
// the same order.
Status wait_readable(const std::vector<const Socket*>& sockets, std::chrono::milliseconds limit,
                     std::vector<bool>& readable);

// A connection waiting on `listener`; nullopt when none is waiting or the
// peer gave up before it was accepted.
Result<std::optional<Socket>> accept_connection(const Socket& listener);

// What has arrived on `connection`, at most `limit` bytes, without waiting;
// empty when the peer closed, an error when it reset.
Result<std::string> receive_available(const Socket& connection, std::size_t limit);

// Writes all of `data`.
Status send_all(const Socket& connection, std::string_view data);

}  // namespace lumeno::platform
