// The Windows browser hand-over: `rundll32.exe url.dll,FileProtocolHandler`
// started from the system folder (never found through the search path)
// with CreateProcessW, no shell and no console. A thread of this object
// watches each run: for its exit code within the grace period, then only
// to close its handle once it ends.
#include <windows.h>

#include <string>

#include "platform/browser_opener.h"
#include "platform/windows/wide_text.h"
#include "thread_group.h"

namespace lumeno::platform {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr milliseconds kGracePollInterval{25};
constexpr milliseconds kReapPollInterval{1000};

Error open_error(DWORD error) { return prefixed("open system browser", system_error_text(error)); }

// rundll32 hands the rest of its command line to the handler as one text,
// and the shell behind it strips double quotes and splits at blanks: every
// byte that is not a visible ASCII character, and the quote, travel
// percent-encoded, so the address arrives as one argument meaning the same.
std::string command_line_safe(const std::string& url) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string safe;
  for (unsigned char byte : url) {
    if (byte > 0x20 && byte < 0x7f && byte != '"') {
      safe.push_back(static_cast<char>(byte));
    } else {
      safe.append({'%', kHex[byte >> 4], kHex[byte & 0x0f]});
    }
  }
  return safe;
}

class Rundll32Browser final : public BrowserOpener {
 public:
  void hand_over(const std::string& url, milliseconds grace, HandOverDone done) override {
    wchar_t system[MAX_PATH];
    const UINT length = GetSystemDirectoryW(system, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return done(open_error(GetLastError()));
    const std::wstring program = std::wstring(system, length) + L"\\rundll32.exe";
    std::wstring command = L"\"" + program + L"\" url.dll,FileProtocolHandler " + widen(command_line_safe(url));
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(program.c_str(), command.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW,
                        nullptr, nullptr, &startup, &process)) {
      return done(open_error(GetLastError()));
    }
    CloseHandle(process.hThread);
    std::optional<std::string> refused =
        watches_.start([this, handle = process.hProcess, grace, done] { watch(handle, grace, done); });
    if (refused) {
      CloseHandle(process.hProcess);
      done(prefixed("open system browser", *refused));
    }
  }

 private:
  void watch(HANDLE process, milliseconds grace, const HandOverDone& done) {
    const Clock::time_point give_up = Clock::now() + grace;
    bool reported = false;
    for (;;) {
      const DWORD waited = WaitForSingleObject(process, 0);
      if (waited == WAIT_OBJECT_0 || waited == WAIT_FAILED) {
        DWORD code = 0;
        const bool read = waited == WAIT_OBJECT_0 && GetExitCodeProcess(process, &code);
        const DWORD error = GetLastError();
        CloseHandle(process);
        if (!reported) done(read ? HandOverOutcome(std::optional<int>(static_cast<int>(code))) : open_error(error));
        return;
      }
      if (!reported && Clock::now() >= give_up) {
        done(std::optional<int>());
        reported = true;
      }
      if (!watches_.sleep_unless_stopping(reported ? kReapPollInterval : kGracePollInterval)) {
        CloseHandle(process);
        if (!reported) done(std::optional<int>());
        return;
      }
    }
  }

  ThreadGroup watches_;  // last: its threads end before what they use
};

}  // namespace

std::unique_ptr<BrowserOpener> make_browser_opener() { return std::make_unique<Rundll32Browser>(); }

}  // namespace lumeno::platform
