// Win32 + WebView2 backend of the desktop application framework.
//
// One Win32 window hosts a WebView2 controller. The embedded documents are
// served on the app-private scheme lumeno://app (registered with the runtime
// as secure, with an authority, so the origin is the one the Linux window
// has); commands arrive as web messages from the channel webview2_page.h
// describes, and each is answered by a message when its answer is ready.
// The runtime creates the web view asynchronously: the window and the
// set-up step come first, in run(), and page messages can only come later.
// This file needs the WebView2 runtime and so cannot run under Wine; what it
// relies on is kept in files of their own and tested there.
#include <windows.h>
#include <shlwapi.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "assets/embedded_assets.h"
#include "platform/desktop_app.h"
#include "platform/paths.h"
#include "platform/windows/main_frame.h"
#include "platform/windows/main_thread_tasks.h"
#include "platform/windows/webview2_interfaces.h"
#include "platform/windows/webview2_page.h"
#include "platform/windows/webview2_runtime.h"
#include "platform/windows/wide_text.h"

namespace lumeno::platform {
namespace {

using namespace webview2;

// The runtime that first had every interface used here (custom schemes came
// last, with SDK 1.0.1587.40); an older runtime refuses to start rather than
// lack one.
constexpr wchar_t kTargetBrowserVersion[] = L"110.0.1587.40";

struct Releaser {
  void operator()(IUnknown* object) const { object->Release(); }
};
template <typename Interface>
using ComPtr = std::unique_ptr<Interface, Releaser>;

Error hresult_error(const std::string& context, HRESULT result) {
  char code[16];
  std::snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(result));
  return Error{context + ": HRESULT " + code};
}

// A text the runtime handed over, which the caller frees.
std::string take_text(LPWSTR text) {
  std::string utf8 = text != nullptr ? narrow(text).value_or("") : "";
  CoTaskMemFree(text);
  return utf8;
}

// A copy the runtime frees.
LPWSTR give_text(const wchar_t* text) {
  const std::size_t bytes = (wcslen(text) + 1) * sizeof(wchar_t);
  auto* copy = static_cast<LPWSTR>(CoTaskMemAlloc(bytes));
  if (copy != nullptr) std::memcpy(copy, text, bytes);
  return copy;
}

// Reference counting shared by the COM objects below.
class RefCounted {
 protected:
  virtual ~RefCounted() = default;
  ULONG add_ref() { return ++references_; }
  ULONG release() {
    const ULONG left = --references_;
    if (left == 0) delete this;
    return left;
  }

 private:
  std::atomic<ULONG> references_{1};
};

// A runtime callback (an event handler or a completion handler) that calls
// `invoke`. Starts with one reference, the caller's.
template <typename Interface, const IID& kIid, typename... Args>
class Handler final : public Interface, private RefCounted {
 public:
  explicit Handler(std::function<HRESULT(Args...)> invoke) : invoke_(std::move(invoke)) {}
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
    if (!IsEqualIID(iid, __uuidof(IUnknown)) && !IsEqualIID(iid, kIid)) {
      *object = nullptr;
      return E_NOINTERFACE;
    }
    *object = static_cast<Interface*>(this);
    add_ref();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return add_ref(); }
  ULONG STDMETHODCALLTYPE Release() override { return release(); }
  HRESULT STDMETHODCALLTYPE Invoke(Args... args) override { return invoke_(args...); }

 private:
  std::function<HRESULT(Args...)> invoke_;
};

template <typename Interface, const IID& kIid, typename... Args, typename Invoke>
ComPtr<Interface> handler(Invoke invoke) {
  return ComPtr<Interface>(new Handler<Interface, kIid, Args...>(std::move(invoke)));
}

