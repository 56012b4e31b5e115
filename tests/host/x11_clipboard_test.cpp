// The X11 clipboard loan against real clients: xclip sets and reads the
// CLIPBOARD selection on an Xvfb of the test's own (never the developer's
// display, whatever DISPLAY says).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/clipboard.h"
#include "platform/linux/x11_support.h"
#include "test_seed.h"

namespace lumeno::platform {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

struct Output {
  int status = -1;
  std::string out;
};

// Runs `argv` with `input` on its standard input, its output captured when
// `capture` (xclip -i leaves a child behind that serves the selection and
// would hold the output pipe open).
Output run(const std::vector<std::string>& argv, const std::string& input = {},
           bool capture = true) {
  int in[2], out[2];
  if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) return {};
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(in[0], 0);
    const int null = open("/dev/null", O_WRONLY);
    dup2(capture ? out[1] : null, 1);
    dup2(null, 2);
    alarm(30);  // outlives exec: a client stuck on a faulty owner fails the test
    std::vector<char*> args;
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
  }
  close(in[0]);
  close(out[1]);
  std::thread writer([&] {
    for (std::size_t at = 0; at < input.size();) {
      const ssize_t n = write(in[1], input.data() + at, input.size() - at);
      if (n <= 0) break;
      at += static_cast<std::size_t>(n);
    }
    close(in[1]);
  });
  Output result;
  char buffer[65536];
  for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;) result.out.append(buffer, n);
  close(out[0]);
  writer.join();
  waitpid(pid, &result.status, 0);
  return result;
}

Output xclip_out(const std::string& target = "UTF8_STRING") {
  return run({"xclip", "-selection", "clipboard", "-o", "-t", target});
}

class X11Clipboard : public ::testing::Test {
 protected:
  void SetUp() override {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    xvfb_ = fork();
    if (xvfb_ == 0) {
      close(fds[0]);
      const int null = open("/dev/null", O_WRONLY);
      dup2(null, 1);
      dup2(null, 2);
      const std::string fd = std::to_string(fds[1]);
      execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "320x240x24", "-nolisten",
             "tcp", static_cast<char*>(nullptr));
      _exit(127);
    }
    close(fds[1]);
    std::string number;
    char c;
    while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    ASSERT_FALSE(number.empty()) << "Xvfb did not start";
    setenv("DISPLAY", (":" + number).c_str(), 1);
    Result<x11::DisplayPtr> probe = x11::open_display();
    ASSERT_TRUE(probe.ok()) << probe.error();
    probe_ = std::move(probe).value();
  }

  void TearDown() override {
    probe_.reset();
    if (xvfb_ > 0) {
      kill(xvfb_, SIGTERM);
      waitpid(xvfb_, nullptr, 0);
    }
  }

  Window owner() { return XGetSelectionOwner(probe_.get(), x11::atom(probe_.get(), "CLIPBOARD")); }

  // Puts `data` on the clipboard through xclip, which serves it until
  // another client takes the selection; returns once xclip owns it.
  void xclip_in(const std::string& data, const std::string& target = "UTF8_STRING") {
    const Window before = owner();
    ASSERT_EQ(run({"xclip", "-selection", "clipboard", "-i", "-t", target}, data, false).status, 0);
    const auto deadline = Clock::now() + 5s;
    while (owner() == before || owner() == None) {
      ASSERT_LT(Clock::now(), deadline) << "xclip never took the clipboard";
      std::this_thread::sleep_for(5ms);
    }
  }

  // The type the owner gives `target`'s data (None when it refuses); of its
  // first piece when it sends the data in pieces.
  Atom type_of(const std::string& target) {
    Display* d = probe_.get();
    const Window window = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
    XSelectInput(d, window, PropertyChangeMask);
    const Atom property = x11::atom(d, "PROBE");
    XConvertSelection(d, x11::atom(d, "CLIPBOARD"), x11::atom(d, target.c_str()), property, window,
                      CurrentTime);
    XEvent event;
    do XNextEvent(d, &event);
    while (event.type != SelectionNotify);
    auto type = [&] {
      Atom type = None;
      int format = 0;
      unsigned long count = 0, remaining = 0;
      unsigned char* data = nullptr;
      XGetWindowProperty(d, window, property, 0, 0, False, AnyPropertyType, &type, &format, &count,
                         &remaining, &data);
      if (data != nullptr) XFree(data);
      return type;
    };
    if (event.xselection.property == None) return None;
    if (type() == x11::atom(d, "INCR")) {
      XDeleteProperty(d, window, property);
      do XNextEvent(d, &event);
      while (event.type != PropertyNotify || event.xproperty.state != PropertyNewValue);
    }
    const Atom result = type();
    XDestroyWindow(d, window);
    return result;
  }

  pid_t xvfb_ = -1;
  x11::DisplayPtr probe_;
};

std::unique_ptr<ClipboardLoan> lend(Clipboard& clipboard, const std::string& text) {
  Result<std::unique_ptr<ClipboardLoan>> loan = clipboard.lend(text);
  EXPECT_TRUE(loan.ok()) << loan.error();
  return loan.ok() ? std::move(loan).value() : nullptr;
}

