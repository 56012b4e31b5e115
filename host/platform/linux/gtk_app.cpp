// GTK 3 + WebKitGTK backend of the desktop application framework.
//
// The embedded documents are served from the app-private scheme lumeno://app,
// registered secure and CORS-enabled so the page has a real origin that
// 'self' matches. Commands arrive through a script message handler with
// reply, from the page script in page_bridge.js. Every reply is given while
// its own message is handled; an answer that comes later is collected by the
// page with a message of its own (see on_message).
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>
#undef Status  // Xlib's macro (through gdkx.h) would hide lumeno::Status

#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app_config.h"
#include "assets/embedded_assets.h"
#include "bridge/bridge_message.h"
#include "page_bridge_script.h"
#include "platform/desktop_app.h"
#include "platform/paths.h"

namespace lumeno::platform {
namespace {

constexpr char kScheme[] = "lumeno";
constexpr char kStartUrl[] = "lumeno://app/index.html";
constexpr char kLauncherStartUrl[] = "lumeno://app/index.html?mode=launcher";
constexpr char kMessageHandler[] = "lumenoHost";
constexpr char kNavigationRefusedEvent[] = "desktop-navigation-refused";
constexpr int kWidth = 960, kHeight = 720, kMinWidth = 640, kMinHeight = 480;


class GtkDesktopApp final : public DesktopApp, private MainWindow {
 public:
  explicit GtkDesktopApp(AppOptions options) : options_(options) {}

  MainWindow* find_main_window() override { return window_ != nullptr ? this : nullptr; }

  Status run(const CommandTable& commands, std::function<Status()> setup) override {
    commands_ = &commands;
    setup_ = std::move(setup);
    // The window and the set-up step run in the loop's first event, so no
    // page message can be dispatched before the set-up step has finished.
    g_idle_add_full(G_PRIORITY_HIGH, &GtkDesktopApp::on_loop_ready, this, nullptr);
    gtk_main();
    return failure_;
  }

  void set_focus_handler(std::function<void()> focused) override { focused_ = std::move(focused); }

  void set_close_handler(std::function<bool()> keep_running) override {
    keep_running_ = std::move(keep_running);
  }