// The lumeno scheme: secure, so 'self' and the page's storage work as on an
// https origin, and with an authority, so lumeno://app is the origin.
class SchemeRegistration final : public ICoreWebView2CustomSchemeRegistration, private RefCounted {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
    if (!IsEqualIID(iid, __uuidof(IUnknown)) && !IsEqualIID(iid, kIidCustomSchemeRegistration)) {
      *object = nullptr;
      return E_NOINTERFACE;
    }
    *object = static_cast<ICoreWebView2CustomSchemeRegistration*>(this);
    add_ref();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return add_ref(); }
  ULONG STDMETHODCALLTYPE Release() override { return release(); }
  HRESULT STDMETHODCALLTYPE get_SchemeName(LPWSTR* name) override {
    *name = give_text(win32::kScheme);
    return *name != nullptr ? S_OK : E_OUTOFMEMORY;
  }
  HRESULT STDMETHODCALLTYPE get_TreatAsSecure(BOOL* value) override {
    *value = TRUE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_TreatAsSecure(BOOL) override { return E_NOTIMPL; }
  // No other origin may request the app's documents.
  HRESULT STDMETHODCALLTYPE GetAllowedOrigins(UINT32* count, LPWSTR** origins) override {
    *count = 0;
    *origins = nullptr;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE SetAllowedOrigins(UINT32, LPCWSTR*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_HasAuthorityComponent(BOOL* value) override {
    *value = TRUE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_HasAuthorityComponent(BOOL) override { return E_NOTIMPL; }
};

// The options the runtime reads when it creates the environment: the
// defaults, the target version and the lumeno scheme. The runtime only reads
// them, so the setters refuse.
class EnvironmentOptions final : public ICoreWebView2EnvironmentOptions,
                                 public ICoreWebView2EnvironmentOptions4,
                                 private RefCounted {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
    if (IsEqualIID(iid, __uuidof(IUnknown)) || IsEqualIID(iid, kIidEnvironmentOptions)) {
      *object = static_cast<ICoreWebView2EnvironmentOptions*>(this);
    } else if (IsEqualIID(iid, kIidEnvironmentOptions4)) {
      *object = static_cast<ICoreWebView2EnvironmentOptions4*>(this);
    } else {
      *object = nullptr;
      return E_NOINTERFACE;
    }
    add_ref();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return add_ref(); }
  ULONG STDMETHODCALLTYPE Release() override { return release(); }

  HRESULT STDMETHODCALLTYPE get_AdditionalBrowserArguments(LPWSTR* value) override { return empty(value); }
  HRESULT STDMETHODCALLTYPE put_AdditionalBrowserArguments(LPCWSTR) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_Language(LPWSTR* value) override { return empty(value); }
  HRESULT STDMETHODCALLTYPE put_Language(LPCWSTR) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_TargetCompatibleBrowserVersion(LPWSTR* value) override {
    *value = give_text(kTargetBrowserVersion);
    return *value != nullptr ? S_OK : E_OUTOFMEMORY;
  }
  HRESULT STDMETHODCALLTYPE put_TargetCompatibleBrowserVersion(LPCWSTR) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_AllowSingleSignOnUsingOSPrimaryAccount(BOOL* allow) override {
    *allow = FALSE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_AllowSingleSignOnUsingOSPrimaryAccount(BOOL) override { return E_NOTIMPL; }

  // The caller releases the registration and frees the array.
  HRESULT STDMETHODCALLTYPE GetCustomSchemeRegistrations(
      UINT32* count, ICoreWebView2CustomSchemeRegistration*** registrations) override {
    auto** array = static_cast<ICoreWebView2CustomSchemeRegistration**>(
        CoTaskMemAlloc(sizeof(ICoreWebView2CustomSchemeRegistration*)));
    if (array == nullptr) return E_OUTOFMEMORY;
    array[0] = new SchemeRegistration();
    *count = 1;
    *registrations = array;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE SetCustomSchemeRegistrations(UINT32, ICoreWebView2CustomSchemeRegistration**) override {
    return E_NOTIMPL;
  }

 private:
  static HRESULT empty(LPWSTR* value) {
    *value = give_text(L"");
    return *value != nullptr ? S_OK : E_OUTOFMEMORY;
  }
};

class WebView2App final : public DesktopApp, private MainWindow {
 public:
  WebView2App(std::unique_ptr<win32::MainThreadTasks> tasks, AppOptions options)
      : tasks_(std::move(tasks)), options_(options) {}

  MainWindow* find_main_window() override { return window_ != nullptr ? this : nullptr; }

  Status run(const CommandTable& commands, std::function<Status()> setup) override {
    commands_ = &commands;
    // The web view comes later, from the runtime's callbacks through this
    // loop, so no page message can be dispatched before the set-up step.
    Status created = create_main_window();
    Status ready = created.ok() ? setup() : created;
    if (!ready.ok()) {
      if (window_ != nullptr) DestroyWindow(window_);
      return ready;
    }
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
    return failure_;
  }

  void set_focus_handler(std::function<void()> focused) override { focused_ = std::move(focused); }

  void set_close_handler(std::function<bool()> keep_running) override {
    keep_running_ = std::move(keep_running);
  }

  void post_to_main(std::function<void()> task) override { tasks_->post(std::move(task)); }

  void emit(const std::string& event, const Json& payload) override {
    Result<std::string> arguments = to_compact_json(Json::array({event, payload}));
    if (!arguments.ok()) {
      std::fprintf(stderr, "emit %s: %s\n", event.c_str(), arguments.error().c_str());
      return;
    }
    // JSON text is a valid JavaScript expression: the event name and payload
    // cannot break out of the call.
    std::wstring script = widen("window.__lumenoHostEmit(..." + arguments.value() + ")");
    post_to_main([this, script = std::move(script)] {
      if (web_view_ == nullptr) return;
      auto done = handler<ICoreWebView2ExecuteScriptCompletedHandler, kIidExecuteScriptCompletedHandler,
                          HRESULT, LPCWSTR>([](HRESULT, LPCWSTR) { return S_OK; });
      web_view_->ExecuteScript(script.c_str(), done.get());
    });
  }

 private:
  // The main window's operations.
  Result<bool> is_visible() override { return IsWindowVisible(window_) != FALSE; }

  Status show() override {
    ShowWindow(window_, SW_SHOW);
    return {};
  }

  // ShowWindow returns once the window is hidden: it is this thread's window.
  Status hide() override {
    ShowWindow(window_, SW_HIDE);
    return {};
  }

  Status restore() override {
    if (IsIconic(window_)) ShowWindow(window_, SW_RESTORE);
    return {};
  }

  // Windows lets a process take the foreground after the user's last input
  // went to it, which a hot-key press does.
  Status focus() override {
    if (!SetForegroundWindow(window_)) return Error{"Windows kept another window in the foreground"};
    return {};
  }

  Status close() override {
    if (!DestroyWindow(window_)) return Error{"close the main window: " + system_error_text(GetLastError())};
    return {};
  }

  Status create_main_window() {
    Result<CreateEnvironmentInternal> create_environment = win32::load_webview2_runtime();
    if (!create_environment.ok()) return Error{create_environment.error()};
    Result<std::string> data_dir = data_directory();
    if (!data_dir.ok()) return Error{data_dir.error()};
    // The runtime would create it open to others; it holds the signed-in
    // page's storage.
    const std::string web_data = data_dir.value() + "\\WebView2";
    Status private_dir = create_private_directory(web_data);
    if (!private_dir.ok()) return prefixed("create web storage directory " + web_data, private_dir.error());

    Result<HWND> window = win32::create_main_frame(&WebView2App::window_procedure, this);
    if (!window.ok()) return Error{window.error()};
    window_ = window.value();
    if (!options_.start_hidden) {
      ShowWindow(window_, SW_SHOWNORMAL);
      SetForegroundWindow(window_);
    }

    auto created = handler<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler,
                           kIidEnvironmentCompletedHandler, HRESULT, ICoreWebView2Environment*>(
        [this](HRESULT result, ICoreWebView2Environment* environment) {
          if (FAILED(result) || environment == nullptr) {
            fail(hresult_error("create the WebView2 environment", result));
          } else if (window_ != nullptr) {
            environment->AddRef();
            environment_.reset(environment);
            create_controller();
          }
          return S_OK;
        });
    ComPtr<ICoreWebView2EnvironmentOptions> options(new EnvironmentOptions());
    const HRESULT started =
        create_environment.value()(true, 0, widen(web_data).c_str(), options.get(), created.get());
    if (FAILED(started)) return hresult_error("create the WebView2 environment", started);
    return {};
  }

  void create_controller() {
    auto created = handler<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler,
                           kIidControllerCompletedHandler, HRESULT, ICoreWebView2Controller*>(
        [this](HRESULT result, ICoreWebView2Controller* controller) {
          if (FAILED(result) || controller == nullptr) {
            fail(hresult_error("create the WebView2 controller", result));
            return S_OK;
          }
          if (window_ == nullptr) return S_OK;
          controller->AddRef();
          controller_.reset(controller);
          ICoreWebView2* web_view = nullptr;
          const HRESULT got = controller_->get_CoreWebView2(&web_view);
          if (FAILED(got) || web_view == nullptr) {
            fail(hresult_error("get the WebView2 web view", got));
            return S_OK;
          }
          web_view_.reset(web_view);
          fit_web_view();
          // The window was activated before the web view existed: the
          // keyboard focus goes into the page now.
          if (GetActiveWindow() == window_) controller_->MoveFocus(kMoveFocusProgrammatic);
          Status configured = configure_web_view();
          if (!configured.ok()) fail(configured);
          return S_OK;
        });
    const HRESULT started = environment_->CreateCoreWebView2Controller(window_, created.get());
    if (FAILED(started)) fail(hresult_error("create the WebView2 controller", started));
  }

  Status configure_web_view() {
    EventRegistrationToken token{};
    auto on_message = handler<ICoreWebView2WebMessageReceivedEventHandler, kIidWebMessageReceivedEventHandler,
                              ICoreWebView2*, ICoreWebView2WebMessageReceivedEventArgs*>(
        [this](ICoreWebView2*, ICoreWebView2WebMessageReceivedEventArgs* args) {
          on_web_message(args);
          return S_OK;
        });
    // The view shows only the app's own documents: it carries the command
    // bridge, which no other page may reach. Links leave through the client
    // (desktop_open_external); any other navigation or new window is refused.
    auto on_navigation = handler<ICoreWebView2NavigationStartingEventHandler, kIidNavigationStartingEventHandler,
                                 ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs*>(
        [this](ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs* args) {
          LPWSTR uri = nullptr;
          args->get_Uri(&uri);
          const std::string address = take_text(uri);
          if (address.rfind("lumeno:", 0) == 0) return S_OK;
          args->put_Cancel(TRUE);
          // Told to the page, naming only the scheme (the address may carry a secret).
          emit("desktop-navigation-refused", Json{{"scheme", win32::scheme_of(address)}});
          return S_OK;
        });
    auto on_new_window = handler<ICoreWebView2NewWindowRequestedEventHandler, kIidNewWindowRequestedEventHandler,
                                 ICoreWebView2*, ICoreWebView2NewWindowRequestedEventArgs*>(
        [](ICoreWebView2*, ICoreWebView2NewWindowRequestedEventArgs* args) {
          // Handled without a new web view: nothing opens.
          args->put_Handled(TRUE);
          return S_OK;
        });
    // A new document cannot take the answers to the one before.
    auto on_content = handler<ICoreWebView2ContentLoadingEventHandler, kIidContentLoadingEventHandler,
                              ICoreWebView2*, IUnknown*>([this](ICoreWebView2*, IUnknown*) {
      ++document_;
      return S_OK;
    });
    auto on_request = handler<ICoreWebView2WebResourceRequestedEventHandler, kIidWebResourceRequestedEventHandler,
                              ICoreWebView2*, ICoreWebView2WebResourceRequestedEventArgs*>(
        [this](ICoreWebView2*, ICoreWebView2WebResourceRequestedEventArgs* args) {
          serve_asset(args);
          return S_OK;
        });
    const std::pair<HRESULT, const char*> steps[] = {
        {web_view_->add_WebMessageReceived(on_message.get(), &token), "listen to page messages"},
        {web_view_->add_NavigationStarting(on_navigation.get(), &token), "watch navigation"},
        {web_view_->add_NewWindowRequested(on_new_window.get(), &token), "watch new windows"},
        {web_view_->add_ContentLoading(on_content.get(), &token), "watch documents"},
        {web_view_->AddWebResourceRequestedFilter(L"lumeno://*", kWebResourceContextAll), "serve documents"},
        {web_view_->add_WebResourceRequested(on_request.get(), &token), "serve documents"},
    };
    for (const auto& [result, step] : steps) {
      if (FAILED(result)) return hresult_error(step, result);
    }
    // The start document loads once the bridge is sure to run before its scripts.
    auto added = handler<ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler,
                         kIidAddScriptCompletedHandler, HRESULT, LPCWSTR>([this](HRESULT result, LPCWSTR) {
      if (FAILED(result)) {
        fail(hresult_error("inject the command bridge", result));
      } else if (web_view_ != nullptr) {
        web_view_->Navigate(options_.start_on_launcher ? win32::kLauncherStartUrl : win32::kStartUrl);
      }
      return S_OK;
    });
    const HRESULT injected =
        web_view_->AddScriptToExecuteOnDocumentCreated(widen(win32::page_bridge_script()).c_str(), added.get());
    if (FAILED(injected)) return hresult_error("inject the command bridge", injected);
    return {};
  }

  void on_web_message(ICoreWebView2WebMessageReceivedEventArgs* args) {
    LPWSTR source = nullptr;
    args->get_Source(&source);
    if (take_text(source).rfind("lumeno://app/", 0) != 0) return;
    LPWSTR json = nullptr;
    if (FAILED(args->get_WebMessageAsJson(&json))) return;
    std::optional<win32::WebCall> call = win32::web_call_of(take_text(json));
    if (!call) return;
    const std::uint64_t document = document_;
    commands_->dispatch_message(call->message, [this, id = call->id, document](std::string answer) {
      if (web_view_ == nullptr || document != document_) return;
      web_view_->PostWebMessageAsString(widen(win32::web_answer(id, answer)).c_str());
    });
  }

  void serve_asset(ICoreWebView2WebResourceRequestedEventArgs* args) {
    ICoreWebView2WebResourceRequest* request = nullptr;
    if (FAILED(args->get_Request(&request)) || request == nullptr) return;
    LPWSTR uri = nullptr;
    request->get_Uri(&uri);
    request->Release();
    const std::string path = win32::asset_path_of(take_text(uri));
    Result<Asset> asset = load_embedded_asset(path);
    ICoreWebView2WebResourceResponse* response = nullptr;
    if (asset.ok()) {
      const std::string& body = asset.value().body;
      ComPtr<IStream> content(
          SHCreateMemStream(reinterpret_cast<const BYTE*>(body.data()), static_cast<UINT>(body.size())));
      environment_->CreateWebResourceResponse(
          content.get(), 200, L"OK", widen(win32::asset_headers(asset.value().content_type)).c_str(), &response);
    } else {
      std::fprintf(stderr, "serve %s: %s\n", path.c_str(), asset.error().c_str());
      environment_->CreateWebResourceResponse(nullptr, 500, L"Internal Server Error", L"", &response);
    }
    if (response == nullptr) return;
    args->put_Response(response);
    response->Release();
  }

  void fit_web_view() {
    if (controller_ == nullptr) return;
    RECT bounds;
    GetClientRect(window_, &bounds);
    controller_->put_Bounds(bounds);
  }

  // A failure after run() returned to the loop: the window closes and run()
  // returns it, as a failed start.
  void fail(Status failure) {
    if (failure_.ok()) failure_ = std::move(failure);
    if (window_ != nullptr) DestroyWindow(window_);
  }

  static LRESULT CALLBACK window_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_NCCREATE) {
      auto* create = reinterpret_cast<CREATESTRUCTW*>(lparam);
      SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    if (win32::handle_frame_message(window, message, wparam, lparam)) return 0;
    auto* self = reinterpret_cast<WebView2App*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (self == nullptr) return DefWindowProcW(window, message, wparam, lparam);
    switch (message) {
      case WM_SIZE:
        self->fit_web_view();
        return 0;
      case WM_ACTIVATE:
        if (LOWORD(wparam) == WA_INACTIVE) break;
        // The keyboard focus belongs in the page, not on the frame.
        if (self->controller_ != nullptr) self->controller_->MoveFocus(kMoveFocusProgrammatic);
        if (self->focused_) self->focused_();
        return 0;
      case WM_CLOSE:
        // Closing ends the process unless the user chose to keep it running:
        // then the window only hides, and the shortcut brings it back.
        if (self->keep_running_ && self->keep_running_()) {
          ShowWindow(window, SW_HIDE);
          return 0;
        }
        break;
      case WM_DESTROY:
        if (self->controller_ != nullptr) self->controller_->Close();
        self->web_view_.reset();
        self->controller_.reset();
        self->environment_.reset();
        self->window_ = nullptr;
        PostQuitMessage(0);
        return 0;
      default:
        break;
    }
    return DefWindowProcW(window, message, wparam, lparam);
  }

  std::unique_ptr<win32::MainThreadTasks> tasks_;
  AppOptions options_;
  std::function<void()> focused_;
  std::function<bool()> keep_running_;
  const CommandTable* commands_ = nullptr;
  Status failure_;
  HWND window_ = nullptr;
  ComPtr<ICoreWebView2Environment> environment_;
  ComPtr<ICoreWebView2Controller> controller_;
  ComPtr<ICoreWebView2> web_view_;
  // Main thread only: counts documents, so that answers to an earlier one
  // are dropped.
  std::uint64_t document_ = 0;
};

}  // namespace

Result<std::unique_ptr<DesktopApp>> build_desktop_app(int&, char**&, const AppOptions& options) {
  // The web view's objects live in this thread's single-threaded apartment.
  const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  if (FAILED(com)) return hresult_error("initialise COM", com);
  // Sizes are in logical pixels on every monitor.
  SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
  Result<std::unique_ptr<win32::MainThreadTasks>> tasks = win32::MainThreadTasks::create();
  if (!tasks.ok()) return Error{tasks.error()};
  return std::unique_ptr<DesktopApp>(new WebView2App(std::move(tasks).value(), options));
}

}  // namespace lumeno::platform
