// Linux backend of the single instance: the process that holds an exclusive
// flock on `instance.lock` in the data directory is the running one; it
// listens on the Unix socket `instance.sock` beside it. The kernel drops the
// lock when the process ends however it ends, so a crash leaves no stale
// claim, only a socket file the next holder replaces.
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>
#include <system_error>
#include <thread>
#include <utility>

#include "platform/paths.h"
#include "platform/single_instance.h"

namespace lumeno::platform {
namespace {

// Time to find the running process's socket: it may be between taking the
// lock and listening, or ending.
constexpr auto kFindLimit = std::chrono::seconds(5);
constexpr auto kRetryPause = std::chrono::milliseconds(50);
// The running process answers once its main loop has carried the request
// out, which waits for its window while it is still starting.
constexpr int kAnswerLimitSeconds = 30;
// A peer that connects and sends nothing holds up the next one this long.
constexpr int kRequestLimitSeconds = 2;


Error os_error(const std::string& context, int error) {
  return Error{context + ": " + std::system_category().message(error)};
}

// Owns one descriptor.
class Descriptor {
 public:
  explicit Descriptor(int fd = -1) : fd_(fd) {}
  Descriptor(Descriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Descriptor& operator=(Descriptor&& other) noexcept {
    std::swap(fd_, other.fd_);
    return *this;
  }
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }

 private:
  int fd_;
};

void set_timeout(int fd, int option, int seconds) {
  timeval limit{seconds, 0};
  ::setsockopt(fd, SOL_SOCKET, option, &limit, sizeof limit);
}

// Reads up to `limit` bytes or to the first line feed (not kept); false when
// the peer sent more, nothing in time, or broke off.
bool read_line(int fd, std::size_t limit, std::string& line) {
  line.clear();
  char byte = 0;
  for (;;) {
    const ssize_t got = ::read(fd, &byte, 1);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    if (byte == '\n') return true;
    if (line.size() == limit) return false;
    line += byte;
  }
}

bool write_all(int fd, const std::string& text) {
  std::size_t sent = 0;
  while (sent < text.size()) {
    const ssize_t wrote = ::send(fd, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) return false;
    sent += static_cast<std::size_t>(wrote);
  }
  return true;
}

// Only a process of the same user may ask; the socket's folder is private
// too, but may have been left open by an earlier version until set-up fixes it.
bool same_user(int fd) {
  ucred peer{};
  socklen_t length = sizeof peer;
  return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) == 0 && peer.uid == ::getuid();
}

class UnixSocketChannel final : public InstanceChannel {
 public:
  UnixSocketChannel(Descriptor lock, Descriptor listener, std::string socket_path, Descriptor wake)
      : lock_(std::move(lock)),
        listener_(std::move(listener)),
        socket_path_(std::move(socket_path)),
        wake_(std::move(wake)) {}

  ~UnixSocketChannel() override {
    const std::uint64_t one = 1;
    (void)::write(wake_.get(), &one, sizeof one);
    if (thread_.joinable()) thread_.join();
    // Removed while the lock is still held, so it cannot be a successor's.
    ::unlink(socket_path_.c_str());
  }

  void serve(InstanceRequestHandler handler) override {
    thread_ = std::thread([this, handler = std::move(handler)] { answer_requests(handler); });
  }

 private:
  void answer_requests(const InstanceRequestHandler& handler) {
    for (;;) {
      pollfd polled[2] = {{listener_.get(), POLLIN, 0}, {wake_.get(), POLLIN, 0}};
      if (::poll(polled, 2, -1) < 0) {
        if (errno == EINTR) continue;
        return;
      }
      if (polled[1].revents != 0) return;
      auto connection = std::make_shared<Descriptor>(::accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC));
      if (!connection->valid() || !same_user(connection->get())) continue;
      set_timeout(connection->get(), SO_RCVTIMEO, kRequestLimitSeconds);
      std::string request;
      if (!read_line(connection->get(), kMaxInstanceRequestBytes, request)) continue;
      handler(request, [connection](const Status& outcome) {
        (void)write_all(connection->get(), instance_answer_line(outcome) + "\n");
      });
    }
  }

  Descriptor lock_;
  Descriptor listener_;
  std::string socket_path_;
  Descriptor wake_;
  std::thread thread_;
};

Result<Descriptor> listen_at(const sockaddr_un& address) {
  Descriptor listener(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!listener.valid()) return os_error("create instance socket", errno);
  ::unlink(address.sun_path);  // left by a process that ended without removing it
  if (::bind(listener.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) < 0 ||
      ::chmod(address.sun_path, 0600) < 0 || ::listen(listener.get(), 8) < 0) {
    return os_error(std::string("listen on ") + address.sun_path, errno);
  }
  return listener;
}

enum class HandOver { done, nobody_listens };

// Sends `request` to the process listening at `address` and reads its answer.
Result<HandOver> hand_over(const sockaddr_un& address, const std::string& request) {
  Descriptor connection(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!connection.valid()) return os_error("create instance socket", errno);
  if (::connect(connection.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) < 0) {
    if (errno == ENOENT || errno == ECONNREFUSED) return HandOver::nobody_listens;
    return os_error(std::string("connect to ") + address.sun_path, errno);
  }
  set_timeout(connection.get(), SO_RCVTIMEO, kAnswerLimitSeconds);
  std::string answer;
  if (!write_all(connection.get(), request + "\n") ||
      !read_line(connection.get(), 4096, answer)) {
    return Error{"the running Lumeno did not answer"};
  }
  Status outcome = instance_answer_outcome(answer);
  if (!outcome.ok()) return Error{outcome.error()};
  return HandOver::done;
}

}  // namespace

Result<std::unique_ptr<InstanceChannel>> claim_instance_or_hand_over(const std::string& data_dir,
                                                                     const std::string& request) {
  Status created = create_private_directory(data_dir);
  if (!created.ok()) return prefixed("create data directory " + data_dir, created.error());
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string socket_path = data_dir + "/instance.sock";
  if (socket_path.size() >= sizeof address.sun_path) {
    return Error{"the data directory's path is too long for its instance socket: " + socket_path};
  }
  std::memcpy(address.sun_path, socket_path.c_str(), socket_path.size() + 1);

  const std::string lock_path = data_dir + "/instance.lock";
  Descriptor lock(::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
  if (!lock.valid()) return os_error("open " + lock_path, errno);
  const auto deadline = std::chrono::steady_clock::now() + kFindLimit;
  for (;;) {
    if (::flock(lock.get(), LOCK_EX | LOCK_NB) == 0) {
      Result<Descriptor> listener = listen_at(address);
      if (!listener.ok()) return Error{listener.error()};
      Descriptor wake(::eventfd(0, EFD_CLOEXEC));
      if (!wake.valid()) return os_error("create instance wake-up", errno);
      return std::unique_ptr<InstanceChannel>(new UnixSocketChannel(
          std::move(lock), std::move(listener).value(), socket_path, std::move(wake)));
    }
    if (errno != EWOULDBLOCK && errno != EINTR) return os_error("lock " + lock_path, errno);
    Result<HandOver> handed = hand_over(address, request);
    if (!handed.ok()) return Error{handed.error()};
    if (handed.value() == HandOver::done) return std::unique_ptr<InstanceChannel>();
    if (std::chrono::steady_clock::now() > deadline) {
      return Error{"another Lumeno holds " + data_dir + " but does not answer"};
    }
    std::this_thread::sleep_for(kRetryPause);
  }
}

}  // namespace lumeno::platform
