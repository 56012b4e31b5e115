// The Windows clipboard loan against the real clipboard: a lent text pasted
// into an EDIT control by the keyboard backend's paste keys, and the user's
// content, every format of it, back afterwards.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/clipboard.h"
#include "platform/keyboard.h"
#include "support/clipboard_text.h"
#include "support/text_window.h"

namespace lumeno::platform {
namespace {

using std::chrono::milliseconds;
using testing::clipboard_text;
using testing::OpenedClipboard;
using testing::put_format;
using testing::TextWindow;
using testing::wait_until;

// Copies the bytes of clipboard `format` as its global handle holds them, as long as GlobalSize
// reports; empty when the clipboard cannot be opened or lacks the format.
std::vector<unsigned char> format_data(UINT format) {
  OpenedClipboard clipboard;
  HANDLE handle = clipboard.opened() ? GetClipboardData(format) : nullptr;
  if (handle == nullptr) return {};
  const auto* bytes = static_cast<const unsigned char*>(GlobalLock(handle));
  std::vector<unsigned char> data(bytes, bytes + GlobalSize(handle));
  GlobalUnlock(handle);
  return data;
}

std::vector<unsigned char> metafile_bits(HENHMETAFILE metafile) {
  // A first call with a null buffer returns the byte count; the second fills the buffer of that
  // size.
  std::vector<unsigned char> bits(GetEnhMetaFileBits(metafile, 0, nullptr));
  GetEnhMetaFileBits(metafile, static_cast<UINT>(bits.size()), bits.data());
  return bits;
}

// Records a non-fatal failure and returns null, so each caller checks the pointer before use.
std::unique_ptr<ClipboardLoan> lend(Clipboard& clipboard, const std::string& text) {
  Result<std::unique_ptr<ClipboardLoan>> loan = clipboard.lend(text);
  if (!loan.ok()) ADD_FAILURE() << loan.error();
  return loan.ok() ? std::move(loan).value() : nullptr;
}

TEST(Win32Clipboard, LentTextIsPastedThenTheUsersTextComesBack) {
  std::unique_ptr<Clipboard> clipboard = make_clipboard();
  std::unique_ptr<Keyboard> keyboard = make_keyboard();
  ASSERT_TRUE(testing::set_clipboard_text("the user's 文字"));
  TextWindow target;
  ASSERT_TRUE(target.activate());

  std::unique_ptr<ClipboardLoan> loan = lend(*clipboard, "first line 你好\n\tsecond 😀");
  ASSERT_NE(loan, nullptr);
  // Drops reads made before the paste keys, so the wait below is satisfied only by the EDIT
  // control's read after the paste.
  loan->forget_reads();
  Result<std::unique_ptr<TypingSession>> session = keyboard->open();
  ASSERT_TRUE(session.ok()) << session.error();
  Result<Interruption> pasted = session.value()->paste();
  ASSERT_TRUE(pasted.ok()) << pasted.error();

  EXPECT_TRUE(loan->wait_until_read(milliseconds(3000)));
  EXPECT_TRUE(target.wait_for_text("first line 你好\n\tsecond 😀")) << target.text();
  loan.reset();
  // Ending the loan puts the user's earlier text back.
  EXPECT_EQ(clipboard_text(), "the user's 文字");
}

TEST(Win32Clipboard, PutsBackEveryFormatOrNothing) {
  std::unique_ptr<Clipboard> clipboard = make_clipboard();
  const UINT custom = RegisterClipboardFormatW(L"Lumeno Test Binary");
  const unsigned char binary[] = {0, 1, 2, 0xFF, 0, 42};
  const wchar_t text[] = L"text";
  HDC drawing = CreateEnhMetaFileW(nullptr, nullptr, nullptr, nullptr);
  Rectangle(drawing, 1, 2, 30, 40);
  HENHMETAFILE picture = CloseEnhMetaFile(drawing);
  // Bits taken before SetClipboardData hands `picture` to the clipboard, to compare with the
  // metafile that comes back.
  const std::vector<unsigned char> picture_bits = metafile_bits(picture);
  {
    OpenedClipboard opened;
    ASSERT_TRUE(opened.opened());
    EmptyClipboard();
    put_format(CF_UNICODETEXT, text, sizeof text);
    put_format(custom, binary, sizeof binary);
    SetClipboardData(CF_ENHMETAFILE, picture);
  }
  lend(*clipboard, "lent").reset();
  EXPECT_EQ(clipboard_text(), "text");
  // The registered binary format, zero bytes included, comes back byte for byte, not only the
  // text.
  EXPECT_EQ(format_data(custom), std::vector<unsigned char>(binary, binary + sizeof binary));
  {
    OpenedClipboard opened;
    ASSERT_TRUE(opened.opened());
    EXPECT_EQ(metafile_bits(static_cast<HENHMETAFILE>(GetClipboardData(CF_ENHMETAFILE))), picture_bits);
  }

  {
    OpenedClipboard opened;
    ASSERT_TRUE(opened.opened());
    EmptyClipboard();
  }
  lend(*clipboard, "lent").reset();
  // A clipboard that was empty before the loan is left with no formats at all, not with the lent
  // text.
  EXPECT_EQ(CountClipboardFormats(), 0);
}

TEST(Win32Clipboard, OnlyReadingTheTextCountsAsARead) {
  std::unique_ptr<Clipboard> clipboard = make_clipboard();
  std::unique_ptr<ClipboardLoan> loan = lend(*clipboard, "lent");
  ASSERT_NE(loan, nullptr);
  {
    OpenedClipboard opened;
    ASSERT_TRUE(opened.opened());
    EXPECT_TRUE(IsClipboardFormatAvailable(CF_UNICODETEXT));
    EXPECT_NE(EnumClipboardFormats(0), 0u);
  }
  // Asking whether text is available and listing the formats is no read, so 200 ms pass with the
  // loan unread.
  EXPECT_FALSE(loan->wait_until_read(milliseconds(200)));

  EXPECT_EQ(clipboard_text(), "lent");
  // Zero wait suffices: clipboard_text has already read the lent text.
  EXPECT_TRUE(loan->wait_until_read(milliseconds(0)));

  // A read before the paste keys (a clipboard monitor's) is forgotten, and
  // the paste's own read is seen.
  loan->forget_reads();
  EXPECT_FALSE(loan->wait_until_read(milliseconds(200)));
  EXPECT_EQ(clipboard_text(), "lent");
  EXPECT_TRUE(loan->wait_until_read(milliseconds(0)));
}

TEST(Win32Clipboard, ContentAnotherApplicationPutsThereDuringTheLoanStays) {
  std::unique_ptr<Clipboard> clipboard = make_clipboard();
  ASSERT_TRUE(testing::set_clipboard_text("old"));
  std::unique_ptr<ClipboardLoan> loan = lend(*clipboard, "lent");
  ASSERT_NE(loan, nullptr);
  ASSERT_TRUE(testing::set_clipboard_text("newer"));
  loan.reset();
  // What another writer put there during the loan wins over the saved "old".
  EXPECT_EQ(clipboard_text(), "newer");
}

TEST(Win32Clipboard, OverlappingLoansOfferTheNewestAndRestoreAfterTheLast) {
  std::unique_ptr<Clipboard> clipboard = make_clipboard();
  ASSERT_TRUE(testing::set_clipboard_text("user"));
  std::unique_ptr<ClipboardLoan> first = lend(*clipboard, "first");
  std::unique_ptr<ClipboardLoan> second = lend(*clipboard, "second");
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(clipboard_text(), "second");
  // Ending the newer loan brings back the older loan's text; only the last loan's end brings back
  // "user".
  second.reset();
  EXPECT_EQ(clipboard_text(), "first");
  first.reset();
  EXPECT_EQ(clipboard_text(), "user");
}

TEST(Win32Clipboard, ALoanOutlivingTheClipboardPutsNothingBack) {
  std::unique_ptr<Clipboard> clipboard = make_clipboard();
  ASSERT_TRUE(testing::set_clipboard_text("user"));
  std::unique_ptr<ClipboardLoan> loan = lend(*clipboard, "lent");
  ASSERT_NE(loan, nullptr);
  clipboard.reset();
  loan.reset();
  // With the clipboard destroyed first, ending the loan does not restore "user"; clipboard_text is
  // expected to report "(none)".
  EXPECT_EQ(clipboard_text(), "(none)");
}

TEST(Win32Clipboard, AnOwnerThatDoesNotAnswerCountsAsHoldingNothing) {
  std::unique_ptr<Clipboard> clipboard = make_clipboard();
  // The owner offers text it would render on request, then stops reading
  // its messages.
  HANDLE resume = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HANDLE offered = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  std::thread owner([&] {
    // A message-only window is enough to own the clipboard.
    HWND window = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    if (wait_until([&] { return OpenClipboard(window) != FALSE; })) {
      EmptyClipboard();
      // A null handle offers text to be rendered on request; this thread never renders it, since
      // it blocks on `resume` without pumping messages.
      SetClipboardData(CF_UNICODETEXT, nullptr);
      CloseClipboard();
    }
    SetEvent(offered);
    WaitForSingleObject(resume, INFINITE);
    DestroyWindow(window);
  });
  WaitForSingleObject(offered, INFINITE);

  std::unique_ptr<ClipboardLoan> loan = lend(*clipboard, "lent");
  EXPECT_NE(loan, nullptr);
  loan.reset();
  // The loan was made despite the unanswered owner, and once it ends the clipboard holds no
  // formats, as if it had been empty.
  EXPECT_EQ(CountClipboardFormats(), 0);
  SetEvent(resume);
  owner.join();
  CloseHandle(resume);
  CloseHandle(offered);
}

}  // namespace
}  // namespace lumeno::platform
