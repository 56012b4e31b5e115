// Whether the desktop session is a Wayland one. Its applications never show
// their keys, windows or keyboard focus to X11, even where Xwayland gives
// this process an X11 display: key grabs, XTEST typing and the X11 focus
// then reach Xwayland's windows alone, so the X11 backends count themselves
// unavailable in such a session.
#pragma once

namespace lumeno::platform::session {

// From the values of XDG_SESSION_TYPE and WAYLAND_DISPLAY (null when unset):
// the session type says "wayland", or a Wayland display is named.
bool is_wayland(const char* session_type, const char* wayland_display);

// From this process's environment.
bool is_wayland();

}  // namespace lumeno::platform::session
