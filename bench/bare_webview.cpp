// lumeno_bare_webview: the baseline window of the start, shortcut and memory
// benchmarks. GTK 3 and WebKitGTK 4.1 with nothing of the app: no command
// bridge, no store, no shortcut service, no host code. It shows the app's
// start document with the same scripts, styles and illustrations, read from
// DOCUMENT_DIR (laid out by path: index.html, launcher.css, launcher, i18n,
// assets/...) and served on a custom scheme of its own, registered secure and
// CORS-enabled as the app registers its scheme, in a window of the app's size.
//   lumeno_bare_webview DOCUMENT_DIR [--toggle MODS+KEY]
// --toggle grabs a key combination on the root window (e.g. ctrl+alt+space)
// whose presses hide the window when it is visible and else show and focus
// it, as the app's window shortcut does, with no page work. Prints
// "window 0xID" once the window is mapped.
#include <X11/Xlib.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>

namespace {

constexpr char kScheme[] = "bare";
constexpr char kStartUrl[] = "bare://app/index.html";
constexpr int kWidth = 960, kHeight = 720;

std::string document_dir;
GtkWidget* window = nullptr;

// The content types the app serves its documents with.
const char* content_type(const std::string& path) {
  if (path == "/launcher.css") return "text/css; charset=utf-8";
  if (path == "/launcher" || path == "/i18n") return "text/javascript; charset=utf-8";
  if (path.size() > 4 && path.compare(path.size() - 4, 4, ".png") == 0) return "image/png";
  return "text/html; charset=utf-8";
}

// As in the app, a path it does not have answers the start document.
void serve(WebKitURISchemeRequest* request, gpointer) {
  std::string path = webkit_uri_scheme_request_get_path(request);
  gchar* body = nullptr;
  gsize size = 0;
  if (path.find("..") != std::string::npos ||
      !g_file_get_contents((document_dir + path).c_str(), &body, &size, nullptr)) {
    path = "/index.html";
    if (!g_file_get_contents((document_dir + path).c_str(), &body, &size, nullptr)) {
      GError* error = g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "no %s", path.c_str());
      webkit_uri_scheme_request_finish_error(request, error);
      g_error_free(error);
      return;
    }
  }
  GInputStream* stream = g_memory_input_stream_new_from_data(body, static_cast<gssize>(size), g_free);
  webkit_uri_scheme_request_finish(request, stream, static_cast<gint64>(size), content_type(path));
  g_object_unref(stream);
}

struct Combination {
  KeyCode key = 0;
  unsigned modifiers = 0;
};
Combination toggle;

Combination parse_combination(Display* display, const std::string& text) {
  Combination combination;
  std::stringstream tokens(text);
  std::string token;
  while (std::getline(tokens, token, '+')) {
    if (token == "ctrl") combination.modifiers |= ControlMask;
    else if (token == "shift") combination.modifiers |= ShiftMask;
    else if (token == "alt") combination.modifiers |= Mod1Mask;
    else combination.key = XKeysymToKeycode(display, XStringToKeysym(token.c_str()));
  }
  return combination;
}

void toggle_window() {
  if (gtk_widget_get_visible(window)) {
    gtk_widget_hide(window);
    return;
  }
  gtk_widget_show(window);
  gtk_window_deiconify(GTK_WINDOW(window));
  // The press came as a passive grab, which GDK knows no user time for; the
  // server's time stands for it, as in the app.
  gtk_window_present_with_time(GTK_WINDOW(window),
                               gdk_x11_get_server_time(gtk_widget_get_window(window)));
}

GdkFilterReturn on_root_event(GdkXEvent* xevent, GdkEvent*, gpointer) {
  auto* event = static_cast<XEvent*>(xevent);
  if (event->type != KeyPress || event->xkey.keycode != toggle.key ||
      (event->xkey.state & (ControlMask | ShiftMask | Mod1Mask)) != toggle.modifiers) {
    return GDK_FILTER_CONTINUE;
  }
  toggle_window();
  return GDK_FILTER_REMOVE;
}

bool grab_toggle(const std::string& text) {
  Display* display = gdk_x11_get_default_xdisplay();
  toggle = parse_combination(display, text);
  if (toggle.key == 0) return false;
  GdkDisplay* gdk_display = gdk_display_get_default();
  gdk_x11_display_error_trap_push(gdk_display);
  XGrabKey(display, toggle.key, toggle.modifiers, DefaultRootWindow(display), False, GrabModeAsync,
           GrabModeAsync);
  if (gdk_x11_display_error_trap_pop(gdk_display) != 0) return false;
  gdk_window_add_filter(gdk_get_default_root_window(), on_root_event, nullptr);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  if (argc != 2 && !(argc == 4 && std::strcmp(argv[2], "--toggle") == 0)) {
    std::fprintf(stderr, "usage: lumeno_bare_webview DOCUMENT_DIR [--toggle MODS+KEY]\n");
    return 2;
  }
  document_dir = argv[1];
  if (argc == 4 && !grab_toggle(argv[3])) {
    std::fprintf(stderr, "cannot take %s\n", argv[3]);
    return 1;
  }

  WebKitWebContext* context = webkit_web_context_new();
  webkit_web_context_register_uri_scheme(context, kScheme, serve, nullptr, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, kScheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kScheme);
  GtkWidget* view = webkit_web_view_new_with_context(context);
  g_object_unref(context);

  window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "Lumeno bare web view");
  gtk_window_set_default_size(GTK_WINDOW(window), kWidth, kHeight);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  g_signal_connect(window, "map-event", G_CALLBACK(+[](GtkWidget* shown, GdkEvent*, gpointer) -> gboolean {
                     static bool printed = false;
                     if (!printed) {
                       std::printf("window 0x%lx\n", GDK_WINDOW_XID(gtk_widget_get_window(shown)));
                       std::fflush(stdout);
                       printed = true;
                     }
                     return FALSE;
                   }),
                   nullptr);
  gtk_container_add(GTK_CONTAINER(window), view);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), kStartUrl);
  gtk_widget_show_all(window);
  gtk_window_present(GTK_WINDOW(window));
  gtk_main();
  return 0;
}
