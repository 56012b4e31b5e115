// X11 backend of the clipboard: the CLIPBOARD selection. A serving thread
// owns one connection and a window of its own and answers other clients'
// selection requests, first with the lent text, then with the user's saved
// content until another client takes the selection. Saving the content runs
// on the lending thread, on a connection of its own, so a slow owner never
// holds up the serving.
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <utility>
#include <vector>

#include "bridge/text.h"
#include "platform/clipboard.h"
#include "platform/linux/x11_support.h"

namespace lumeno::platform {
namespace {

using Clock = std::chrono::steady_clock;

// An owner that does not answer a request (or send the next piece of its
// data) within this counts as holding nothing for it; saving asks for no
// further format after kSaveTimeout.
constexpr auto kRequestTimeout = std::chrono::seconds(1);
constexpr auto kSaveTimeout = std::chrono::seconds(3);
// A requestor that takes no piece of an incremental transfer within this
// has gone away.
constexpr auto kTransferTimeout = std::chrono::seconds(5);
// After the lent text is read, the paste is over once no request has come
// for kQuietAfterRead, or kAfterReadLimit after the read at the latest.
constexpr auto kQuietAfterRead = std::chrono::milliseconds(150);
constexpr auto kAfterReadLimit = std::chrono::seconds(1);
// What is saved at most, summed over the formats, in bytes on the wire.
constexpr std::size_t kSaveLimit = 32u << 20;

// Xlib reports request errors to one process-wide handler: GDK's in the
// app (which drops errors of connections GDK did not open, should it put
// itself back over this one), Xlib's, which exits, in a program without GDK.
// Requests to another client's window fail whenever that window goes away
// first, so errors on the clipboard's connections are dropped here; every
// other connection's go to the handler installed before.
class QuietErrors {
 public:
  static void add(Display* display) {
    std::lock_guard lock(mutex_);
    if (!installed_) {
      previous_ = XSetErrorHandler(&QuietErrors::on_error);
      installed_ = true;
    }
    displays_.insert(display);
  }
  static void remove(Display* display) {
    std::lock_guard lock(mutex_);
    displays_.erase(display);
  }

 private:
  static int on_error(Display* display, XErrorEvent* event) {
    XErrorHandler previous = nullptr;
    {
      std::lock_guard lock(mutex_);
      if (displays_.count(display) != 0) return 0;
      previous = previous_;
    }
    return previous != nullptr ? previous(display, event) : 0;
  }

  static inline std::mutex mutex_;
  static inline bool installed_ = false;
  static inline XErrorHandler previous_ = nullptr;
  static inline std::set<Display*> displays_;
};

// A connection whose request errors are dropped, with an unmapped window of
// its own that receives selection events.
struct Connection {
  x11::DisplayPtr display;
  Window window = None;

  static Result<Connection> open() {
    Result<x11::DisplayPtr> opened = x11::open_display();
    if (!opened.ok()) return prefixed("cannot use the clipboard", opened.error());
    Connection connection;
    connection.display = std::move(opened).value();
    Display* d = connection.display.get();
    QuietErrors::add(d);
    connection.window = XCreateSimpleWindow(d, DefaultRootWindow(d), -10, -10, 1, 1, 0, 0, 0);
    XSelectInput(d, connection.window, PropertyChangeMask);
    return connection;
  }

