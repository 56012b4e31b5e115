// Windows backend of the single instance: the process that created the named
// mutex "Local\lumeno-<key>" is the running one, where <key> is the hex SHA-256
// of the data directory's full path; it answers on the named pipe
// "\\.\pipe\lumeno-<key>". Ownership of a mutex belongs to a thread and is
// recursive, so the claim is the mutex's existence, not its ownership: it
// lasts while the holder keeps its handle, and the system closes that handle
// when the process ends however it ends, so a crash leaves no stale claim.
#include <windows.h>
#include <sddl.h>

#include <chrono>
#include <memory>
#include <thread>
#include <utility>

#include "platform/paths.h"
#include "platform/sha256.h"
#include "platform/single_instance.h"
#include "platform/windows/wide_text.h"

namespace lumeno::platform {
namespace {

using Clock = std::chrono::steady_clock;

// Time to find the running process's pipe: it may be between creating the
// mutex and the pipe, or ending.
constexpr auto kFindLimit = std::chrono::seconds(5);
constexpr auto kRetryPause = std::chrono::milliseconds(50);
// The running process answers once its main loop has carried the request
// out, which waits for its window while it is still starting.
constexpr auto kAnswerLimit = std::chrono::seconds(30);
// A peer that connects and sends nothing holds up the next one this long.
constexpr auto kRequestLimit = std::chrono::seconds(2);
constexpr DWORD kPipeBufferBytes = 4096;


Error os_error(const std::string& context, DWORD error) { return prefixed(context, system_error_text(error)); }

// Owns one kernel handle.
class Handle {
 public:
  explicit Handle(HANDLE handle = nullptr) : handle_(handle == INVALID_HANDLE_VALUE ? nullptr : handle) {}
  Handle(Handle&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}
  Handle& operator=(Handle&& other) noexcept {
    std::swap(handle_, other.handle_);
    return *this;
  }
  ~Handle() {
    if (handle_ != nullptr) CloseHandle(handle_);
  }
  HANDLE get() const { return handle_; }
  bool valid() const { return handle_ != nullptr; }