  // Always queued on the loop, never run on the calling thread: GTK and WebKit
  // belong to the main thread, and g_main_context_invoke would run the task
  // on a worker that can take the context, as one can once the loop has
  // ended and the process is shutting down. Work posted then never runs.
  void post_to_main(std::function<void()> task) override {
    auto* heap = new std::function<void()>(std::move(task));
    GSource* source = g_idle_source_new();
    g_source_set_priority(source, G_PRIORITY_DEFAULT);
    g_source_set_callback(
        source,
        [](gpointer data) -> gboolean {
          (*static_cast<std::function<void()>*>(data))();
          return G_SOURCE_REMOVE;
        },
        heap, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
    g_source_attach(source, nullptr);
    g_source_unref(source);
  }

  void emit(const std::string& event, const Json& payload) override {
    Json call = Json::array({event, payload});
    Result<std::string> arguments = to_compact_json(call);
    if (!arguments.ok()) {
      std::fprintf(stderr, "emit %s: %s\n", event.c_str(), arguments.error().c_str());
      return;
    }
    // The argument list is JSON text, which is also a valid JavaScript
    // expression, so the event name and payload cannot break out of the call.
    std::string script = "window.__lumenoHostEmit(..." + arguments.value() + ")";
    post_to_main([this, script = std::move(script)] { run_script(script); });
  }

 private:
  // Main thread only; nothing once the window is gone.
  void run_script(const std::string& script) {
    if (view_ == nullptr) return;
    webkit_web_view_evaluate_javascript(view_, script.c_str(), -1, nullptr, nullptr, nullptr,
                                        nullptr, nullptr);
  }

  // The main window's operations; GTK reports no failure for any of them.
  Result<bool> is_visible() override { return gtk_widget_get_visible(window_) != FALSE; }

  Status show() override {
    gtk_widget_show(window_);
    return {};
  }

  Status hide() override {
    gtk_widget_hide(window_);
    gdk_display_sync(gtk_widget_get_display(window_));
    return {};
  }

  Status restore() override {
    gtk_window_deiconify(GTK_WINDOW(window_));
    return {};
  }

  Status focus() override {
    gtk_window_present_with_time(GTK_WINDOW(window_), user_action_time());
    return {};
  }

  Status close() override {
    gtk_widget_destroy(window_);
    return {};
  }

  // Workaround: a shortcut press reaches the host on the shortcut service's
  // own X connection, so GDK knows no user action for it, and a window
  // manager that prevents focus stealing (openbox does) would leave the
  // window behind the application in front. The server's current time stands
  // for the press.
  guint32 user_action_time() {
    GdkWindow* window = gtk_widget_get_window(window_);
    if (window != nullptr && GDK_IS_X11_WINDOW(window)) return gdk_x11_get_server_time(window);
    return GDK_CURRENT_TIME;
  }

  static gboolean on_loop_ready(gpointer self_ptr) {
    auto* self = static_cast<GtkDesktopApp*>(self_ptr);
    Status created = self->create_main_window();
    Status ready = created.ok() ? self->setup_() : created;
    if (!ready.ok()) {
      self->failure_ = ready;
      gtk_main_quit();
    }
    return G_SOURCE_REMOVE;
  }

  Status create_main_window() {
    Result<std::string> data_dir = data_directory();
    if (!data_dir.ok()) return Error{data_dir.error()};
    std::string web_data = data_dir.value() + "/webkit";
    // WebKit would create it open to others; it holds the signed-in page's
    // storage.
    Status created = create_private_directory(web_data);
    if (!created.ok()) return prefixed("create web storage directory " + web_data, created.error());
    WebKitWebsiteDataManager* data_manager = webkit_website_data_manager_new(
        "base-data-directory", web_data.c_str(), "base-cache-directory",
        (web_data + "/cache").c_str(), nullptr);
    WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(data_manager);
    g_object_unref(data_manager);

    webkit_web_context_register_uri_scheme(context, kScheme, &GtkDesktopApp::serve_asset, nullptr,
                                           nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    webkit_security_manager_register_uri_scheme_as_secure(security, kScheme);
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kScheme);

    if (options_.automation) {
      webkit_web_context_set_automation_allowed(context, TRUE);
      g_signal_connect(context, "automation-started", G_CALLBACK(&GtkDesktopApp::on_automation),
                       this);
    }

    WebKitUserContentManager* content = webkit_user_content_manager_new();
    WebKitUserScript* bridge = webkit_user_script_new(
        kPageBridgeScript, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START,
        nullptr, nullptr);
    webkit_user_content_manager_add_script(content, bridge);
    webkit_user_script_unref(bridge);
    g_signal_connect(content, "script-message-with-reply-received::lumenoHost",
                     G_CALLBACK(&GtkDesktopApp::on_message), this);
    if (!webkit_user_content_manager_register_script_message_handler_with_reply(
            content, kMessageHandler, nullptr)) {
      return Error{"register the command bridge: handler name already taken"};
    }

    view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                         "user-content-manager", content,
                                         "is-controlled-by-automation",
                                         static_cast<gboolean>(options_.automation), nullptr));
    g_object_unref(content);
    g_object_unref(context);
    g_signal_connect(view_, "decide-policy", G_CALLBACK(&GtkDesktopApp::keep_to_own_documents), this);
    // A new document cannot collect the answers the one before left.
    g_signal_connect(view_, "load-changed",
                     G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer self) {
                       if (event != WEBKIT_LOAD_COMMITTED) return;
                       static_cast<GtkDesktopApp*>(self)->late_answers_.clear();
                     }),
                     this);