  Connection() = default;
  Connection(Connection&&) = default;
  Connection& operator=(Connection&&) = default;
  ~Connection() {
    // Closing waits for the server, whose late errors are still ours.
    Display* d = display.get();
    display.reset();
    if (d != nullptr) QuietErrors::remove(d);
  }
};

// One format of the clipboard's content: the target's name, the type and
// format its data came with, and the data as Xlib holds it (format 16 as
// shorts, format 32 as longs).
struct Target {
  Atom name = None;
  Atom type = None;
  int format = 8;
  std::vector<unsigned char> data;
};
using Content = std::vector<Target>;

std::size_t item_size(int format) {
  return format == 32 ? sizeof(long) : format == 16 ? sizeof(short) : 1;
}

// The most data one ChangeProperty request of ours carries, in bytes on the
// wire: what the server takes, and not over 1 MiB, as common owners do, so
// that a large image does not hold up the server's other clients; larger
// data goes in pieces. A lent text (at most 100,000 bytes) always fits.
std::size_t max_property_bytes(Display* display) {
  long units = XExtendedMaxRequestSize(display);
  if (units == 0) units = XMaxRequestSize(display);
  return std::min<std::size_t>(static_cast<std::size_t>(units) * 4 - 64, 1u << 20);
}

// `text` in ISO Latin-1, the STRING target's encoding: every character
// outside it becomes '?'.
std::string latin1(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    const Utf8Sequence sequence = utf8_sequence_at(text, i);
    const auto lead = static_cast<unsigned char>(text[i]);
    if (sequence.length == 1 && lead < 0x80) {
      out += static_cast<char>(lead);
    } else if (sequence.valid && sequence.length == 2 && lead <= 0xC3) {
      out += static_cast<char>(((lead & 0x1F) << 6) |
                               (static_cast<unsigned char>(text[i + 1]) & 0x3F));
    } else {
      out += '?';
    }
    i += sequence.length;
  }
  return out;
}

struct Atoms {
  Atom clipboard, targets, multiple, timestamp, incr, utf8_string, text, text_plain_utf8, transfer,
      clock;

  explicit Atoms(Display* d)
      : clipboard(x11::atom(d, "CLIPBOARD")),
        targets(x11::atom(d, "TARGETS")),
        multiple(x11::atom(d, "MULTIPLE")),
        timestamp(x11::atom(d, "TIMESTAMP")),
        incr(x11::atom(d, "INCR")),
        utf8_string(x11::atom(d, "UTF8_STRING")),
        text(x11::atom(d, "TEXT")),
        text_plain_utf8(x11::atom(d, "text/plain;charset=utf-8")),
        transfer(x11::atom(d, "LUMENO_CLIPBOARD")),
        clock(x11::atom(d, "LUMENO_CLOCK")) {
    for (const char* name :
         {"TARGETS", "MULTIPLE", "TIMESTAMP", "SAVE_TARGETS", "DELETE", "INSERT_SELECTION",
          "INSERT_PROPERTY", "LENGTH", "LIST_LENGTH", "HOST_NAME", "CLIENT_WINDOW", "PROCESS",
          "TASK", "USER", "OWNER_OS", "CLASS", "NAME", "SPAN"}) {
      not_content.push_back(x11::atom(d, name));
    }
  }

  // Targets that ask the owner to do something or describe the selection
  // rather than hold its content: never saved.
  std::vector<Atom> not_content;

  bool is_content(Atom target) const {
    return target != None &&
           std::find(not_content.begin(), not_content.end(), target) == not_content.end();
  }
};

Content text_content(const Atoms& atoms, const std::string& text) {
  auto bytes = [](const std::string& s) { return std::vector<unsigned char>(s.begin(), s.end()); };
  return {
      {atoms.utf8_string, atoms.utf8_string, 8, bytes(text)},
      {atoms.text_plain_utf8, atoms.text_plain_utf8, 8, bytes(text)},
      {atoms.text, atoms.utf8_string, 8, bytes(text)},
      {XA_STRING, XA_STRING, 8, bytes(latin1(text))},
  };
}

// ---- Saving: asking the current owner for every format it offers ----

// Waits for the first event on `display` that `matches`, at most until
// `deadline`; every other event is dropped (the connection serves nothing).
template <typename Matches>
std::optional<XEvent> next_event(Display* display, Clock::time_point deadline, Matches matches) {
  for (;;) {
    while (XPending(display) > 0) {
      XEvent event;
      XNextEvent(display, &event);
      if (matches(event)) return event;
    }
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return std::nullopt;
    pollfd fd{ConnectionNumber(display), POLLIN, 0};
    poll(&fd, 1, static_cast<int>(left.count()) + 1);
  }
}

struct Property {
  Atom type = None;
  int format = 0;
  std::vector<unsigned char> data;
  std::size_t wire_bytes = 0;
  bool complete = true;  // false when longer than asked for
};

// Reads and deletes `window`'s `property`, at most `limit` bytes on the wire.
Property take_property(Display* d, Window window, Atom property, std::size_t limit) {
  Property result;
  unsigned long count = 0, remaining = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(d, window, property, 0, static_cast<long>(limit / 4), True,
                         AnyPropertyType, &result.type, &result.format, &count, &remaining,
                         &data) != Success) {
    return Property{};
  }
  if (data != nullptr) {
    result.data.assign(data, data + count * item_size(result.format));
    XFree(data);
  }
  result.wire_bytes = count * (result.format / 8);
  result.complete = remaining == 0;
  if (!result.complete) XDeleteProperty(d, window, property);
  return result;
}

