// Windows backend of the clipboard. A thread of the backend owns a
// message-only window, which owns the clipboard while loans last. The lent
// text is put there by delayed rendering: Windows asks the owner for it
// (WM_RENDERFORMAT) the first time an application reads it, which is how a
// loan learns that it has been read; asking which formats there are asks the
// owner nothing. The user's content is saved as data and put back as data,
// so unlike the lent text it stays on the clipboard after this process ends.
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "platform/clipboard.h"
#include "platform/windows/wide_text.h"

namespace lumeno::platform {
namespace {

using Clock = std::chrono::steady_clock;

// Another application may hold the clipboard open for a moment.
constexpr auto kOpenTimeout = std::chrono::seconds(1);
// An owner that does not answer within this counts as holding nothing: it
// would not render its delayed formats either.
constexpr UINT kOwnerAnswerTimeoutMs = 1000;
// After the lent text is read, the paste is over once no request has come
// for kQuietAfterRead, or kAfterReadLimit after the read at the latest.
constexpr auto kQuietAfterRead = std::chrono::milliseconds(150);
constexpr auto kAfterReadLimit = std::chrono::seconds(1);
// What is saved at most, summed over the formats, in bytes.
constexpr std::size_t kSaveLimit = 32u << 20;

constexpr UINT kWorkMessage = WM_APP;
constexpr wchar_t kWindowClass[] = L"LumenoClipboardOwner";

// One format of the clipboard's content: memory as it was, or an enhanced
// metafile's bits.
struct Format {
  UINT id;
  std::vector<unsigned char> data;
};
using Content = std::vector<Format>;

// Formats whose content is a memory block or an enhanced metafile. The
// others are handles to objects that die with the clipboard's next owner
// (bitmaps, palettes, old metafiles, the owner's private formats); Windows
// offers bitmaps and old metafiles in convertible formats too (CF_DIB,
// CF_DIBV5, CF_ENHMETAFILE), which are saved, and converts them back.
bool is_saved(UINT format) {
  switch (format) {
    case CF_BITMAP:
    case CF_METAFILEPICT:
    case CF_PALETTE:
    case CF_OWNERDISPLAY:
    case CF_DSPBITMAP:
    case CF_DSPMETAFILEPICT:
    case CF_DSPENHMETAFILE:
      return false;
    default:
      return !(format >= CF_PRIVATEFIRST && format <= CF_PRIVATELAST) &&
             !(format >= CF_GDIOBJFIRST && format <= CF_GDIOBJLAST);
  }
}

// REQUIRES: the clipboard is open.
Content save_content() {
  Content content;
  std::size_t total = 0;
  for (UINT format = EnumClipboardFormats(0); format != 0; format = EnumClipboardFormats(format)) {
    if (!is_saved(format)) continue;
    HANDLE handle = GetClipboardData(format);
    if (handle == nullptr) continue;
    std::vector<unsigned char> data;
    if (format == CF_ENHMETAFILE) {
      const auto metafile = static_cast<HENHMETAFILE>(handle);
      data.resize(GetEnhMetaFileBits(metafile, 0, nullptr));
      GetEnhMetaFileBits(metafile, static_cast<UINT>(data.size()), data.data());
    } else {
      const void* bytes = GlobalLock(handle);
      if (bytes == nullptr) continue;
      const auto* first = static_cast<const unsigned char*>(bytes);
      data.assign(first, first + GlobalSize(handle));
      GlobalUnlock(handle);
    }
    if (total + data.size() > kSaveLimit) continue;
    total += data.size();
    content.push_back({format, std::move(data)});
  }
  return content;
}

HGLOBAL global_copy(const void* data, std::size_t size) {
  // A block of no bytes cannot be locked: it gets one.
  HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, std::max<std::size_t>(size, 1));
  if (memory == nullptr) return nullptr;
  void* target = GlobalLock(memory);
  if (size > 0) std::memcpy(target, data, size);
  GlobalUnlock(memory);
  return memory;
}

// REQUIRES: the clipboard is open and emptied.
void put_content(const Content& content) {
  for (const Format& format : content) {
    if (format.id == CF_ENHMETAFILE) {
      HENHMETAFILE metafile = SetEnhMetaFileBits(static_cast<UINT>(format.data.size()), format.data.data());
      if (metafile != nullptr && SetClipboardData(format.id, metafile) == nullptr) DeleteEnhMetaFile(metafile);
    } else {
      HGLOBAL memory = global_copy(format.data.data(), format.data.size());
      if (memory != nullptr && SetClipboardData(format.id, memory) == nullptr) GlobalFree(memory);
    }
  }
}

// `text` as Windows text: UTF-16 with CR LF line ends and a terminating NUL.
std::wstring windows_text(const std::string& text) {
  std::wstring out;
  for (wchar_t unit : widen(text)) {
    if (unit == L'\n' && (out.empty() || out.back() != L'\r')) out += L'\r';
    out += unit;
  }
  out += L'\0';
  return out;
}

struct LoanRecord {
  std::string text;
  bool read = false;               // guarded by Engine::mutex_
  bool ended = false;              // likewise
  Clock::time_point last_request;  // likewise: the latest request while offered
};

class Engine : public std::enable_shared_from_this<Engine> {
 public:
  ~Engine() { stop(); }

