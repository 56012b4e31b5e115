#include <gtest/gtest.h>

#include "platform/linux/wayland_session.h"

namespace lumeno::platform::session {
namespace {

// Either variable names a Wayland session; Xwayland's DISPLAY beside them
// changes nothing, which is why DISPLAY is not asked.
TEST(WaylandSession, EitherVariableNamesOne) {
  struct Case {
    const char* session_type;
    const char* wayland_display;
    bool wayland;
  };
  const Case cases[] = {
      {"wayland", "wayland-0", true},
      {"wayland", nullptr, true},  // a session whose clients were started without the variable
      {nullptr, "wayland-1", true},  // a compositor started by hand, with no session type
      {"x11", "wayland-0", true},  // a nested compositor inside an X11 session
      {"x11", nullptr, false},
      {"tty", "", false},  // set but empty: no display
      {nullptr, nullptr, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(is_wayland(c.session_type, c.wayland_display), c.wayland)
        << (c.session_type ? c.session_type : "(unset)") << " / "
        << (c.wayland_display ? c.wayland_display : "(unset)");
  }
}

}  // namespace
}  // namespace lumeno::platform::session