class Saver {
 public:
  Saver(Connection& connection, const Atoms& atoms)
      : d_(connection.display.get()),
        window_(connection.window),
        atoms_(atoms),
        deadline_(Clock::now() + kSaveTimeout) {}

  Content save() {
    Content content;
    if (XGetSelectionOwner(d_, atoms_.clipboard) == None) return content;
    // An owner that cannot list its formats may still have text.
    std::vector<Atom> targets = {atoms_.utf8_string, XA_STRING};
    if (std::optional<Target> offered = convert(atoms_.targets); offered && offered->format == 32) {
      const auto* names = reinterpret_cast<const unsigned long*>(offered->data.data());
      targets.assign(names, names + offered->data.size() / sizeof(long));
    }
    std::set<Atom> seen;
    for (Atom target : targets) {
      if (!atoms_.is_content(target) || !seen.insert(target).second) continue;
      if (Clock::now() >= deadline_ || silent_) break;
      std::optional<Target> converted = convert(target);
      if (converted) content.push_back(std::move(*converted));
    }
    return content;
  }

 private:
  // The owner's data for `target`, read incrementally when it says INCR;
  // nothing when it refuses, does not answer or exceeds what is left of the
  // limit.
  std::optional<Target> convert(Atom target) {
    XDeleteProperty(d_, window_, atoms_.transfer);
    XConvertSelection(d_, atoms_.clipboard, target, atoms_.transfer, window_, CurrentTime);
    XFlush(d_);
    std::optional<XEvent> notified = next_event(d_, request_deadline(), [&](const XEvent& e) {
      return e.type == SelectionNotify && e.xselection.requestor == window_ &&
             e.xselection.selection == atoms_.clipboard && e.xselection.target == target;
    });
    silent_ = !notified;
    if (!notified || notified->xselection.property == None) return std::nullopt;
    Property first = take_property(d_, window_, atoms_.transfer, left());
    if (!first.complete || first.type == None) return std::nullopt;
    Target result{target, first.type, first.format, std::move(first.data)};
    if (first.type == atoms_.incr) {
      // The owner now sends the data in pieces, each once we have deleted
      // the one before (take_property deleted the INCR marker).
      result.data.clear();
      std::size_t received = 0;
      for (;;) {
        std::optional<XEvent> piece =
            next_event(d_, Clock::now() + kRequestTimeout, [&](const XEvent& e) {
              return e.type == PropertyNotify && e.xproperty.window == window_ &&
                     e.xproperty.atom == atoms_.transfer && e.xproperty.state == PropertyNewValue;
            });
        Property part;
        if (piece) part = take_property(d_, window_, atoms_.transfer, left() - received);
        if (piece && part.type == None) continue;  // a notice of a property already taken
        if (!piece || !part.complete) {
          // The owner may still write the pieces we left into the property
          // the next request would use: ask for nothing more.
          deadline_ = Clock::now();
          return std::nullopt;
        }
        if (part.wire_bytes == 0) break;
        result.type = part.type;
        result.format = part.format;
        result.data.insert(result.data.end(), part.data.begin(), part.data.end());
        received += part.wire_bytes;
      }
      first.wire_bytes = received;
    }
    used_ += first.wire_bytes;
    return result;
  }

  Clock::time_point request_deadline() const {
    return std::min(deadline_, Clock::now() + kRequestTimeout);
  }
  std::size_t left() const { return kSaveLimit - used_; }

  Display* d_;
  Window window_;
  const Atoms& atoms_;
  Clock::time_point deadline_;
  std::size_t used_ = 0;
  bool silent_ = false;  // the owner did not answer: it will not answer later ones
};

