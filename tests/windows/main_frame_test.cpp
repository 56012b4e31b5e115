// The main window's frame with real Win32 windows under Wine.
#include "platform/windows/main_frame.h"

#include <gtest/gtest.h>

#include <string>

namespace lumeno::platform::win32 {
namespace {

// Messages that handle_frame_message reports as handled return 0, and all others go to
// DefWindowProcW, which is needed for the default creation, sizing and painting behaviour the
// tests measure.
LRESULT CALLBACK frame_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (handle_frame_message(window, message, wparam, lparam)) return 0;
  return DefWindowProcW(window, message, wparam, lparam);
}

class MainFrameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Result<HWND> created = create_main_frame(&frame_procedure, nullptr);
    // A failed ASSERT in SetUp ends the test before its body runs, and the error text from
    // create_main_frame is printed.
    ASSERT_TRUE(created.ok()) << created.error();
    window_ = created.value();
  }
  void TearDown() override { DestroyWindow(window_); }

  // The client rectangle always starts at 0,0, so its right and bottom are the content width and
  // height in physical pixels.
  SIZE content() {
    RECT client;
    GetClientRect(window_, &client);
    return {client.right, client.bottom};
  }
  // Content size in logical pixels.
  SIZE logical(SIZE size) {
    // MulDiv scales by 96 over the window's DPI and rounds. For example, at 144 DPI a 1440 by 1080
    // client area becomes 960 by 720.
    const int dpi = static_cast<int>(GetDpiForWindow(window_));
    return {MulDiv(size.cx, USER_DEFAULT_SCREEN_DPI, dpi), MulDiv(size.cy, USER_DEFAULT_SCREEN_DPI, dpi)};
  }

  HWND window_ = nullptr;
};

TEST_F(MainFrameTest, OpensTitledWith960By720OfContentCentredOnItsMonitor) {
  wchar_t title[32];
  GetWindowTextW(window_, title, 32);
  EXPECT_EQ(std::wstring(title), L"Lumeno");
  // The frame is created hidden; showing it is left to the caller.
  EXPECT_FALSE(IsWindowVisible(window_)) << "shown by its owner";
  const SIZE size = logical(content());
  EXPECT_EQ(size.cx, 960);
  EXPECT_EQ(size.cy, 720);

  RECT frame;
  GetWindowRect(window_, &frame);
  MONITORINFO monitor{};
  monitor.cbSize = sizeof(monitor);
  GetMonitorInfoW(MonitorFromWindow(window_, MONITOR_DEFAULTTOPRIMARY), &monitor);
  const RECT& area = monitor.rcWork;
  // The gaps on either side of the frame may differ by one pixel, because an odd leftover cannot
  // be split evenly. For example, a leftover of 101 splits into 50 and 51.
  EXPECT_LE(std::abs((frame.left - area.left) - (area.right - frame.right)), 1);
  EXPECT_LE(std::abs((frame.top - area.top) - (area.bottom - frame.bottom)), 1);
}

TEST_F(MainFrameTest, CannotBeMadeSmallerThan640By480OfContent) {
  ShowWindow(window_, SW_SHOWNORMAL);
  // An outer size of 200 by 100 is far below the minimum, so the frame clamps the content to 640
  // by 480. SWP_NOMOVE makes the 0,0 position ignored.
  SetWindowPos(window_, nullptr, 0, 0, 200, 100, SWP_NOZORDER | SWP_NOMOVE);
  SIZE size = logical(content());
  EXPECT_EQ(size.cx, 640);
  EXPECT_EQ(size.cy, 480);
  // Larger works, in either direction alone.
  SetWindowPos(window_, nullptr, 0, 0, 1000, 300, SWP_NOZORDER | SWP_NOMOVE);
  size = logical(content());
  EXPECT_GT(size.cx, 640);
  EXPECT_EQ(size.cy, 480);
}

}  // namespace
}  // namespace lumeno::platform::win32
