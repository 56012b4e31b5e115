// A stand-in for the WebView2 runtime, built as EmbeddedBrowserWebView.dll:
// it answers the window's calls as the runtime does, its callbacks
// asynchronously through the caller's message loop, records what it was
// asked, and raises the web view's events when the test calls its exports.
// It shares the window's own interface declarations, so it proves how the
// window uses the API, not that those declarations match the runtime's.
#include "fake_runtime.h"

#include <functional>
#include <vector>

#include "platform/windows/webview2_interfaces.h"

using namespace lumeno::platform::webview2;

namespace {

// The single record of what the window asked for. fake_state hands the test a pointer to it, so
// the test reads the live values after the loop ends rather than a copy.
FakeRuntime state;
// Callbacks waiting to run later. run_pending drains them on the caller's thread when its message
// loop dispatches the timer.
std::vector<std::function<void()>> pending;

// Kills its own timer so it fires only once. It swaps the queue out before running it, so a
// callback that calls later again lands in a fresh queue with its own timer instead of growing the
// vector being walked.
void CALLBACK run_pending(HWND, UINT, UINT_PTR timer, DWORD) {
  KillTimer(nullptr, timer);
  std::vector<std::function<void()>> now;
  now.swap(pending);
  for (auto& f : now) f();
}
// Defers a callback the way the runtime completes its asynchronous calls: never inside the call
// that started it. Each call makes a new one-millisecond thread timer with no window, so the
// callback runs only when the thread's loop dispatches WM_TIMER. When several are queued, the
// first timer to fire runs them all, and the later timers find an empty queue and just kill
// themselves.
void later(std::function<void()> f) {
  pending.push_back(std::move(f));
  SetTimer(nullptr, 0, 1, run_pending);
}

template <class I>
struct Obj : I {
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (IsEqualIID(iid, __uuidof(IUnknown))) { *out = this; return S_OK; }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
};

// One slot per event the window subscribes to. A later add_ call overwrites the slot. Each fake_
// export invokes its slot directly, so the window must have registered that handler before the
// test calls the export.
ICoreWebView2WebMessageReceivedEventHandler* on_message;
ICoreWebView2NavigationStartingEventHandler* on_navigation;
ICoreWebView2NewWindowRequestedEventHandler* on_new_window;
ICoreWebView2WebResourceRequestedEventHandler* on_request;
ICoreWebView2ContentLoadingEventHandler* on_content;

// Returns text in a CoTaskMemAlloc buffer so the window can free it with CoTaskMemFree. The size
// counts the terminating null; for example, L"abc" takes 4 wide characters.
LPWSTR copy(const std::wstring& text) {
  auto* out = static_cast<LPWSTR>(CoTaskMemAlloc((text.size() + 1) * sizeof(wchar_t)));
  wcscpy(out, text.c_str());
  return out;
}

// The response the window builds through CreateWebResourceResponse. fields holds the status, the
// header text and the whole body read from the stream, so fake_request can return them by value.
struct Response : Obj<ICoreWebView2WebResourceResponse> {
  FakeResponse fields;
};

// The one web view. The methods the window uses either record their arguments into state or keep
// an event handler; the rest answer E_NOTIMPL.
struct WebView : Obj<ICoreWebView2> {
  // What the window never calls.
  HRESULT STDMETHODCALLTYPE get_Settings(ICoreWebView2Settings**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_Source(LPWSTR*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE NavigateToString(LPCWSTR) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE remove_NavigationStarting(EventRegistrationToken) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE remove_ContentLoading(EventRegistrationToken) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE add_SourceChanged(ICoreWebView2SourceChangedEventHandler*, EventRegistrationToken*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE remove_SourceChanged(EventRegistrationToken) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE add_HistoryChanged(ICoreWebView2HistoryChangedEventHandler*, EventRegistrationToken*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE remove_HistoryChanged(EventRegistrationToken) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE add_NavigationCompleted(ICoreWebView2NavigationCompletedEventHandler*, EventRegistrationToken*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE remove_NavigationCompleted(EventRegistrationToken) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE add_FrameNavigationStarting(ICoreWebView2NavigationStartingEventHandler*, EventRegistrationToken*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE remove_FrameNavigationStarting(EventRegistrationToken) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE add_FrameNavigationCompleted(ICoreWebView2NavigationCompletedEventHandler*, EventRegistrationToken*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE remove_FrameNavigationCompleted(EventRegistrationToken) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE add_ScriptDialogOpening(ICoreWebView2ScriptDialogOpeningEventHandler*, EventRegistrationToken*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE remove_ScriptDialogOpening(EventRegistrationToken) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE add_PermissionRequested(ICoreWebView2PermissionRequestedEventHandler*, EventRegistrationToken*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE remove_PermissionRequested(EventRegistrationToken) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE add_ProcessFailed(ICoreWebView2ProcessFailedEventHandler*, EventRegistrationToken*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE remove_ProcessFailed(EventRegistrationToken) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE RemoveScriptToExecuteOnDocumentCreated(LPCWSTR) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE CapturePreview(int, IStream*, ICoreWebView2CapturePreviewCompletedHandler*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Reload() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE PostWebMessageAsJson(LPCWSTR) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE remove_WebMessageReceived(EventRegistrationToken) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE CallDevToolsProtocolMethod(LPCWSTR, LPCWSTR, ICoreWebView2CallDevToolsProtocolMethodCompletedHandler*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_BrowserProcessId(UINT32*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_CanGoBack(BOOL*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_CanGoForward(BOOL*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GoBack() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GoForward() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetDevToolsProtocolEventReceiver(LPCWSTR, ICoreWebView2DevToolsProtocolEventReceiver**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Stop() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE remove_NewWindowRequested(EventRegistrationToken) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE add_DocumentTitleChanged(ICoreWebView2DocumentTitleChangedEventHandler*, EventRegistrationToken*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE remove_DocumentTitleChanged(EventRegistrationToken) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_DocumentTitle(LPWSTR*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE AddHostObjectToScript(LPCWSTR, VARIANT*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE RemoveHostObjectFromScript(LPCWSTR) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE OpenDevToolsWindow() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE add_ContainsFullScreenElementChanged(ICoreWebView2ContainsFullScreenElementChangedEventHandler*, EventRegistrationToken*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE remove_ContainsFullScreenElementChanged(EventRegistrationToken) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_ContainsFullScreenElement(BOOL*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE remove_WebResourceRequested(EventRegistrationToken) override { return E_NOTIMPL; }
  // Only the latest URI is kept. The test polls for a non-empty value to learn that the start
  // document has been requested.
  HRESULT STDMETHODCALLTYPE Navigate(LPCWSTR uri) override { state.navigated = uri; return S_OK; }
  // Takes a reference so the handler outlives the window's own; the registration token is left
  // unwritten, as in every add_ method here.
  HRESULT STDMETHODCALLTYPE add_NavigationStarting(ICoreWebView2NavigationStartingEventHandler* h, EventRegistrationToken*) override { h->AddRef(); on_navigation = h; return S_OK; }
  HRESULT STDMETHODCALLTYPE add_ContentLoading(ICoreWebView2ContentLoadingEventHandler* h, EventRegistrationToken*) override { h->AddRef(); on_content = h; return S_OK; }
  // Keeps only the latest script, then completes through the loop. The reference taken before
  // later keeps the handler alive across the wait and is dropped right after Invoke.
  HRESULT STDMETHODCALLTYPE AddScriptToExecuteOnDocumentCreated(LPCWSTR script, ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler* h) override {
    state.injected = script;
    h->AddRef();
    later([h] { h->Invoke(S_OK, L"1"); h->Release(); });
    return S_OK;
  }
  // Keeps every script in call order, which lets the test read the host events emitted into the
  // page. Each one completes later with the JSON text null as its result.
  HRESULT STDMETHODCALLTYPE ExecuteScript(LPCWSTR script, ICoreWebView2ExecuteScriptCompletedHandler* h) override {
    state.scripts.push_back(script);
    h->AddRef();
    later([h] { h->Invoke(S_OK, L"null"); h->Release(); });
    return S_OK;
  }
  // Posted strings are the window's answers to the page. The test counts them to tell which calls
  // were answered.
  HRESULT STDMETHODCALLTYPE PostWebMessageAsString(LPCWSTR text) override { state.posted.push_back(text); return S_OK; }
  HRESULT STDMETHODCALLTYPE add_WebMessageReceived(ICoreWebView2WebMessageReceivedEventHandler* h, EventRegistrationToken*) override { h->AddRef(); on_message = h; return S_OK; }
  HRESULT STDMETHODCALLTYPE add_NewWindowRequested(ICoreWebView2NewWindowRequestedEventHandler* h, EventRegistrationToken*) override { h->AddRef(); on_new_window = h; return S_OK; }
  HRESULT STDMETHODCALLTYPE add_WebResourceRequested(ICoreWebView2WebResourceRequestedEventHandler* h, EventRegistrationToken*) override { h->AddRef(); on_request = h; return S_OK; }
  // Only the URI pattern is kept; the int argument is ignored, and a later call replaces the
  // earlier pattern.
  HRESULT STDMETHODCALLTYPE AddWebResourceRequestedFilter(LPCWSTR uri, int) override { state.filter = uri; return S_OK; }
} web_view;

// The one controller. It records bounds and focus moves and leads to the single web view.
struct Controller : Obj<ICoreWebView2Controller> {
  // What the window never calls.
  HRESULT STDMETHODCALLTYPE get_IsVisible(BOOL*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_IsVisible(BOOL) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_Bounds(RECT*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_ZoomFactor(double*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_ZoomFactor(double) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE add_ZoomFactorChanged(ICoreWebView2ZoomFactorChangedEventHandler*, EventRegistrationToken*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE remove_ZoomFactorChanged(EventRegistrationToken) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE SetBoundsAndZoomFactor(RECT, double) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE add_MoveFocusRequested(ICoreWebView2MoveFocusRequestedEventHandler*, EventRegistrationToken*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE remove_MoveFocusRequested(EventRegistrationToken) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE add_GotFocus(ICoreWebView2FocusChangedEventHandler*, EventRegistrationToken*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE remove_GotFocus(EventRegistrationToken) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE add_LostFocus(ICoreWebView2FocusChangedEventHandler*, EventRegistrationToken*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE remove_LostFocus(EventRegistrationToken) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE add_AcceleratorKeyPressed(ICoreWebView2AcceleratorKeyPressedEventHandler*, EventRegistrationToken*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE remove_AcceleratorKeyPressed(EventRegistrationToken) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_ParentWindow(HWND*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_ParentWindow(HWND) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE NotifyParentWindowPositionChanged() override { return E_NOTIMPL; }
  // Stores the whole rectangle; the test compares its right and bottom with the window's client
  // size.
  HRESULT STDMETHODCALLTYPE put_Bounds(RECT bounds) override { state.bounds = bounds; return S_OK; }
  // Counts calls whatever the reason given, so the test can only see that focus moved at least
  // once.
  HRESULT STDMETHODCALLTYPE MoveFocus(int) override { ++state.focus_moves; return S_OK; }
  HRESULT STDMETHODCALLTYPE Close() override { return S_OK; }
  // Hands out the static web view without AddRef. Its Release returns a fixed count and frees
  // nothing.
  HRESULT STDMETHODCALLTYPE get_CoreWebView2(ICoreWebView2** out) override { *out = &web_view; return S_OK; }
} controller;

struct Environment : Obj<ICoreWebView2Environment> {
  // Records the parent window, then completes with the one controller through the loop, as the
  // runtime does asynchronously.
  HRESULT STDMETHODCALLTYPE CreateCoreWebView2Controller(HWND parent, ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* h) override {
    state.parent = parent;
    h->AddRef();
    later([h] { h->Invoke(S_OK, &controller); h->Release(); });
    return S_OK;
  }
  // Reads the stream in 4096-byte chunks until a read fails or returns zero bytes; a 10000-byte
  // body arrives as 4096, 4096 and 1808. A null stream leaves the body empty, and the
  // reason-phrase argument is dropped.
  HRESULT STDMETHODCALLTYPE CreateWebResourceResponse(IStream* content, int status, LPCWSTR, LPCWSTR headers, ICoreWebView2WebResourceResponse** out) override {
    auto* response = new Response();
    response->fields.status = status;
    response->fields.headers = headers;
    if (content != nullptr) {
      char buffer[4096];
      ULONG read = 0;
      while (SUCCEEDED(content->Read(buffer, sizeof buffer, &read)) && read > 0) response->fields.body.append(buffer, read);
    }
    *out = response;
    return S_OK;
  }
} environment;

// Event arguments for a web message. Each getter returns a fresh CoTaskMem copy that the window
// owns and frees.
struct MessageArgs : Obj<ICoreWebView2WebMessageReceivedEventArgs> {
  std::wstring source, json;
  HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* out) override { *out = copy(source); return S_OK; }
  HRESULT STDMETHODCALLTYPE get_WebMessageAsJson(LPWSTR* out) override { *out = copy(json); return S_OK; }
};

// The request of a resource event, holding only its URI.
struct Request : Obj<ICoreWebView2WebResourceRequest> {
  std::wstring uri;
  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* out) override { *out = copy(uri); return S_OK; }
};

// get_Response yields null until the window calls put_Response. put_Response casts back to
// Response to reach fields, so it expects a response made by CreateWebResourceResponse above.
struct RequestArgs : Obj<ICoreWebView2WebResourceRequestedEventArgs> {
  Request request;
  Response* response = nullptr;
  HRESULT STDMETHODCALLTYPE get_Request(ICoreWebView2WebResourceRequest** out) override { *out = &request; return S_OK; }
  HRESULT STDMETHODCALLTYPE get_Response(ICoreWebView2WebResourceResponse** out) override { *out = response; return S_OK; }
  HRESULT STDMETHODCALLTYPE put_Response(ICoreWebView2WebResourceResponse* r) override { response = static_cast<Response*>(r); return S_OK; }
};

// cancel starts FALSE and holds whatever the window last put. The other getters answer E_NOTIMPL,
// so the handler can decide only from the URI.
struct NavigationArgs : Obj<ICoreWebView2NavigationStartingEventArgs> {
  std::wstring uri;
  BOOL cancel = FALSE;
  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* out) override { *out = copy(uri); return S_OK; }
  HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_IsRedirected(BOOL*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_RequestHeaders(ICoreWebView2HttpRequestHeaders**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_Cancel(BOOL* out) override { *out = cancel; return S_OK; }
  HRESULT STDMETHODCALLTYPE put_Cancel(BOOL value) override { cancel = value; return S_OK; }
};

// The requested URI is fixed, and handled stays FALSE unless the window calls put_Handled.
struct NewWindowArgs : Obj<ICoreWebView2NewWindowRequestedEventArgs> {
  BOOL handled = FALSE;
  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* out) override { *out = copy(L"https://example.com/"); return S_OK; }
  HRESULT STDMETHODCALLTYPE put_NewWindow(ICoreWebView2*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_NewWindow(ICoreWebView2**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_Handled(BOOL value) override { handled = value; return S_OK; }
};

}  // namespace

extern "C" {

// The entry point the window's loader finds in this DLL. It records the user data folder and what
// the options object exposes, then completes with the one environment through the loop. The
// leading bool and int are ignored.
__declspec(dllexport) HRESULT STDMETHODCALLTYPE CreateWebViewEnvironmentWithOptionsInternal(
    bool, int, LPCWSTR user_data, IUnknown* options, ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) {
  state.user_data = user_data;
  ICoreWebView2EnvironmentOptions* base = nullptr;
  // The base options interface gives the target browser version. The string returned is copied
  // into state, then freed as a COM out string.
  if (SUCCEEDED(options->QueryInterface(kIidEnvironmentOptions, reinterpret_cast<void**>(&base)))) {
    LPWSTR version = nullptr;
    base->get_TargetCompatibleBrowserVersion(&version);
    state.target_version = version;
    CoTaskMemFree(version);
    base->Release();
  }
  // options4 stays false when the options object does not answer the fourth options interface, and
  // the scheme fields keep their defaults.
  ICoreWebView2EnvironmentOptions4* options4 = nullptr;
  if (SUCCEEDED(options->QueryInterface(kIidEnvironmentOptions4, reinterpret_cast<void**>(&options4)))) {
    state.options4 = true;
    UINT32 count = 0;
    ICoreWebView2CustomSchemeRegistration** registrations = nullptr;
    options4->GetCustomSchemeRegistrations(&count, &registrations);
    // Only a lone registration is read. With any other count, scheme, secure and authority keep
    // their defaults and allowed_origins keeps 99, so a test reading 0 knows the count really came
    // from the registration.
    if (count == 1) {
      LPWSTR name = nullptr;
      registrations[0]->get_SchemeName(&name);
      state.scheme = name;
      CoTaskMemFree(name);
      registrations[0]->get_TreatAsSecure(&state.secure);
      registrations[0]->get_HasAuthorityComponent(&state.authority);
      LPWSTR* origins = nullptr;
      // Only the count of allowed origins goes into state; the origin strings themselves are not
      // read.
      registrations[0]->GetAllowedOrigins(&state.allowed_origins, &origins);
      registrations[0]->Release();
    }
    // The registration array is freed whatever count came back.
    CoTaskMemFree(registrations);
    options4->Release();
  }
  // Completes through the loop like every other creation call, so the window's environment handler
  // runs from its message loop rather than inside this call.
  handler->AddRef();
  later([handler] { handler->Invoke(S_OK, &environment); handler->Release(); });
  return S_OK;
}

// Returns the live record rather than a copy, so values the window writes later are visible
// through the same pointer.
__declspec(dllexport) FakeRuntime* fake_state() { return &state; }

// Raises the message event synchronously on stack arguments. The window's handler runs inside this
// call and must not keep the arguments past it.
__declspec(dllexport) void fake_message(const wchar_t* source, const wchar_t* json) {
  MessageArgs args;
  args.source = source;
  args.json = json;
  on_message->Invoke(&web_view, &args);
}

// Returns a copy of the response the window put. If it put none, the result has status 0 and an
// empty body and headers.
__declspec(dllexport) FakeResponse fake_request(const wchar_t* uri) {
  RequestArgs args;
  args.request.uri = uri;
  on_request->Invoke(&web_view, &args);
  return args.response != nullptr ? args.response->fields : FakeResponse{};
}

// Returns TRUE when the window's handler cancelled the navigation to this URI.
__declspec(dllexport) BOOL fake_navigate(const wchar_t* uri) {
  NavigationArgs args;
  args.uri = uri;
  on_navigation->Invoke(&web_view, &args);
  return args.cancel;
}

// Returns TRUE when the window's handler marked the new-window request handled.
__declspec(dllexport) BOOL fake_new_window() {
  NewWindowArgs args;
  on_new_window->Invoke(&web_view, &args);
  return args.handled;
}

// The content-loading handler receives null arguments, so it is exercised only for its side
// effects.
__declspec(dllexport) void fake_content_loading() { on_content->Invoke(&web_view, nullptr); }
}