// ---- Serving ----

struct LoanRecord {
  std::string text;
  bool read = false;   // guarded by Engine::mutex_
  bool ended = false;  // likewise
  Clock::time_point last_request;  // likewise: the latest request while offered
};

// A target sent in pieces to a requestor that reads it incrementally.
struct Transfer {
  Window requestor;
  Atom property;
  Target target;
  std::size_t sent_items = 0;
  Clock::time_point deadline;
};

class Engine : public std::enable_shared_from_this<Engine> {
 public:
  ~Engine() { stop(); }

  Result<std::unique_ptr<ClipboardLoan>> lend(const std::string& text);
  void end(const std::shared_ptr<LoanRecord>& record);
  void forget_reads(const std::shared_ptr<LoanRecord>& record);
  bool wait_until_read(const std::shared_ptr<LoanRecord>& record,
                       std::chrono::milliseconds timeout);

  // Gives the selection up and ends the serving thread.
  void stop();

 private:
  Status start();
  void loop();
  // Runs `work` on the serving thread and waits for it; nothing once the
  // thread has stopped.
  template <typename Work>
  auto call(Work work) -> std::optional<decltype(work())>;

  // Serving thread only, from here on.
  void handle(const XEvent& event);
  void answer(const XSelectionRequestEvent& request);
  bool convert(Window requestor, Atom target, Atom property);
  void send_piece(Transfer& transfer);
  void expire_transfers();
  Time server_time();
  bool owns();
  bool offer(Content content, std::shared_ptr<LoanRecord> loan);
  void release();

  // Held through a whole lend or end: they take turns.
  std::mutex lend_mutex_;
  std::optional<Connection> connection_;  // set once started
  std::optional<Atoms> atoms_;
  std::vector<std::shared_ptr<LoanRecord>> loans_;  // the active ones, oldest first
  Content saved_;                                   // the user's content while loans last

  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::function<void()>> work_;
  bool stopping_ = false;
  int wake_fd_ = -1;
  std::thread thread_;

  // The serving thread's own.
  Content offered_;
  std::shared_ptr<LoanRecord> offered_loan_;
  Time owned_since_ = CurrentTime;
  std::vector<Transfer> transfers_;
  std::size_t max_bytes_ = 0;
};

class X11ClipboardLoan final : public ClipboardLoan {
 public:
  X11ClipboardLoan(std::shared_ptr<Engine> engine, std::shared_ptr<LoanRecord> record)
      : engine_(std::move(engine)), record_(std::move(record)) {}
  ~X11ClipboardLoan() override { engine_->end(record_); }

  bool wait_until_read(std::chrono::milliseconds timeout) override {
    return engine_->wait_until_read(record_, timeout);
  }
  void forget_reads() override { engine_->forget_reads(record_); }

 private:
  std::shared_ptr<Engine> engine_;
  std::shared_ptr<LoanRecord> record_;
};

Status Engine::start() {
  if (connection_) return {};
  {
    std::lock_guard lock(mutex_);
    if (stopping_) return Error{"the clipboard has been closed"};
  }
  Result<Connection> opened = Connection::open();
  if (!opened.ok()) return Error{opened.error()};
  wake_fd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (wake_fd_ < 0) return Error{"cannot use the clipboard: no event descriptor"};
  connection_ = std::move(opened).value();
  Display* d = connection_->display.get();
  atoms_.emplace(d);
  max_bytes_ = max_property_bytes(d);
  thread_ = std::thread([this] { loop(); });
  return {};
}

void Engine::stop() {
  {
    std::lock_guard lock(mutex_);
    if (stopping_) return;
    stopping_ = true;
    for (const auto& loan : loans_) loan->ended = true;
  }
  changed_.notify_all();
  if (thread_.joinable()) {
    const uint64_t one = 1;
    (void)!write(wake_fd_, &one, sizeof one);
    thread_.join();
  }
  if (wake_fd_ >= 0) close(wake_fd_);
  wake_fd_ = -1;
  connection_.reset();
}

