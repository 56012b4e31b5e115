/*
 * Tells a Wayland session apart by two environment strings, either of which is enough on its own.
 */
#include "platform/linux/wayland_session.h"

#include <cstdlib>
#include <cstring>

namespace lumeno::platform::session {

bool is_wayland(const char* session_type, const char* wayland_display) {
  // The match is case-sensitive, so "Wayland" fails, and a display name that is set but empty
  // counts as unset.
  return (session_type != nullptr && std::strcmp(session_type, "wayland") == 0) ||
         (wayland_display != nullptr && *wayland_display != '\0');
}

bool is_wayland() { return is_wayland(std::getenv("XDG_SESSION_TYPE"), std::getenv("WAYLAND_DISPLAY")); }

}  // namespace lumeno::platform::session
