// The Windows foreground against real windows.
#include <gtest/gtest.h>

#include <cstdint>

#include "platform/foreground.h"
#include "support/text_window.h"

namespace lumeno::platform {
namespace {

using testing::TextWindow;

// Turns a window handle into the ForeignWindow number the Foreground interface takes.
ForeignWindow id(HWND window) { return reinterpret_cast<std::uintptr_t>(window); }

TEST(Win32Foreground, NamesNoWindowSoNoPreviousApplicationIsRecorded) {
  std::unique_ptr<Foreground> foreground = make_foreground();
  TextWindow window;
  ASSERT_TRUE(window.activate());
  // Even with a test window in front, active() names nothing, so no previous application gets
  // recorded.
  EXPECT_EQ(foreground->active(), std::nullopt);
}

TEST(Win32Foreground, ActivatesAWindowAndWaitsUntilItIsInFront) {
  std::unique_ptr<Foreground> foreground = make_foreground();
  TextWindow first, second;
  ASSERT_TRUE(first.activate());
  // A window that is not in front still exists.
  EXPECT_TRUE(foreground->exists(id(second.window())));

  Status activated = foreground->activate(id(second.window()));
  ASSERT_TRUE(activated.ok()) << activated.error();
  EXPECT_EQ(GetForegroundWindow(), second.window());

  // A minimised window comes back too.
  ShowWindow(first.window(), SW_MINIMIZE);
  activated = foreground->activate(id(first.window()));
  ASSERT_TRUE(activated.ok()) << activated.error();
  EXPECT_EQ(GetForegroundWindow(), first.window());
  // Activation also restores the minimised window, not just gives it focus.
  EXPECT_FALSE(IsIconic(first.window()));
}

TEST(Win32Foreground, AWindowGoneNeitherExistsNorGetsTheFocus) {
  std::unique_ptr<Foreground> foreground = make_foreground();
  HWND gone = nullptr;
  {
    TextWindow window;
    // The handle is kept after its TextWindow goes out of scope, leaving a handle to a window that
    // is gone.
    gone = window.window();
  }
  EXPECT_FALSE(foreground->exists(id(gone)));
  Status activated = foreground->activate(id(gone));
  ASSERT_FALSE(activated.ok());
  // Only the phrase is checked, so the rest of the message can change.
  EXPECT_NE(activated.error().find("did not get the keyboard focus"), std::string::npos) << activated.error();
}

}  // namespace
}  // namespace lumeno::platform