TEST_F(X11Clipboard, AReaderGetsTheLentTextAndTheLoanKnowsIt) {
  std::string longest;
  while (longest.size() + 10 <= 100000) longest += "第一行cd\n🙂";  // 3+3+3+2+1+4 bytes
  while (longest.size() < 100000) longest += 'x';
  const std::string texts[] = {"第一行\n第二行 🙂 émoji", "line one\nline two\n", longest};
  std::unique_ptr<Clipboard> clipboard = make_clipboard();
  for (const std::string& text : texts) {
    std::unique_ptr<ClipboardLoan> loan = lend(*clipboard, text);
    ASSERT_TRUE(loan);
    const Output got = xclip_out();
    EXPECT_EQ(got.status, 0);
    EXPECT_TRUE(got.out == text) << "read " << got.out.size() << " of " << text.size() << " bytes";
    EXPECT_TRUE(loan->wait_until_read(0ms));
    EXPECT_TRUE(xclip_out("text/plain;charset=utf-8").out == text);
  }
  // STRING is Latin-1; what it cannot hold becomes '?'.
  std::unique_ptr<ClipboardLoan> loan = lend(*clipboard, "café 🙂 ok");
  EXPECT_EQ(xclip_out("STRING").out, "caf\xe9 ? ok");
}

TEST_F(X11Clipboard, ATextNobodyReadsIsReportedUnread) {
  std::unique_ptr<Clipboard> clipboard = make_clipboard();
  std::unique_ptr<ClipboardLoan> loan = lend(*clipboard, "unread");
  ASSERT_TRUE(loan);
  // Asking which formats there are is no read of the text.
  const Output targets = xclip_out("TARGETS");
  for (const char* name : {"UTF8_STRING", "STRING", "TEXT", "text/plain;charset=utf-8"}) {
    EXPECT_NE(targets.out.find(std::string(name) + "\n"), std::string::npos) << name;
  }
  const auto started = Clock::now();
  EXPECT_FALSE(loan->wait_until_read(300ms));
  EXPECT_GE(Clock::now() - started, 300ms);
  EXPECT_NE(xclip_out("image/png").status, 0);  // refused, not hung
}

// Some applications read new clipboard content as soon as it appears; only
// a read after the paste keys is the paste.
TEST_F(X11Clipboard, AReadBeforeTheLoanForgetsItsReadsDoesNotCount) {
  std::unique_ptr<Clipboard> clipboard = make_clipboard();
  std::unique_ptr<ClipboardLoan> loan = lend(*clipboard, "lent");
  ASSERT_TRUE(loan);
  EXPECT_EQ(xclip_out().out, "lent");
  loan->forget_reads();
  EXPECT_FALSE(loan->wait_until_read(200ms));
  EXPECT_EQ(xclip_out().out, "lent");
  EXPECT_TRUE(loan->wait_until_read(0ms));
}

// MULTIPLE asks for several targets at once; the refused ones come back as
// None in the request's list.
TEST_F(X11Clipboard, AMultipleRequestGetsEachTextTargetAndRefusesTheRest) {
  std::unique_ptr<Clipboard> clipboard = make_clipboard();
  std::unique_ptr<ClipboardLoan> loan = lend(*clipboard, "čtení");
  ASSERT_TRUE(loan);
  Display* d = probe_.get();
  const Window window = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
  const Atom request = x11::atom(d, "REQUEST"), first = x11::atom(d, "FIRST"),
             second = x11::atom(d, "SECOND");
  Atom pairs[] = {x11::atom(d, "UTF8_STRING"), first, x11::atom(d, "image/png"), second};
  XChangeProperty(d, window, request, x11::atom(d, "ATOM_PAIR"), 32, PropModeReplace,
                  reinterpret_cast<unsigned char*>(pairs), 4);
  XConvertSelection(d, x11::atom(d, "CLIPBOARD"), x11::atom(d, "MULTIPLE"), request, window,
                    CurrentTime);
  XEvent event;
  do XNextEvent(d, &event);
  while (event.type != SelectionNotify);
  ASSERT_EQ(event.xselection.property, request);
  auto read = [&](Atom property) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char* data = nullptr;
    XGetWindowProperty(d, window, property, 0, 1024, False, AnyPropertyType, &type, &format, &count,
                       &remaining, &data);
    std::vector<unsigned long> items;
    if (format == 32)
      items.assign(reinterpret_cast<unsigned long*>(data),
                   reinterpret_cast<unsigned long*>(data) + count);
    std::string text = format == 8 ? std::string(reinterpret_cast<char*>(data), count) : "";
    if (data != nullptr) XFree(data);
    return std::make_pair(items, text);
  };
  EXPECT_EQ(read(request).first,
            (std::vector<unsigned long>{x11::atom(d, "UTF8_STRING"), first, None, second}));
  EXPECT_EQ(read(first).second, "čtení");
  EXPECT_TRUE(loan->wait_until_read(0ms));
}