  Result<std::unique_ptr<ClipboardLoan>> lend(const std::string& text);
  void end(const std::shared_ptr<LoanRecord>& record);
  void forget_reads(const std::shared_ptr<LoanRecord>& record);
  bool wait_until_read(const std::shared_ptr<LoanRecord>& record, std::chrono::milliseconds timeout);

  // Empties the clipboard if a loan is still on it, and ends the serving thread.
  void stop();

 private:
  Status start();
  void loop(std::promise<HWND>& created);
  // Runs `work` on the serving thread and waits for it; nothing once the
  // thread has stopped.
  template <typename Work>
  auto call(Work work) -> std::optional<decltype(work())>;

  static LRESULT CALLBACK window_procedure(HWND window, UINT message, WPARAM w, LPARAM l);

  // Serving thread only, from here on.
  void render(UINT format);
  bool open_clipboard();
  bool owns() const { return GetClipboardOwner() == window_; }
  // REQUIRES: the clipboard is open.
  void offer(const std::shared_ptr<LoanRecord>& loan);

  // Held through a whole lend or end: they take turns.
  std::mutex lend_mutex_;
  std::vector<std::shared_ptr<LoanRecord>> loans_;  // the active ones, oldest first
  Content saved_;                                   // the user's content while loans last

  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::function<void()>> work_;
  bool stopping_ = false;
  std::thread thread_;
  HWND window_ = nullptr;

  // The serving thread's own.
  std::shared_ptr<LoanRecord> offered_loan_;
  UINT no_monitoring_format_ = 0;
};

class Win32ClipboardLoan final : public ClipboardLoan {
 public:
  Win32ClipboardLoan(std::shared_ptr<Engine> engine, std::shared_ptr<LoanRecord> record)
      : engine_(std::move(engine)), record_(std::move(record)) {}
  ~Win32ClipboardLoan() override { engine_->end(record_); }

  bool wait_until_read(std::chrono::milliseconds timeout) override {
    return engine_->wait_until_read(record_, timeout);
  }
  void forget_reads() override { engine_->forget_reads(record_); }

 private:
  std::shared_ptr<Engine> engine_;
  std::shared_ptr<LoanRecord> record_;
};

Status Engine::start() {
  if (thread_.joinable()) return {};
  {
    std::lock_guard lock(mutex_);
    if (stopping_) return Error{"the clipboard has been closed"};
  }
  std::promise<HWND> created;
  std::future<HWND> window = created.get_future();
  // The promise lives with the thread: it may still be setting the value
  // when this function has its answer and returns.
  thread_ = std::thread([this, created = std::move(created)]() mutable { loop(created); });
  window_ = window.get();
  if (window_ == nullptr) {
    thread_.join();
    return Error{"cannot use the clipboard: no window to own it"};
  }
  return {};
}

void Engine::loop(std::promise<HWND>& created) {
  WNDCLASSW window_class{};
  window_class.lpfnWndProc = &Engine::window_procedure;
  window_class.hInstance = GetModuleHandleW(nullptr);
  window_class.lpszClassName = kWindowClass;
  RegisterClassW(&window_class);  // fails harmlessly when an earlier engine registered it
  HWND window = CreateWindowExW(0, kWindowClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                window_class.hInstance, nullptr);
  if (window != nullptr) SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  // Tells clipboard history and monitors that the lent text is not the
  // user's: it is there only for one paste.
  no_monitoring_format_ = RegisterClipboardFormatW(L"ExcludeClipboardContentFromMonitorProcessing");
  created.set_value(window);
  if (window == nullptr) return;
  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) DispatchMessageW(&message);
}

void Engine::stop() {
  {
    std::lock_guard lock(mutex_);
    if (stopping_) return;
    stopping_ = true;
    for (const auto& loan : loans_) loan->ended = true;
    // The serving thread's last work, after any already asked of it.
    work_.push_back([this] {
      // A loan outliving the clipboard puts nothing back, and its text
      // could not be rendered once the window is gone.
      if (offered_loan_ && owns() && open_clipboard()) {
        EmptyClipboard();
        CloseClipboard();
      }
      DestroyWindow(window_);
    });
  }
  changed_.notify_all();
  if (thread_.joinable()) {
    PostMessageW(window_, kWorkMessage, 0, 0);
    thread_.join();
  }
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
  }
  PostMessageW(window_, kWorkMessage, 0, 0);
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return done; });
  return value;
}

LRESULT CALLBACK Engine::window_procedure(HWND window, UINT message, WPARAM w, LPARAM l) {
  auto* engine = reinterpret_cast<Engine*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  switch (message) {
    case kWorkMessage: {
      std::deque<std::function<void()>> work;
      {
        std::lock_guard lock(engine->mutex_);
        work.swap(engine->work_);
      }
      for (auto& item : work) item();
      return 0;
    }
    case WM_RENDERFORMAT:
      engine->render(static_cast<UINT>(w));
      return 0;
    case WM_RENDERALLFORMATS:
      // Only while stopping with a loan on the clipboard, which was emptied.
      return 0;
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
    default:
      return DefWindowProcW(window, message, w, l);
  }
}