template <typename Work>
auto Engine::call(Work work) -> std::optional<decltype(work())> {
  using Value = decltype(work());
  std::optional<Value> value;
  bool done = false;
  {
    std::lock_guard lock(mutex_);
    if (stopping_ || !thread_.joinable()) return std::nullopt;
    work_.push_back([&] {
      Value result = work();
      std::lock_guard inner(mutex_);
      value = std::move(result);
      done = true;
      changed_.notify_all();
    });
    // Under the lock: stop() closes the descriptor once it has the lock.
    const uint64_t one = 1;
    (void)!write(wake_fd_, &one, sizeof one);
  }
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return done; });
  return value;
}

void Engine::loop() {
  Display* d = connection_->display.get();
  for (;;) {
    while (XPending(d) > 0) {
      XEvent event;
      XNextEvent(d, &event);
      handle(event);
    }
    std::deque<std::function<void()>> work;
    {
      std::lock_guard lock(mutex_);
      work.swap(work_);
      if (work.empty() && stopping_) break;
    }
    for (auto& item : work) item();
    expire_transfers();
    XFlush(d);
    // Work and replies may have left events in Xlib's queue, which poll
    // would not see.
    if (!work.empty() || XEventsQueued(d, QueuedAlready) > 0) continue;
    int timeout = -1;  // none while no transfer can expire
    for (const Transfer& transfer : transfers_) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(transfer.deadline - Clock::now());
      const int ms = static_cast<int>(std::max<long>(0, left.count() + 1));
      timeout = timeout < 0 ? ms : std::min(timeout, ms);
    }
    pollfd fds[2] = {{ConnectionNumber(d), POLLIN, 0}, {wake_fd_, POLLIN, 0}};
    poll(fds, 2, timeout);
    uint64_t count = 0;
    if (fds[1].revents & POLLIN) (void)!read(wake_fd_, &count, sizeof count);
  }
  release();  // now, rather than whenever the server notices the closed connection
}

Time Engine::server_time() {
  // A zero-length append changes nothing but reports the server's time.
  Display* d = connection_->display.get();
  XChangeProperty(d, connection_->window, atoms_->clock, XA_STRING, 8, PropModeAppend, nullptr, 0);
  XEvent event;
  do {
    XWindowEvent(d, connection_->window, PropertyChangeMask, &event);
  } while (event.xproperty.atom != atoms_->clock);
  return event.xproperty.time;
}

bool Engine::owns() {
  return XGetSelectionOwner(connection_->display.get(), atoms_->clipboard) == connection_->window;
}

bool Engine::offer(Content content, std::shared_ptr<LoanRecord> loan) {
  const Time time = server_time();
  XSetSelectionOwner(connection_->display.get(), atoms_->clipboard, connection_->window, time);
  if (!owns()) {
    offered_.clear();
    offered_loan_.reset();
    return false;
  }
  owned_since_ = time;
  offered_ = std::move(content);
  offered_loan_ = std::move(loan);
  return true;
}

void Engine::release() {
  if (owns()) {
    XSetSelectionOwner(connection_->display.get(), atoms_->clipboard, None, server_time());
    XSync(connection_->display.get(), False);  // given up before the loan's end returns
  }
  offered_.clear();
  offered_loan_.reset();
}

void Engine::handle(const XEvent& event) {
  if (event.type == SelectionRequest) {
    answer(event.xselectionrequest);
  } else if (event.type == SelectionClear && event.xselectionclear.selection == atoms_->clipboard) {
    // A clear from before our latest offer is stale.
    if (!owns()) {
      offered_.clear();
      offered_loan_.reset();
    }
  } else if (event.type == PropertyNotify && event.xproperty.state == PropertyDelete) {
    for (Transfer& transfer : transfers_) {
      if (transfer.requestor == event.xproperty.window &&
          transfer.property == event.xproperty.atom) {
        send_piece(transfer);
        break;
      }
    }
  }
}