    window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_widget_set_name(window_, "main");
    gtk_window_set_title(GTK_WINDOW(window_), config::kProductName);
    gtk_window_set_default_size(GTK_WINDOW(window_), kWidth, kHeight);
    gtk_window_set_position(GTK_WINDOW(window_), GTK_WIN_POS_CENTER);
    GdkGeometry limits{};
    limits.min_width = kMinWidth;
    limits.min_height = kMinHeight;
    gtk_window_set_geometry_hints(GTK_WINDOW(window_), nullptr, &limits, GDK_HINT_MIN_SIZE);
    // Closing the main window ends the process, unless the user chose to
    // keep it running: then it only hides, and the shortcut brings it back.
    g_signal_connect(window_, "delete-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer self) -> gboolean {
                       auto* app = static_cast<GtkDesktopApp*>(self);
                       if (!app->keep_running_ || !app->keep_running_()) return FALSE;
                       (void)app->hide();
                       return TRUE;
                     }),
                     this);
    g_signal_connect(window_, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer self) {
                       static_cast<GtkDesktopApp*>(self)->view_ = nullptr;
                       static_cast<GtkDesktopApp*>(self)->window_ = nullptr;
                       gtk_main_quit();
                     }),
                     this);
    g_signal_connect(window_, "focus-in-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer self) -> gboolean {
                       auto* app = static_cast<GtkDesktopApp*>(self);
                       if (app->focused_) app->focused_();
                       return FALSE;
                     }),
                     this);
    gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
    webkit_web_view_load_uri(view_, options_.start_on_launcher ? kLauncherStartUrl : kStartUrl);
    gtk_widget_show(GTK_WIDGET(view_));
    if (!options_.start_hidden) {
      gtk_widget_show(window_);
      gtk_window_present(GTK_WINDOW(window_));
    }
    return {};
  }

  // The view shows only the app's own documents: it carries the command
  // bridge, which no other page may reach. Links leave through the client
  // (desktop_open_external); any other navigation or new window is refused.
  static gboolean keep_to_own_documents(WebKitWebView*, WebKitPolicyDecision* decision,
                                        WebKitPolicyDecisionType type, gpointer self) {
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const gchar* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    const bool own = uri != nullptr && g_str_has_prefix(uri, "lumeno:");
    if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && own) return FALSE;
    webkit_policy_decision_ignore(decision);
    // Told to the page, naming only the scheme (the address may carry a
    // secret): no page of ours asks for this, so it is worth knowing.
    gchar* scheme = uri != nullptr ? g_uri_parse_scheme(uri) : nullptr;
    static_cast<GtkDesktopApp*>(self)->emit(kNavigationRefusedEvent,
                                            Json{{"scheme", scheme != nullptr ? scheme : ""}});
    g_free(scheme);
    return TRUE;
  }

  static void serve_asset(WebKitURISchemeRequest* request, gpointer) {
    Result<Asset> asset = load_embedded_asset(webkit_uri_scheme_request_get_path(request));
    if (!asset.ok()) {
      GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_FAILED, asset.error().c_str());
      webkit_uri_scheme_request_finish_error(request, error);
      g_error_free(error);
      return;
    }
    auto* body = new std::string(std::move(asset.value().body));
    GBytes* bytes = g_bytes_new_with_free_func(
        body->data(), body->size(), [](gpointer data) { delete static_cast<std::string*>(data); },
        body);
    GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
    WebKitURISchemeResponse* response =
        webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
    webkit_uri_scheme_response_set_content_type(response, asset.value().content_type.c_str());
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    // Once explicit headers are set they are all the page sees, so the
    // content type goes in them too.
    soup_message_headers_append(headers, "Content-Type", asset.value().content_type.c_str());
    soup_message_headers_append(headers, "Content-Security-Policy", config::kContentSecurityPolicy);
    webkit_uri_scheme_response_set_http_headers(response, headers);  // takes ownership
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
    g_object_unref(stream);
    g_bytes_unref(bytes);
  }

  // Workaround: WebKit turns a reply's value into the page's answer in the
  // one JS context its script messages share (it asserts the value belongs
  // to it: Source/WebKit/UIProcess/API/glib/APISerializedScriptValueGLib.cpp,
  // SerializedScriptValue::createFromJSCValue), drops that context after 10 s
  // without a message, and makes a new one for the next. A reply made later
  // in the context its message came in, after WebKit had dropped it, left
  // JavaScriptCore's strings corrupt: the process crashed (SIGSEGV in
  // WTF::StringImpl::destroy under JSC::VM::~VM) when WebKit next dropped its
  // context, some 10 s on. It crashed every time with automation allowed
  // (--automation, with or without a WebDriver session) and not once without
  // it, but the value was outside WebKit's contract either way. A sign-in
  // waits for the browser for minutes. Reproduction:
  // tests/e2e/repeated-sign-in.test.ts, "a browser that takes longer than the
  // web view's idle limit".
  // So each message is replied to while it is handled, when its context is
  // WebKit's current one: an answer ready by then is the reply; otherwise
  // the reply is a ticket number, and once the answer is ready the page is
  // told (window.__lumenoHostAnswerReady) and posts the ticket, a message
  // whose reply is the answer.
  static gboolean on_message(WebKitUserContentManager*, JSCValue* message,
                             WebKitScriptMessageReply* reply, gpointer self_ptr) {
    auto* self = static_cast<GtkDesktopApp*>(self_ptr);
    JSCContext* js = jsc_value_get_context(message);
    if (jsc_value_is_number(message)) {
      return_answer(reply, js, self->take_late_answer(jsc_value_to_double(message)));
      return TRUE;
    }
    struct Call {
      bool handled = false;
      std::optional<std::string> answer;
    };
    auto call = std::make_shared<Call>();
    const std::uint64_t ticket = ++self->last_ticket_;
    self->commands_->dispatch_message(call_of(message), [self, call, ticket](std::string answer) {
      if (!call->handled) {
        call->answer = std::move(answer);
        return;
      }
      self->late_answers_.emplace(ticket, std::move(answer));
      self->run_script("window.__lumenoHostAnswerReady(" + std::to_string(ticket) + ")");
    });
    call->handled = true;
    if (call->answer) {
      return_answer(reply, js, std::move(*call->answer));
    } else {
      JSCValue* value = jsc_value_new_number(js, static_cast<double>(ticket));
      webkit_script_message_reply_return_value(reply, value);
      g_object_unref(value);
    }
    return TRUE;
  }

  static void return_answer(WebKitScriptMessageReply* reply, JSCContext* js, std::string answer) {
    // The bytes keep the answer itself rather than a copy: a cached-item
    // list is megabytes long.
    auto* kept = new std::string(std::move(answer));
    GBytes* answer_bytes = g_bytes_new_with_free_func(
        kept->data(), kept->size(), [](gpointer text) { delete static_cast<std::string*>(text); }, kept);
    JSCValue* value = jsc_value_new_string_from_bytes(js, answer_bytes);
    g_bytes_unref(answer_bytes);
    webkit_script_message_reply_return_value(reply, value);
    g_object_unref(value);
  }

  // The answer kept under `ticket`, which it leaves; an error answer when none is.
  std::string take_late_answer(double ticket) {
    auto found = ticket >= 1 && ticket <= static_cast<double>(last_ticket_)
                     ? late_answers_.find(static_cast<std::uint64_t>(ticket))
                     : late_answers_.end();
    if (found == late_answers_.end()) {
      return encode_bridge_answer(Json::object(), Error{"no answer waits under this ticket"});
    }
    std::string answer = std::move(found->second);
    late_answers_.erase(found);
    return answer;
  }

  // The call a message carries, as dispatch_message reads it. The page posts
  // an array, the header and then the texts in pieces (page_bridge.js),
  // joined here with a line feed after the header. Any other message reads
  // as an empty call, which the bridge answers with "invalid bridge
  // message". Texts are taken as bytes with their length: a NUL inside one
  // must not end it.
  static std::string call_of(JSCValue* message) {
    if (!jsc_value_is_array(message)) return {};
    JSCValue* length = jsc_value_object_get_property(message, "length");
    const gint32 count = jsc_value_to_int32(length);
    g_object_unref(length);
    std::vector<GBytes*> parts;
    bool all_texts = count > 0;
    for (gint32 index = 0; all_texts && index < count; ++index) {
      JSCValue* part = jsc_value_object_get_property_at_index(message, static_cast<guint>(index));
      all_texts = jsc_value_is_string(part);
      if (all_texts) parts.push_back(jsc_value_to_string_as_bytes(part));
      g_object_unref(part);
    }
    std::string call;
    if (all_texts) {
      std::size_t size = 1;
      for (GBytes* part : parts) size += g_bytes_get_size(part);
      call.reserve(size);
      for (std::size_t index = 0; index < parts.size(); ++index) {
        gsize part_size = 0;
        const auto* data = static_cast<const char*>(g_bytes_get_data(parts[index], &part_size));
        call.append(data, part_size);
        if (index == 0) call += '\n';
      }
    }
    for (GBytes* part : parts) g_bytes_unref(part);
    return call;
  }

  static void on_automation(WebKitWebContext*, WebKitAutomationSession* session, gpointer self) {
    WebKitApplicationInfo* info = webkit_application_info_new();
    webkit_application_info_set_name(info, config::kProductName);
    webkit_application_info_set_version(info, config::kVersionMajor, config::kVersionMinor,
                                        config::kVersionPatch);
    webkit_automation_session_set_application_info(session, info);
    webkit_application_info_unref(info);
    // The session drives the one main view; it never gets a window of its own.
    g_signal_connect(session, "create-web-view",
                     G_CALLBACK(+[](WebKitAutomationSession*, gpointer app) -> WebKitWebView* {
                       return static_cast<GtkDesktopApp*>(app)->view_;
                     }),
                     self);
  }

  AppOptions options_;
  std::function<void()> focused_;
  std::function<bool()> keep_running_;
  const CommandTable* commands_ = nullptr;
  std::function<Status()> setup_;
  Status failure_;
  GtkWidget* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
  // Main thread only: answers that came after their message was replied to,
  // until the page collects them.
  std::uint64_t last_ticket_ = 0;
  std::map<std::uint64_t, std::string> late_answers_;
};

}  // namespace

Result<std::unique_ptr<DesktopApp>> build_desktop_app(int& argc, char**& argv,
                                                      const AppOptions& options) {
  if (!gtk_init_check(&argc, &argv)) return Error{"cannot initialise GTK (is a display available?)"};
  return std::unique_ptr<DesktopApp>(new GtkDesktopApp(options));
}

std::vector<std::string> command_line_arguments(int& argc, char**& argv) {
  gtk_parse_args(&argc, &argv);
  return std::vector<std::string>(argv, argv + argc);
}

}  // namespace lumeno::platform