TEST_F(X11Clipboard, ThePreviousTextComesBackOnceTheLastOverlappingLoanEnds) {
  const std::string before = "before ✓ 旧内容\nsecond line";
  xclip_in(before);
  std::unique_ptr<Clipboard> clipboard = make_clipboard();
  std::unique_ptr<ClipboardLoan> first = lend(*clipboard, "first");
  std::unique_ptr<ClipboardLoan> second = lend(*clipboard, "second");
  ASSERT_TRUE(first && second);
  EXPECT_EQ(xclip_out().out, "second");
  first.reset();
  EXPECT_EQ(xclip_out().out, "second");
  second.reset();
  EXPECT_EQ(xclip_out().out, before);
  // The restored content is saved again as it is for the next loan.
  std::unique_ptr<ClipboardLoan> third = lend(*clipboard, "third");
  EXPECT_EQ(xclip_out().out, "third");
  third.reset();
  EXPECT_EQ(xclip_out().out, before);
}

TEST_F(X11Clipboard, NonTextContentComesBackByteForByteWithItsType) {
  // Larger than xclip and the clipboard send in one piece (1 MiB), so it is
  // saved and served back in pieces.
  const unsigned seed = lumeno::testing::test_seed();
  LUMENO_SEED_TRACE(seed);
  std::mt19937 random(seed);
  std::string image(3 << 20, '\0');
  for (char& byte : image) byte = static_cast<char>(random());
  xclip_in(image, "image/png");
  std::unique_ptr<Clipboard> clipboard = make_clipboard();
  lend(*clipboard, "text for a moment").reset();
  const Output got = xclip_out("image/png");
  EXPECT_EQ(got.status, 0);
  EXPECT_TRUE(got.out == image) << "read " << got.out.size() << " bytes";
  EXPECT_EQ(type_of("image/png"), x11::atom(probe_.get(), "image/png"));
  EXPECT_EQ(xclip_out("TARGETS").out.find("UTF8_STRING"), std::string::npos);
}

TEST_F(X11Clipboard, AnEmptyClipboardStaysEmpty) {
  std::unique_ptr<Clipboard> clipboard = make_clipboard();
  lend(*clipboard, "lent").reset();
  EXPECT_EQ(owner(), static_cast<Window>(None));
}

// An owner that never answers (the probe does not read its events) holds
// nothing worth waiting for: the loan starts after one unanswered request.
TEST_F(X11Clipboard, ASilentOwnerCountsAsEmpty) {
  Display* d = probe_.get();
  const Window window = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
  XSetSelectionOwner(d, x11::atom(d, "CLIPBOARD"), window, CurrentTime);
  ASSERT_EQ(owner(), window);
  std::unique_ptr<Clipboard> clipboard = make_clipboard();
  const auto started = Clock::now();
  std::unique_ptr<ClipboardLoan> loan = lend(*clipboard, "lent");
  EXPECT_LT(Clock::now() - started, 2s);
  EXPECT_EQ(xclip_out().out, "lent");
  loan.reset();
  EXPECT_EQ(owner(), static_cast<Window>(None));
}

TEST_F(X11Clipboard, ContentCopiedDuringTheLoanIsKept) {
  xclip_in("old");
  std::unique_ptr<Clipboard> clipboard = make_clipboard();
  std::unique_ptr<ClipboardLoan> loan = lend(*clipboard, "lent");
  xclip_in("copied meanwhile");
  loan.reset();
  EXPECT_EQ(xclip_out().out, "copied meanwhile");
}

TEST_F(X11Clipboard, DestroyingTheClipboardEndsItsThreadPromptly) {
  xclip_in("restored");
  std::unique_ptr<Clipboard> clipboard = make_clipboard();
  lend(*clipboard, "lent").reset();
  ASSERT_EQ(xclip_out().out, "restored");
  auto started = Clock::now();
  clipboard.reset();
  EXPECT_LT(Clock::now() - started, 1s);
  EXPECT_EQ(owner(), static_cast<Window>(None));

  // A loan still pending: waiting on it ends with the clipboard.
  clipboard = make_clipboard();
  std::unique_ptr<ClipboardLoan> loan = lend(*clipboard, "pending");
  ASSERT_TRUE(loan);
  std::thread waiter([&] { EXPECT_FALSE(loan->wait_until_read(10s)); });
  started = Clock::now();
  clipboard.reset();
  waiter.join();
  EXPECT_LT(Clock::now() - started, 1s);
  loan.reset();
}

TEST_F(X11Clipboard, WithoutADisplayLendingFailsWithAReason) {
  setenv("DISPLAY", ":65000", 1);
  Result<std::unique_ptr<ClipboardLoan>> loan = make_clipboard()->lend("text");
  ASSERT_FALSE(loan.ok());
  EXPECT_EQ(loan.error(), "cannot use the clipboard: cannot open X11 display \":65000\"");
}

}  // namespace
}  // namespace lumeno::platform
