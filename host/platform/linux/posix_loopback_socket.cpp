/*
 * Gives the app a TCP listener on the IPv4 loopback address at a port the kernel picks, and the
 * calls that use it. listen_on_loopback makes the socket, local_port reads back its port,
 * make_non_blocking and wait_readable let a caller wait on several sockets at once, and
 * accept_connection, receive_available and send_all move the bytes. Each failure becomes an Error
 * holding the system's message for errno.
 */
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <utility>

#include "platform/loopback_socket.h"

namespace lumeno::platform {
namespace {

Error os_error(int error) { return Error{std::system_category().message(error)}; }

int fd_of(const Socket& socket) { return static_cast<int>(socket.handle()); }

}  // namespace

void Socket::close() {
  // The handle is set to kInvalid before it is closed, so closing twice closes the descriptor only
  // once.
  if (valid()) ::close(static_cast<int>(std::exchange(handle_, kInvalid)));
}

Result<Socket> listen_on_loopback() {
  Socket listener(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!listener.valid()) return os_error(errno);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 asks the kernel for any free port; local_port reports which one it chose.
  address.sin_port = 0;
  if (::bind(fd_of(listener), reinterpret_cast<const sockaddr*>(&address), sizeof address) < 0 ||
      ::listen(fd_of(listener), SOMAXCONN) < 0) {
    return os_error(errno);
  }
  return listener;
}

Status make_non_blocking(const Socket& socket) {
  const int flags = ::fcntl(fd_of(socket), F_GETFL);
  if (flags < 0 || ::fcntl(fd_of(socket), F_SETFL, flags | O_NONBLOCK) < 0) return os_error(errno);
  return {};
}

Result<std::uint16_t> local_port(const Socket& socket) {
  sockaddr_in address{};
  socklen_t length = sizeof address;
  if (::getsockname(fd_of(socket), reinterpret_cast<sockaddr*>(&address), &length) < 0) {
    return os_error(errno);
  }
  return ntohs(address.sin_port);
}

Status wait_readable(const std::vector<const Socket*>& sockets, std::chrono::milliseconds limit,
                     std::vector<bool>& readable) {
  std::vector<pollfd> polled;
  for (const Socket* socket : sockets) polled.push_back({fd_of(*socket), POLLIN, 0});
  readable.assign(sockets.size(), false);
  if (::poll(polled.data(), polled.size(), static_cast<int>(limit.count())) < 0) {
    // A signal cut the wait short: nothing is ready yet.
    if (errno == EINTR) return {};
    return os_error(errno);
  }
  // Any event counts, POLLHUP and POLLERR included, so a closed or failed socket shows as readable
  // and the next receive reports it.
  for (std::size_t i = 0; i < polled.size(); ++i) readable[i] = polled[i].revents != 0;
  return {};
}

Result<std::optional<Socket>> accept_connection(const Socket& listener) {
  Socket connection(::accept4(fd_of(listener), nullptr, nullptr, SOCK_CLOEXEC));
  if (connection.valid()) return std::optional<Socket>(std::move(connection));
  const int error = errno;
  // A peer that reset before it was accepted is no reason to stop.
  if (error == EAGAIN || error == EWOULDBLOCK || error == EINTR || error == ECONNABORTED) {
    return std::optional<Socket>();
  }
  return os_error(error);
}

Result<std::string> receive_available(const Socket& connection, std::size_t limit) {
  // The buffer starts at `limit` bytes and is cut to what arrived; an empty result means the peer
  // closed its side (or `limit` was 0).
  std::string bytes(limit, '\0');
  ssize_t received = 0;
  do {
    received = ::recv(fd_of(connection), bytes.data(), bytes.size(), MSG_DONTWAIT);
  } while (received < 0 && errno == EINTR);
  if (received < 0) return os_error(errno);
  bytes.resize(static_cast<std::size_t>(received));
  return bytes;
}

Status send_all(const Socket& connection, std::string_view data) {
  while (!data.empty()) {
    // MSG_NOSIGNAL: a peer gone away is an error here, not a SIGPIPE.
    const ssize_t sent = ::send(fd_of(connection), data.data(), data.size(), MSG_NOSIGNAL);
    if (sent < 0) {
      if (errno == EINTR) continue;
      return os_error(errno);
    }
    // send may take only part of the data: of 10 bytes with 4 sent, the next pass sends the
    // remaining 6.
    data.remove_prefix(static_cast<std::size_t>(sent));
  }
  return {};
}

}  // namespace lumeno::platform
