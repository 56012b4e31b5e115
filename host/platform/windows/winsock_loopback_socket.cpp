#include <winsock2.h>
#include <ws2tcpip.h>

#include <mutex>
#include <utility>

#include "platform/loopback_socket.h"
#include "platform/windows/wide_text.h"

namespace lumeno::platform {
namespace {

Error socket_error() { return Error{system_error_text(static_cast<DWORD>(WSAGetLastError()))}; }

SOCKET socket_of(const Socket& socket) { return static_cast<SOCKET>(socket.handle()); }

// Winsock needs starting once per process; it stays started until exit.
Status start_winsock() {
  static int started = [] {
    WSADATA data;
    return WSAStartup(MAKEWORD(2, 2), &data);
  }();
  if (started != 0) return Error{system_error_text(static_cast<DWORD>(started))};
  return {};
}

}  // namespace

void Socket::close() {
  if (valid()) ::closesocket(static_cast<SOCKET>(std::exchange(handle_, kInvalid)));
}

Result<Socket> listen_on_loopback() {
  Status started = start_winsock();
  if (!started.ok()) return Error{started.error()};
  // Not inherited by child processes (the browser hand-over among them).
  Socket listener(static_cast<std::intptr_t>(
      WSASocketW(AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT)));
  if (!listener.valid()) return socket_error();
  // Another program must not bind the same port and take the callback.
  BOOL exclusive = TRUE;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = 0;
  if (::setsockopt(socket_of(listener), SOL_SOCKET, SO_EXCLUSIVEADDRUSE,
                   reinterpret_cast<const char*>(&exclusive), sizeof exclusive) != 0 ||
      ::bind(socket_of(listener), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(socket_of(listener), SOMAXCONN) != 0) {
    return socket_error();
  }
  return listener;
}

Status make_non_blocking(const Socket& socket) {
  u_long on = 1;
  if (::ioctlsocket(socket_of(socket), FIONBIO, &on) != 0) return socket_error();
  return {};
}

Result<std::uint16_t> local_port(const Socket& socket) {
  sockaddr_in address{};
  int length = sizeof address;
  if (::getsockname(socket_of(socket), reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    return socket_error();
  }
  return ntohs(address.sin_port);
}

Status wait_readable(const std::vector<const Socket*>& sockets, std::chrono::milliseconds limit,
                     std::vector<bool>& readable) {
  std::vector<WSAPOLLFD> polled;
  for (const Socket* socket : sockets) polled.push_back({socket_of(*socket), POLLRDNORM, 0});
  readable.assign(sockets.size(), false);
  if (::WSAPoll(polled.data(), static_cast<ULONG>(polled.size()), static_cast<INT>(limit.count())) ==
      SOCKET_ERROR) {
    return socket_error();
  }
  for (std::size_t i = 0; i < polled.size(); ++i) readable[i] = polled[i].revents != 0;
  return {};
}

Result<std::optional<Socket>> accept_connection(const Socket& listener) {
  Socket connection(static_cast<std::intptr_t>(::accept(socket_of(listener), nullptr, nullptr)));
  if (!connection.valid()) {
    const int error = WSAGetLastError();
    // A peer that reset before it was accepted is no reason to stop.
    if (error == WSAEWOULDBLOCK || error == WSAECONNRESET || error == WSAEINTR) return std::optional<Socket>();
    return Error{system_error_text(static_cast<DWORD>(error))};
  }
  // An accepted socket inherits the listener's non-blocking mode; the answer
  // is written whole, as on the other platform.
  u_long off = 0;
  if (::ioctlsocket(socket_of(connection), FIONBIO, &off) != 0) return socket_error();
  return std::optional<Socket>(std::move(connection));
}

Result<std::string> receive_available(const Socket& connection, std::size_t limit) {
  // Only called once the connection is readable, so this returns at once.
  std::string bytes(limit, '\0');
  const int received = ::recv(socket_of(connection), bytes.data(), static_cast<int>(bytes.size()), 0);
  if (received == SOCKET_ERROR) return socket_error();
  bytes.resize(static_cast<std::size_t>(received));
  return bytes;
}

Status send_all(const Socket& connection, std::string_view data) {
  while (!data.empty()) {
    const int sent = ::send(socket_of(connection), data.data(), static_cast<int>(data.size()), 0);
    if (sent == SOCKET_ERROR) return socket_error();
    data.remove_prefix(static_cast<std::size_t>(sent));
  }
  return {};
}

}  // namespace lumeno::platform