void Engine::answer(const XSelectionRequestEvent& request) {
  if (offered_loan_) {
    std::lock_guard lock(mutex_);
    offered_loan_->last_request = Clock::now();
  }
  Display* d = connection_->display.get();
  XSelectionEvent reply{};
  reply.type = SelectionNotify;
  reply.display = d;
  reply.requestor = request.requestor;
  reply.selection = request.selection;
  reply.target = request.target;
  reply.time = request.time;
  reply.property = None;
  // Clients from before the property field existed leave it None.
  const Atom property = request.property != None ? request.property : request.target;
  const bool current = request.time == CurrentTime || request.time >= owned_since_;
  if (request.selection == atoms_->clipboard && request.owner == connection_->window && current &&
      !offered_.empty()) {
    if (request.target == atoms_->multiple) {
      // ICCCM: the property holds (target, property) pairs; a pair that
      // cannot be converted gets None as its target.
      Atom type = None;
      int format = 0;
      unsigned long count = 0, remaining = 0;
      unsigned char* data = nullptr;
      if (request.property != None &&
          XGetWindowProperty(d, request.requestor, request.property, 0, 1 << 16, False,
                             AnyPropertyType, &type, &format, &count, &remaining,
                             &data) == Success &&
          format == 32 && data != nullptr) {
        std::vector<unsigned long> pairs(
            reinterpret_cast<unsigned long*>(data),
            reinterpret_cast<unsigned long*>(data) + count - count % 2);
        for (std::size_t i = 0; i < pairs.size(); i += 2) {
          if (pairs[i] == atoms_->multiple || pairs[i + 1] == None ||
              !convert(request.requestor, pairs[i], pairs[i + 1])) {
            pairs[i] = None;
          }
        }
        XChangeProperty(d, request.requestor, request.property, type, 32, PropModeReplace,
                        reinterpret_cast<unsigned char*>(pairs.data()),
                        static_cast<int>(pairs.size()));
        reply.property = request.property;
      }
      if (data != nullptr) XFree(data);
    } else if (convert(request.requestor, request.target, property)) {
      reply.property = property;
    }
  }
  XSendEvent(d, request.requestor, False, NoEventMask, reinterpret_cast<XEvent*>(&reply));
}

bool Engine::convert(Window requestor, Atom target, Atom property) {
  Display* d = connection_->display.get();
  if (target == atoms_->targets) {
    std::vector<Atom> names = {atoms_->targets, atoms_->multiple, atoms_->timestamp};
    for (const Target& offered : offered_) names.push_back(offered.name);
    XChangeProperty(d, requestor, property, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(names.data()), static_cast<int>(names.size()));
    return true;
  }
  if (target == atoms_->timestamp) {
    long time = static_cast<long>(owned_since_);
    XChangeProperty(d, requestor, property, XA_INTEGER, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&time), 1);
    return true;
  }
  auto found = std::find_if(offered_.begin(), offered_.end(),
                            [&](const Target& offered) { return offered.name == target; });
  if (found == offered_.end()) return false;
  const std::size_t items = found->data.size() / item_size(found->format);
  if (items * (found->format / 8) <= max_bytes_) {
    XChangeProperty(d, requestor, property, found->type, found->format, PropModeReplace,
                    found->data.data(), static_cast<int>(items));
  } else {
    // Too long for one request: the requestor takes it in pieces, asking
    // for the next by deleting the property (ICCCM's INCR).
    XSelectInput(d, requestor, PropertyChangeMask);
    long size = static_cast<long>(items * (found->format / 8));
    XChangeProperty(d, requestor, property, atoms_->incr, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&size), 1);
    transfers_.push_back({requestor, property, *found, 0, Clock::now() + kTransferTimeout});
  }
  if (offered_loan_) {
    std::lock_guard lock(mutex_);
    offered_loan_->read = true;
    changed_.notify_all();
  }
  return true;
}

void Engine::send_piece(Transfer& transfer) {
  Display* d = connection_->display.get();
  const Target& target = transfer.target;
  const std::size_t unit = item_size(target.format);
  const std::size_t total = target.data.size() / unit;
  const std::size_t count = std::min(total - transfer.sent_items, max_bytes_ / (target.format / 8));
  XChangeProperty(d, transfer.requestor, transfer.property, target.type, target.format,
                  PropModeReplace, target.data.data() + transfer.sent_items * unit,
                  static_cast<int>(count));
  transfer.sent_items += count;
  transfer.deadline = Clock::now() + kTransferTimeout;
  // The last piece written is the empty one that ends the transfer.
  if (count == 0) transfer.deadline = Clock::time_point::min();
}