 private:
  HANDLE handle_;
};

// INFINITE for Clock::time_point::max().
DWORD milliseconds_until(Clock::time_point deadline) {
  if (deadline == Clock::time_point::max()) return INFINITE;
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left > 0 ? static_cast<DWORD>(left) : 0;
}

// Waits for overlapped I/O that `started` began on `handle` until `deadline`
// or until `stop` (when given) is set, and cancels it then. Pipe handles are
// opened overlapped because a synchronous pipe read cannot be given a time limit.
bool finish_io(HANDLE handle, OVERLAPPED& io, BOOL started, Clock::time_point deadline, HANDLE stop,
               DWORD& transferred) {
  if (!started && GetLastError() != ERROR_IO_PENDING) return false;
  const HANDLE events[2] = {io.hEvent, stop};
  if (WaitForMultipleObjects(stop != nullptr ? 2 : 1, events, FALSE, milliseconds_until(deadline)) !=
      WAIT_OBJECT_0) {
    CancelIoEx(handle, &io);
    GetOverlappedResult(handle, &io, &transferred, TRUE);  // the buffer is in use until it is cancelled
    return false;
  }
  return GetOverlappedResult(handle, &io, &transferred, FALSE) != 0;
}

// Reads up to `limit` bytes or to the first line feed (not kept); false when
// the peer sent more, nothing in time, or broke off.
bool read_line(HANDLE pipe, std::size_t limit, Clock::time_point deadline, HANDLE stop, std::string& line) {
  Handle event(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  if (!event.valid()) return false;
  line.clear();
  for (;;) {
    char byte = 0;
    OVERLAPPED io{};
    io.hEvent = event.get();
    DWORD got = 0;
    if (!finish_io(pipe, io, ReadFile(pipe, &byte, 1, nullptr, &io), deadline, stop, got) || got != 1) {
      return false;
    }
    if (byte == '\n') return true;
    if (line.size() == limit) return false;
    line += byte;
  }
}

bool write_all(HANDLE pipe, const std::string& text, Clock::time_point deadline) {
  Handle event(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  if (!event.valid()) return false;
  OVERLAPPED io{};
  io.hEvent = event.get();
  DWORD wrote = 0;
  return finish_io(pipe, io, WriteFile(pipe, text.data(), static_cast<DWORD>(text.size()), nullptr, &io),
                   deadline, nullptr, wrote) &&
         wrote == text.size();
}

struct Names {
  std::wstring mutex;
  std::wstring pipe;
};

// Named after the full path, so that spellings of one folder that differ in
// separators, "." parts or letter case (Windows file names ignore it) meet.
Result<Names> names_for(const std::string& data_dir) {
  const std::wstring dir = widen(data_dir);
  const DWORD size = GetFullPathNameW(dir.c_str(), 0, nullptr, nullptr);
  std::wstring full(size, L'\0');
  const DWORD length = size == 0 ? 0 : GetFullPathNameW(dir.c_str(), size, full.data(), nullptr);
  if (length == 0 || length >= size) return os_error("resolve " + data_dir, GetLastError());
  full.resize(length);
  while (full.size() > 3 && full.back() == L'\\') full.pop_back();
  CharUpperBuffW(full.data(), static_cast<DWORD>(full.size()));
  static constexpr wchar_t kHex[] = L"0123456789abcdef";
  std::wstring key;
  for (unsigned char byte : sha256(*narrow(full))) {
    key += kHex[byte >> 4];
    key += kHex[byte & 0x0f];
  }
  return Names{L"Local\\lumeno-" + key, L"\\\\.\\pipe\\lumeno-" + key};
}

// The pipe admits the user alone: its default access list lets every
// account open it for reading. SDDL is the documented short form of a
// descriptor: protected ("P") from inherited entries, all access ("GA") for
// the user's SID.
Result<std::wstring> user_only_descriptor() {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) {
    return os_error("read the Windows user", GetLastError());
  }
  Handle owned_token(token);
  DWORD size = 0;
  GetTokenInformation(token, TokenUser, nullptr, 0, &size);
  std::unique_ptr<unsigned char[]> user(new unsigned char[size]);
  wchar_t* sid = nullptr;
  if (!GetTokenInformation(token, TokenUser, user.get(), size, &size) ||
      !ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(user.get())->User.Sid, &sid)) {
    return os_error("read the Windows user", GetLastError());
  }
  std::wstring descriptor = L"D:P(A;;GA;;;" + std::wstring(sid) + L")";
  LocalFree(sid);
  return descriptor;
}

// A new instance of the pipe, listening; `first` fails with
// ERROR_ACCESS_DENIED when a pipe of that name exists already.
Handle create_pipe(const std::wstring& name, const std::wstring& descriptor, bool first) {
  SECURITY_ATTRIBUTES security{};
  security.nLength = sizeof security;
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(descriptor.c_str(), SDDL_REVISION_1,
                                                            &security.lpSecurityDescriptor, nullptr)) {
    return Handle();
  }
  Handle pipe(CreateNamedPipeW(
      name.c_str(), PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED | (first ? FILE_FLAG_FIRST_PIPE_INSTANCE : 0),
      PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, PIPE_UNLIMITED_INSTANCES,
      kPipeBufferBytes, kPipeBufferBytes, 0, &security));
  const DWORD error = GetLastError();
  LocalFree(security.lpSecurityDescriptor);
  SetLastError(error);
  return pipe;
}

class NamedPipeChannel final : public InstanceChannel {
 public:
  NamedPipeChannel(Handle mutex, Handle pipe, std::wstring pipe_name, std::wstring descriptor, Handle stop)
      : mutex_(std::move(mutex)),
        pipe_(std::move(pipe)),
        pipe_name_(std::move(pipe_name)),
        descriptor_(std::move(descriptor)),
        stop_(std::move(stop)) {}

  ~NamedPipeChannel() override {
    SetEvent(stop_.get());
    if (thread_.joinable()) thread_.join();
  }

  void serve(InstanceRequestHandler handler) override {
    thread_ = std::thread([this, handler = std::move(handler)] { answer_requests(handler); });
  }