void Engine::render(UINT format) {
  if (format != CF_UNICODETEXT || !offered_loan_) return;
  std::string text;
  {
    std::lock_guard lock(mutex_);
    text = offered_loan_->text;
  }
  const std::wstring units = windows_text(text);
  HGLOBAL memory = global_copy(units.data(), units.size() * sizeof(wchar_t));
  if (memory == nullptr || SetClipboardData(CF_UNICODETEXT, memory) == nullptr) {
    if (memory != nullptr) GlobalFree(memory);
    return;
  }
  std::lock_guard lock(mutex_);
  offered_loan_->read = true;
  offered_loan_->last_request = Clock::now();
  changed_.notify_all();
}

bool Engine::open_clipboard() {
  const auto deadline = Clock::now() + kOpenTimeout;
  while (!OpenClipboard(window_)) {
    if (Clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

void Engine::offer(const std::shared_ptr<LoanRecord>& loan) {
  EmptyClipboard();
  SetClipboardData(CF_UNICODETEXT, nullptr);
  if (no_monitoring_format_ != 0) {
    const DWORD none = 0;
    HGLOBAL memory = global_copy(&none, sizeof none);
    if (memory != nullptr && SetClipboardData(no_monitoring_format_, memory) == nullptr) GlobalFree(memory);
  }
  offered_loan_ = loan;
}

Result<std::unique_ptr<ClipboardLoan>> Engine::lend(const std::string& text) {
  std::lock_guard lending(lend_mutex_);
  if (Status started = start(); !started.ok()) return Error{started.error()};
  auto record = std::make_shared<LoanRecord>();
  record->text = text;
  const bool first = loans_.empty();
  std::optional<std::optional<Content>> saved = call([&]() -> std::optional<Content> {
    Content content;
    if (first) {
      const HWND owner = GetClipboardOwner();
      DWORD_PTR answer = 0;
      const bool answers = owner == nullptr || owner == window_ ||
                           SendMessageTimeoutW(owner, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, kOwnerAnswerTimeoutMs,
                                               &answer) != 0;
      if (!open_clipboard()) return std::nullopt;
      if (answers) content = save_content();
    } else if (!open_clipboard()) {
      return std::nullopt;
    }
    // Saved and replaced in one opening: nothing comes between.
    offer(record);
    CloseClipboard();
    return content;
  });
  if (!saved) return Error{"the clipboard has been closed"};
  if (!*saved) return Error{"cannot take the clipboard: another application keeps it open"};
  if (first) saved_ = std::move(**saved);
  {
    std::lock_guard lock(mutex_);
    loans_.push_back(record);
  }
  return std::unique_ptr<ClipboardLoan>(new Win32ClipboardLoan(shared_from_this(), record));
}

void Engine::end(const std::shared_ptr<LoanRecord>& record) {
  std::lock_guard lending(lend_mutex_);
  {
    std::lock_guard lock(mutex_);
    record->ended = true;
    loans_.erase(std::remove(loans_.begin(), loans_.end(), record), loans_.end());
  }
  changed_.notify_all();
  const std::shared_ptr<LoanRecord> newest = loans_.empty() ? nullptr : loans_.back();
  Content saved;
  if (!newest) {
    saved = std::move(saved_);
    saved_.clear();
  }
  (void)call([&] {
    // Another application's content, put there during the loan, is newer:
    // it stays.
    if (offered_loan_ != record || !owns() || !open_clipboard()) return false;
    if (newest) {
      offer(newest);
    } else {
      EmptyClipboard();
      put_content(saved);
      offered_loan_.reset();
    }
    CloseClipboard();
    return true;
  });
}

bool Engine::wait_until_read(const std::shared_ptr<LoanRecord>& record, std::chrono::milliseconds timeout) {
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
  bool was_read = false;
  {
    std::lock_guard lock(mutex_);
    was_read = record->read;
    record->read = false;
  }
  if (!was_read) return;
  // Windows asks the owner only for the first read: the text goes on the
  // clipboard again, to be rendered anew for the paste.
  (void)call([&] {
    if (offered_loan_ != record || !owns() || !open_clipboard()) return false;
    offer(record);
    CloseClipboard();
    return true;
  });
}

class Win32Clipboard final : public Clipboard {
 public:
  Win32Clipboard() : engine_(std::make_shared<Engine>()) {}
  ~Win32Clipboard() override { engine_->stop(); }

  Result<std::unique_ptr<ClipboardLoan>> lend(const std::string& text) override {
    return engine_->lend(text);
  }

 private:
  std::shared_ptr<Engine> engine_;
};

}  // namespace

std::unique_ptr<Clipboard> make_clipboard() { return std::make_unique<Win32Clipboard>(); }

}  // namespace lumeno::platform