void Engine::expire_transfers() {
  const auto now = Clock::now();
  std::vector<Window> done;
  transfers_.erase(std::remove_if(transfers_.begin(), transfers_.end(),
                                  [&](const Transfer& transfer) {
                                    if (transfer.deadline > now) return false;
                                    done.push_back(transfer.requestor);
                                    return true;
                                  }),
                   transfers_.end());
  for (Window requestor : done) {
    const bool busy = std::any_of(transfers_.begin(), transfers_.end(),
                                  [&](const Transfer& t) { return t.requestor == requestor; });
    if (!busy) XSelectInput(connection_->display.get(), requestor, NoEventMask);
  }
}

Result<std::unique_ptr<ClipboardLoan>> Engine::lend(const std::string& text) {
  std::lock_guard lending(lend_mutex_);
  if (Status started = start(); !started.ok()) return Error{started.error()};
  if (loans_.empty()) {
    // What the clipboard holds now: our own copy while we serve the user's
    // restored content, else whatever its owner gives.
    std::optional<std::optional<Content>> own =
        call([&] { return owns() ? std::optional<Content>(offered_) : std::nullopt; });
    if (!own) return Error{"the clipboard has been closed"};
    if (*own) {
      saved_ = std::move(**own);
    } else {
      Result<Connection> reader = Connection::open();
      if (!reader.ok()) return Error{reader.error()};
      saved_ = Saver(reader.value(), *atoms_).save();
    }
  }
  auto record = std::make_shared<LoanRecord>();
  record->text = text;
  std::optional<bool> taken = call([&] { return offer(text_content(*atoms_, text), record); });
  if (!taken || !*taken) {
    if (loans_.empty()) saved_.clear();
    return Error{"cannot take the clipboard: the X server gave it to another application"};
  }
  {
    std::lock_guard lock(mutex_);
    loans_.push_back(record);
  }
  return std::unique_ptr<ClipboardLoan>(new X11ClipboardLoan(shared_from_this(), record));
}

void Engine::end(const std::shared_ptr<LoanRecord>& record) {
  std::lock_guard lending(lend_mutex_);
  {
    std::lock_guard lock(mutex_);
    record->ended = true;
    loans_.erase(std::remove(loans_.begin(), loans_.end(), record), loans_.end());
  }
  changed_.notify_all();
  if (loans_.empty()) {
    Content saved = std::move(saved_);
    saved_.clear();
    (void)call([&] {
      // Another client's content, taken during the loan, is newer: it stays.
      if (!owns()) return false;
      if (saved.empty()) {
        release();
        return true;
      }
      return offer(std::move(saved), nullptr);
    });
  } else {
    const std::shared_ptr<LoanRecord> newest = loans_.back();
    (void)call([&] {
      if (offered_loan_ != record || !owns()) return false;
      return offer(text_content(*atoms_, newest->text), newest);
    });
  }
}

bool Engine::wait_until_read(const std::shared_ptr<LoanRecord>& record,
                             std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  changed_.wait_for(lock, timeout, [&] { return record->read || record->ended; });
  if (!record->read) return false;
  const auto latest = Clock::now() + kAfterReadLimit;
  while (!record->ended && Clock::now() < latest) {
    const auto quiet_from = record->last_request + kQuietAfterRead;
    if (Clock::now() >= quiet_from) break;
    changed_.wait_until(lock, std::min(quiet_from, latest));
  }
  return true;
}

void Engine::forget_reads(const std::shared_ptr<LoanRecord>& record) {
  std::lock_guard lock(mutex_);
  record->read = false;
}

class X11Clipboard final : public Clipboard {
 public:
  X11Clipboard() : engine_(std::make_shared<Engine>()) {}
  ~X11Clipboard() override { engine_->stop(); }

  Result<std::unique_ptr<ClipboardLoan>> lend(const std::string& text) override {
    return engine_->lend(text);
  }

 private:
  std::shared_ptr<Engine> engine_;
};

}  // namespace

std::unique_ptr<Clipboard> make_clipboard() { return std::make_unique<X11Clipboard>(); }

}  // namespace lumeno::platform