 private:
  void answer_requests(const InstanceRequestHandler& handler) {
    Handle event(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    while (event.valid() && pipe_.valid()) {
      OVERLAPPED io{};
      io.hEvent = event.get();
      DWORD ignored = 0;
      // A client that came before this call is connected already.
      const BOOL connected = ConnectNamedPipe(pipe_.get(), &io);
      if (!connected && GetLastError() != ERROR_PIPE_CONNECTED &&
          !finish_io(pipe_.get(), io, FALSE, Clock::time_point::max(), stop_.get(), ignored)) {
        if (WaitForSingleObject(stop_.get(), 0) == WAIT_OBJECT_0) return;
        DisconnectNamedPipe(pipe_.get());  // the client left before it was answered
        continue;
      }
      // The next instance listens while this one is answered, so the name
      // never goes away while this process runs; the connected one closes
      // with the last copy of its answer.
      auto connection = std::make_shared<Handle>(std::move(pipe_));
      pipe_ = create_pipe(pipe_name_, descriptor_, false);
      std::string request;
      if (!read_line(connection->get(), kMaxInstanceRequestBytes, Clock::now() + kRequestLimit, stop_.get(),
                     request)) {
        continue;
      }
      handler(request, [connection](const Status& outcome) {
        (void)write_all(connection->get(), instance_answer_line(outcome) + "\n", Clock::now() + kRequestLimit);
      });
    }
  }

  // Declared first so that it closes last: a successor that finds the
  // mutex gone finds the pipe name free.
  Handle mutex_;
  Handle pipe_;  // the instance that waits for the next client
  std::wstring pipe_name_;
  std::wstring descriptor_;
  Handle stop_;
  std::thread thread_;
};

enum class HandOver { done, nobody_listens };

// Sends `request` to the process answering on `pipe_name` and reads its answer.
Result<HandOver> hand_over(const std::wstring& pipe_name, const std::string& request) {
  const std::string shown_name = *narrow(pipe_name);
  const auto answer_deadline = Clock::now() + kAnswerLimit;
  Handle pipe;
  while (!pipe.valid()) {
    // SECURITY_IDENTIFICATION: whoever serves the pipe may learn who asks, not act as them.
    pipe = Handle(CreateFileW(pipe_name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                              FILE_FLAG_OVERLAPPED | SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION, nullptr));
    if (pipe.valid()) break;
    DWORD error = GetLastError();
    // Every instance is busy with an earlier start: wait for a free one.
    if (error == ERROR_PIPE_BUSY && WaitNamedPipeW(pipe_name.c_str(), milliseconds_until(answer_deadline))) {
      continue;
    }
    if (error == ERROR_PIPE_BUSY) error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND) return HandOver::nobody_listens;
    if (error == ERROR_SEM_TIMEOUT) return Error{"the running Lumeno did not answer"};
    return os_error("connect to " + shown_name, error);
  }
  std::string answer;
  if (!write_all(pipe.get(), request + "\n", answer_deadline) ||
      !read_line(pipe.get(), 4096, answer_deadline, nullptr, answer)) {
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
  Result<Names> names = names_for(data_dir);
  if (!names.ok()) return Error{names.error()};
  Result<std::wstring> descriptor = user_only_descriptor();
  if (!descriptor.ok()) return Error{descriptor.error()};
  const std::string mutex_name = *narrow(names.value().mutex);

  const auto deadline = Clock::now() + kFindLimit;
  for (;;) {
    Handle mutex(CreateMutexW(nullptr, FALSE, names.value().mutex.c_str()));
    const DWORD mutex_error = GetLastError();
    if (!mutex.valid()) return os_error("create " + mutex_name, mutex_error);
    if (mutex_error != ERROR_ALREADY_EXISTS) {
      Handle pipe = create_pipe(names.value().pipe, descriptor.value(), true);
      const DWORD pipe_error = GetLastError();
      if (pipe.valid()) {
        Handle stop(CreateEventW(nullptr, TRUE, FALSE, nullptr));
        if (!stop.valid()) return os_error("create instance wake-up", GetLastError());
        return std::unique_ptr<InstanceChannel>(new NamedPipeChannel(
            std::move(mutex), std::move(pipe), names.value().pipe, std::move(descriptor).value(),
            std::move(stop)));
      }
      // A pipe of that name with no mutex beside it: an ending holder's
      // last instance, or a holder in another session of this user, which
      // then runs for this data directory.
      if (pipe_error != ERROR_ACCESS_DENIED && pipe_error != ERROR_PIPE_BUSY) {
        return os_error("listen on " + *narrow(names.value().pipe), pipe_error);
      }
    }
    // Our own handle would keep the mutex alive after the holder ends.
    mutex = Handle();
    Result<HandOver> handed = hand_over(names.value().pipe, request);
    if (!handed.ok()) return Error{handed.error()};
    if (handed.value() == HandOver::done) return std::unique_ptr<InstanceChannel>();
    if (Clock::now() > deadline) {
      return Error{"another Lumeno holds " + data_dir + " but does not answer"};
    }
    std::this_thread::sleep_for(kRetryPause);
  }
}

}  // namespace lumeno::platform
