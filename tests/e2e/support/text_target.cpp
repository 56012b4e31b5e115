// lumeno-text-target: a window with one text field for typing tests.
//   lumeno-text-target --output FILE [--title TITLE] [--grab MODS+KEY]
// Writes the field's whole text to FILE after changes (replacing the file at
// once, so a reader never sees half a text) and prints
// "window 0xID" once the window is shown. --grab takes a key combination on
// the root window (e.g. ctrl+shift+v), as another application holding a
// shortcut would; it prints "grab failed" when the server refuses.
#include <X11/Xlib.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

namespace {

std::string output_path;
// The two sources that may write the pending text; the first to run removes the other.
guint idle_write = 0;
guint timed_write = 0;

gboolean write_text(gpointer buffer_ptr) {
  auto* buffer = static_cast<GtkTextBuffer*>(buffer_ptr);
  GtkTextIter start, end;
  gtk_text_buffer_get_bounds(buffer, &start, &end);
  gchar* text = gtk_text_buffer_get_text(buffer, &start, &end, FALSE);
  const std::string partial = output_path + ".partial";
  std::ofstream(partial, std::ios::binary) << text;
  std::rename(partial.c_str(), output_path.c_str());
  g_free(text);
  for (guint* source : {&idle_write, &timed_write}) {
    if (*source != 0 && *source != g_source_get_id(g_main_current_source())) g_source_remove(*source);
    *source = 0;
  }
  return G_SOURCE_REMOVE;
}

// Written once the keys queued so far are handled, not once per key: a long
// text would otherwise be written out thousands of times. During a long run
// of keys, which leaves no idle moment, it is written every 100 ms too.
void schedule_write(GtkTextBuffer* buffer, gpointer) {
  if (idle_write != 0) return;
  idle_write = g_idle_add_full(G_PRIORITY_LOW, write_text, buffer, nullptr);
  timed_write = g_timeout_add(100, write_text, buffer);
}

bool grab(const std::string& combination) {
  Display* display = gdk_x11_get_default_xdisplay();
  unsigned modifiers = 0;
  std::stringstream tokens(combination);
  std::string token, key;
  while (std::getline(tokens, token, '+')) {
    if (token == "ctrl") modifiers |= ControlMask;
    else if (token == "shift") modifiers |= ShiftMask;
    else if (token == "alt") modifiers |= Mod1Mask;
    else key = token;
  }
  const KeyCode code = XKeysymToKeycode(display, XStringToKeysym(key.c_str()));
  gdk_x11_display_error_trap_push(gdk_display_get_default());
  XGrabKey(display, code, modifiers, DefaultRootWindow(display), False, GrabModeAsync, GrabModeAsync);
  return code != 0 && gdk_x11_display_error_trap_pop(gdk_display_get_default()) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  std::string title = "Lumeno text target", combination;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--output") == 0) output_path = argv[i + 1];
    if (std::strcmp(argv[i], "--title") == 0) title = argv[i + 1];
    if (std::strcmp(argv[i], "--grab") == 0) combination = argv[i + 1];
  }
  if (output_path.empty()) {
    std::fprintf(stderr, "usage: lumeno-text-target --output FILE [--title TITLE] [--grab MODS+KEY]\n");
    return 2;
  }
  if (!combination.empty() && !grab(combination)) std::printf("grab failed\n");

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), title.c_str());
  gtk_window_set_default_size(GTK_WINDOW(window), 480, 320);
  GtkWidget* view = gtk_text_view_new();
  gtk_container_add(GTK_CONTAINER(window), view);
  g_signal_connect(gtk_text_view_get_buffer(GTK_TEXT_VIEW(view)), "changed", G_CALLBACK(schedule_write), nullptr);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  write_text(gtk_text_view_get_buffer(GTK_TEXT_VIEW(view)));
  gtk_widget_show_all(window);
  gtk_widget_grab_focus(view);
  g_signal_connect(window, "map-event", G_CALLBACK(+[](GtkWidget* shown, GdkEvent*, gpointer) -> gboolean {
                     std::printf("window 0x%lx\n", GDK_WINDOW_XID(gtk_widget_get_window(shown)));
                     std::fflush(stdout);
                     return FALSE;
                   }),
                   nullptr);
  gtk_main();
  return 0;
}
