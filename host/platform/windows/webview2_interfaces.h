// The part of the WebView2 COM API the window uses, declared by hand from the
// published WebView2 Win32 reference: MinGW ships no WebView2.h, and the SDK
// is no Debian or npm package. A COM call goes through the slot of the
// vtable, so each interface declares every method up to the last one the
// window calls, in the order of the API's interface definitions (the
// reference pages list members alphabetically); parameters of methods the
// window never calls use the reference's types, left incomplete where the
// window needs nothing of them. The IIDs are those of the API and are given
// for the interfaces the window implements, whose QueryInterface must answer
// them.
#pragma once

#include <objidl.h>
#include <windows.h>

#include <cstdint>

namespace lumeno::platform::webview2 {

using EventRegistrationToken = std::int64_t;

// COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL
inline constexpr int kWebResourceContextAll = 0;
// COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC
inline constexpr int kMoveFocusProgrammatic = 0;

// Declared ahead so that interfaces defined earlier can name pointers to them. HttpRequestHeaders,
// Settings, WindowFeatures and Deferral are never defined anywhere, so they stay incomplete types:
// a pointer to one can be received, but no method can be called through it.
struct ICoreWebView2;
struct ICoreWebView2Controller;
struct ICoreWebView2Environment;
struct ICoreWebView2HttpRequestHeaders;
struct ICoreWebView2Settings;
struct ICoreWebView2WindowFeatures;
struct ICoreWebView2Deferral;
struct ICoreWebView2WebResourceResponse;

// Handlers the window never registers: only their pointer types appear.
struct ICoreWebView2SourceChangedEventHandler;
// A pointer to an incomplete struct has the same size and passing convention as any other object
// pointer. That keeps each add_ and remove_ slot's signature correct without declaring the
// handler's methods.
struct ICoreWebView2HistoryChangedEventHandler;
struct ICoreWebView2NavigationCompletedEventHandler;
struct ICoreWebView2ScriptDialogOpeningEventHandler;
struct ICoreWebView2PermissionRequestedEventHandler;
struct ICoreWebView2ProcessFailedEventHandler;
struct ICoreWebView2CapturePreviewCompletedHandler;
struct ICoreWebView2CallDevToolsProtocolMethodCompletedHandler;
struct ICoreWebView2DevToolsProtocolEventReceiver;
struct ICoreWebView2DocumentTitleChangedEventHandler;
struct ICoreWebView2ContainsFullScreenElementChangedEventHandler;
struct ICoreWebView2ZoomFactorChangedEventHandler;
struct ICoreWebView2MoveFocusRequestedEventHandler;
struct ICoreWebView2FocusChangedEventHandler;
struct ICoreWebView2AcceleratorKeyPressedEventHandler;
struct ICoreWebView2NewBrowserVersionAvailableEventHandler;

// --- Handlers the window implements -----------------------------------------

struct ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler : IUnknown {
  // Invoke fills slot 3, right after QueryInterface, AddRef and Release. By the COM rule for
  // in-parameters, the environment pointer is only lent for the duration of the call. An
  // implementation that keeps it past Invoke must AddRef it and later Release it.
  virtual HRESULT STDMETHODCALLTYPE Invoke(HRESULT error, ICoreWebView2Environment* environment) = 0;
};
// Being inline constexpr, every translation unit that includes this header shares one definition.
// No separate out-of-line definition is needed, and a QueryInterface implementation can compare
// the requested riid against it directly.
inline constexpr IID kIidEnvironmentCompletedHandler = {
    0x4e8a3389, 0xc9d8, 0x4bd2, {0xb6, 0xb5, 0x12, 0x4f, 0xee, 0x6c, 0xc1, 0x4d}};

// Receives the controller produced by ICoreWebView2Environment::CreateCoreWebView2Controller
// further down, alongside the error code. As with the environment handler, the controller is only
// borrowed during the call.
struct ICoreWebView2CreateCoreWebView2ControllerCompletedHandler : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE Invoke(HRESULT error, ICoreWebView2Controller* controller) = 0;
};
inline constexpr IID kIidControllerCompletedHandler = {
    0x6c4819f3, 0xc9b7, 0x4260, {0x81, 0x27, 0xc9, 0xf5, 0xbd, 0xe7, 0xf6, 0x8c}};

// The id string belongs to the caller and lives only as long as the call. It must be copied if it
// is later passed to RemoveScriptToExecuteOnDocumentCreated.
struct ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE Invoke(HRESULT error, LPCWSTR id) = 0;
};
inline constexpr IID kIidAddScriptCompletedHandler = {
    0xb99369f3, 0x9b11, 0x47b5, {0xbc, 0x6f, 0x8e, 0x78, 0x95, 0xfc, 0xea, 0x17}};

// result_as_json is an in-parameter string, so the same rule applies: copy it before Invoke
// returns if the text is needed afterwards.
struct ICoreWebView2ExecuteScriptCompletedHandler : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE Invoke(HRESULT error, LPCWSTR result_as_json) = 0;
};
inline constexpr IID kIidExecuteScriptCompletedHandler = {
    0x49511172, 0xcc67, 0x4bca, {0x99, 0x23, 0x13, 0x71, 0x12, 0xf4, 0xc4, 0xcc}};

// Forward-declared here because the handler below names it, while its full definition comes after
// ICoreWebView2, whose pointer its members do not need.
struct ICoreWebView2NavigationStartingEventArgs;
// Serves both add_NavigationStarting (slot 7) and add_FrameNavigationStarting (slot 17) of
// ICoreWebView2. Both sender and args are lent only for the duration of Invoke.
struct ICoreWebView2NavigationStartingEventHandler : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2* sender,
                                           ICoreWebView2NavigationStartingEventArgs* args) = 0;
};
inline constexpr IID kIidNavigationStartingEventHandler = {
    0x9adbe429, 0xf36d, 0x432b, {0x9d, 0xdc, 0xf8, 0x88, 0x1f, 0xbd, 0x76, 0xe3}};

// The arguments are typed as plain IUnknown, so no method of the event arguments can be called
// through this pointer. Only QueryInterface, AddRef and Release are reachable.
struct ICoreWebView2ContentLoadingEventHandler : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2* sender, IUnknown* args) = 0;
};
inline constexpr IID kIidContentLoadingEventHandler = {
    0x364471e7, 0xf2be, 0x4910, {0xbd, 0xba, 0xd7, 0x20, 0x77, 0xd5, 0x1c, 0x4b}};

struct ICoreWebView2WebMessageReceivedEventArgs;
// The args pointer gives access to the message's source and JSON text, through slots 3 and 4 of
// the args interface defined near the end.
struct ICoreWebView2WebMessageReceivedEventHandler : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2* sender,
                                           ICoreWebView2WebMessageReceivedEventArgs* args) = 0;
};
inline constexpr IID kIidWebMessageReceivedEventHandler = {
    0x57213f19, 0x00e6, 0x49fa, {0x8e, 0x07, 0x89, 0x8e, 0xa0, 0x1e, 0xcb, 0xd2}};

struct ICoreWebView2NewWindowRequestedEventArgs;
// Invoked with args whose put_Handled (slot 6) and put_NewWindow (slot 4) let the handler settle
// the request inside the callback.
struct ICoreWebView2NewWindowRequestedEventHandler : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2* sender,
                                           ICoreWebView2NewWindowRequestedEventArgs* args) = 0;
};
inline constexpr IID kIidNewWindowRequestedEventHandler = {
    0xd4c185fe, 0xc81c, 0x4989, {0x97, 0xaf, 0x2d, 0x3f, 0xa7, 0xab, 0x56, 0x51}};

struct ICoreWebView2WebResourceRequestedEventArgs;
// The args passed here expose get_Request and put_Response. A response made with
// ICoreWebView2Environment::CreateWebResourceResponse is handed back through put_Response.
struct ICoreWebView2WebResourceRequestedEventHandler : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2* sender,
                                           ICoreWebView2WebResourceRequestedEventArgs* args) = 0;
};
inline constexpr IID kIidWebResourceRequestedEventHandler = {
    0xab00b74c, 0x15f1, 0x4646, {0x80, 0xe8, 0xe7, 0x63, 0x41, 0xd2, 0x5d, 0x71}};

// --- Environment options the window implements ------------------------------

struct ICoreWebView2EnvironmentOptions : IUnknown {
  // Getters on an implemented interface return strings through LPWSTR*. By COM convention the
  // implementation allocates each string with CoTaskMemAlloc and the caller frees it with
  // CoTaskMemFree, so returning a pointer to a literal or to a member buffer would break that
  // contract.
  virtual HRESULT STDMETHODCALLTYPE get_AdditionalBrowserArguments(LPWSTR* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_AdditionalBrowserArguments(LPCWSTR value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Language(LPWSTR* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_Language(LPCWSTR value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_TargetCompatibleBrowserVersion(LPWSTR* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_TargetCompatibleBrowserVersion(LPCWSTR value) = 0;
  // Win32 BOOL is a 4-byte int, not C++ bool. Using bool here would change the slot's parameter
  // type and the value the caller reads back.
  virtual HRESULT STDMETHODCALLTYPE get_AllowSingleSignOnUsingOSPrimaryAccount(BOOL* allow) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_AllowSingleSignOnUsingOSPrimaryAccount(BOOL allow) = 0;
};
inline constexpr IID kIidEnvironmentOptions = {
    0x2fde08a8, 0x1e9a, 0x4766, {0x8c, 0x05, 0x95, 0xa9, 0xce, 0xb9, 0xd1, 0xc5}};

// Implemented by the window as well, so all seven methods must be provided. They occupy slots 3 to
// 9 in exactly this order.
struct ICoreWebView2CustomSchemeRegistration : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE get_SchemeName(LPWSTR* name) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_TreatAsSecure(BOOL* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_TreatAsSecure(BOOL value) = 0;
  // Two out-parameters: by COM convention both the array and each string in it are allocated with
  // CoTaskMemAlloc for the caller to free. With count 0, the array pointer can be null.
  virtual HRESULT STDMETHODCALLTYPE GetAllowedOrigins(UINT32* count, LPWSTR** origins) = 0;
  // The origins array and its strings are lent for the call only. An implementation must copy any
  // it keeps, for example a count of 2 means two strings to duplicate.
  virtual HRESULT STDMETHODCALLTYPE SetAllowedOrigins(UINT32 count, LPCWSTR* origins) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_HasAuthorityComponent(BOOL* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_HasAuthorityComponent(BOOL value) = 0;
};
inline constexpr IID kIidCustomSchemeRegistration = {
    0xd60ac92c, 0x37a6, 0x4b26, {0xa3, 0x9e, 0x95, 0xcf, 0xe5, 0x90, 0x47, 0xbb}};

// Derives from IUnknown rather than from ICoreWebView2EnvironmentOptions. A class implementing
// both therefore has two vtables, and QueryInterface must return the this pointer cast to
// whichever base the IID asks for. Get fills slot 3 and Set fills slot 4.
struct ICoreWebView2EnvironmentOptions4 : IUnknown {
  // Returns an array of interface pointers, each AddRef'ed for the caller, in an array allocated
  // with CoTaskMemAlloc. The caller releases every element and then frees the array.
  virtual HRESULT STDMETHODCALLTYPE GetCustomSchemeRegistrations(
      UINT32* count, ICoreWebView2CustomSchemeRegistration*** registrations) = 0;
  // The registrations are in-parameters. An implementation that stores them must AddRef each one
  // it keeps and Release it when done.
  virtual HRESULT STDMETHODCALLTYPE SetCustomSchemeRegistrations(
      UINT32 count, ICoreWebView2CustomSchemeRegistration** registrations) = 0;
};
inline constexpr IID kIidEnvironmentOptions4 = {
    0xac52d13f, 0x0d38, 0x475a, {0x9d, 0xca, 0x87, 0x65, 0x80, 0xd6, 0x79, 0x3e}};

// --- Objects of the runtime the window calls --------------------------------

struct ICoreWebView2Environment : IUnknown {
  // Slot 3. The controller is delivered later through handler->Invoke rather than through an
  // out-parameter, so the HRESULT returned here cannot carry the controller itself.
  virtual HRESULT STDMETHODCALLTYPE CreateCoreWebView2Controller(
      HWND parent, ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler) = 0;
  // Slot 4, the last one declared here. The response arrives through the out-parameter with a
  // reference owned by the caller, which must Release it once it has been passed on with
  // put_Response.
  virtual HRESULT STDMETHODCALLTYPE CreateWebResourceResponse(
      IStream* content, int status_code, LPCWSTR reason_phrase, LPCWSTR headers,
      ICoreWebView2WebResourceResponse** response) = 0;
};

// get_CoreWebView2 is the last declared member, at slot 25 counting QueryInterface as 0. Every
// method before it must stay in place, otherwise a call would land on a neighbouring function.
struct ICoreWebView2Controller : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE get_IsVisible(BOOL* visible) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_IsVisible(BOOL visible) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Bounds(RECT* bounds) = 0;
  // RECT is passed by value, so the controller takes its own copy of the bounds. A 640 by 480
  // client area would be {0, 0, 640, 480}.
  virtual HRESULT STDMETHODCALLTYPE put_Bounds(RECT bounds) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_ZoomFactor(double* factor) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_ZoomFactor(double factor) = 0;
  virtual HRESULT STDMETHODCALLTYPE add_ZoomFactorChanged(ICoreWebView2ZoomFactorChangedEventHandler* handler,
                                                          EventRegistrationToken* token) = 0;
  virtual HRESULT STDMETHODCALLTYPE remove_ZoomFactorChanged(EventRegistrationToken token) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetBoundsAndZoomFactor(RECT bounds, double factor) = 0;
  // reason is an int here. The kMoveFocusProgrammatic constant declared above has the matching
  // type.
  virtual HRESULT STDMETHODCALLTYPE MoveFocus(int reason) = 0;
  virtual HRESULT STDMETHODCALLTYPE add_MoveFocusRequested(ICoreWebView2MoveFocusRequestedEventHandler* handler,
                                                           EventRegistrationToken* token) = 0;
  virtual HRESULT STDMETHODCALLTYPE remove_MoveFocusRequested(EventRegistrationToken token) = 0;
  virtual HRESULT STDMETHODCALLTYPE add_GotFocus(ICoreWebView2FocusChangedEventHandler* handler,
                                                 EventRegistrationToken* token) = 0;
  virtual HRESULT STDMETHODCALLTYPE remove_GotFocus(EventRegistrationToken token) = 0;
  virtual HRESULT STDMETHODCALLTYPE add_LostFocus(ICoreWebView2FocusChangedEventHandler* handler,
                                                  EventRegistrationToken* token) = 0;
  virtual HRESULT STDMETHODCALLTYPE remove_LostFocus(EventRegistrationToken token) = 0;
  virtual HRESULT STDMETHODCALLTYPE add_AcceleratorKeyPressed(
      ICoreWebView2AcceleratorKeyPressedEventHandler* handler, EventRegistrationToken* token) = 0;
  virtual HRESULT STDMETHODCALLTYPE remove_AcceleratorKeyPressed(EventRegistrationToken token) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_ParentWindow(HWND* parent) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_ParentWindow(HWND parent) = 0;
  virtual HRESULT STDMETHODCALLTYPE NotifyParentWindowPositionChanged() = 0;
  // Slot 24. After Close, no further controller call is expected, but the reference the window
  // holds still has to be released.
  virtual HRESULT STDMETHODCALLTYPE Close() = 0;
  // Returns the ICoreWebView2 with a reference owned by the caller, as with any COM out-parameter
  // interface pointer.
  virtual HRESULT STDMETHODCALLTYPE get_CoreWebView2(ICoreWebView2** web_view) = 0;
};

// AddWebResourceRequestedFilter is the last declared member, at slot 57, so this interface has 58
// vtable entries including the three from IUnknown. Reordering any line above it shifts every
// later slot.
struct ICoreWebView2 : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE get_Settings(ICoreWebView2Settings** settings) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* uri) = 0;
  // Slot 5. The uri is only read during the call.
  virtual HRESULT STDMETHODCALLTYPE Navigate(LPCWSTR uri) = 0;
  virtual HRESULT STDMETHODCALLTYPE NavigateToString(LPCWSTR html) = 0;
  virtual HRESULT STDMETHODCALLTYPE add_NavigationStarting(ICoreWebView2NavigationStartingEventHandler* handler,
                                                           EventRegistrationToken* token) = 0;
  virtual HRESULT STDMETHODCALLTYPE remove_NavigationStarting(EventRegistrationToken token) = 0;
  virtual HRESULT STDMETHODCALLTYPE add_ContentLoading(ICoreWebView2ContentLoadingEventHandler* handler,
                                                       EventRegistrationToken* token) = 0;
  virtual HRESULT STDMETHODCALLTYPE remove_ContentLoading(EventRegistrationToken token) = 0;
  virtual HRESULT STDMETHODCALLTYPE add_SourceChanged(ICoreWebView2SourceChangedEventHandler* handler,
                                                      EventRegistrationToken* token) = 0;
  virtual HRESULT STDMETHODCALLTYPE remove_SourceChanged(EventRegistrationToken token) = 0;
  virtual HRESULT STDMETHODCALLTYPE add_HistoryChanged(ICoreWebView2HistoryChangedEventHandler* handler,
                                                       EventRegistrationToken* token) = 0;
  virtual HRESULT STDMETHODCALLTYPE remove_HistoryChanged(EventRegistrationToken token) = 0;
  virtual HRESULT STDMETHODCALLTYPE add_NavigationCompleted(ICoreWebView2NavigationCompletedEventHandler* handler,
                                                            EventRegistrationToken* token) = 0;
  virtual HRESULT STDMETHODCALLTYPE remove_NavigationCompleted(EventRegistrationToken token) = 0;
  virtual HRESULT STDMETHODCALLTYPE add_FrameNavigationStarting(
      ICoreWebView2NavigationStartingEventHandler* handler, EventRegistrationToken* token) = 0;
  virtual HRESULT STDMETHODCALLTYPE remove_FrameNavigationStarting(EventRegistrationToken token) = 0;
  virtual HRESULT STDMETHODCALLTYPE add_FrameNavigationCompleted(
      ICoreWebView2NavigationCompletedEventHandler* handler, EventRegistrationToken* token) = 0;
  virtual HRESULT STDMETHODCALLTYPE remove_FrameNavigationCompleted(EventRegistrationToken token) = 0;
  virtual HRESULT STDMETHODCALLTYPE add_ScriptDialogOpening(ICoreWebView2ScriptDialogOpeningEventHandler* handler,
                                                            EventRegistrationToken* token) = 0;
  virtual HRESULT STDMETHODCALLTYPE remove_ScriptDialogOpening(EventRegistrationToken token) = 0;
  virtual HRESULT STDMETHODCALLTYPE add_PermissionRequested(ICoreWebView2PermissionRequestedEventHandler* handler,
                                                            EventRegistrationToken* token) = 0;
  virtual HRESULT STDMETHODCALLTYPE remove_PermissionRequested(EventRegistrationToken token) = 0;
  virtual HRESULT STDMETHODCALLTYPE add_ProcessFailed(ICoreWebView2ProcessFailedEventHandler* handler,
                                                      EventRegistrationToken* token) = 0;
  virtual HRESULT STDMETHODCALLTYPE remove_ProcessFailed(EventRegistrationToken token) = 0;
  // Slot 27. The id of the added script comes back through the completion handler rather than from
  // this call.
  virtual HRESULT STDMETHODCALLTYPE AddScriptToExecuteOnDocumentCreated(
      LPCWSTR script, ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler* handler) = 0;
  virtual HRESULT STDMETHODCALLTYPE RemoveScriptToExecuteOnDocumentCreated(LPCWSTR id) = 0;
  // Slot 29. The script's result reaches the caller only through the handler's Invoke.
  virtual HRESULT STDMETHODCALLTYPE ExecuteScript(LPCWSTR script,
                                                  ICoreWebView2ExecuteScriptCompletedHandler* handler) = 0;
  virtual HRESULT STDMETHODCALLTYPE CapturePreview(int format, IStream* image,
                                                   ICoreWebView2CapturePreviewCompletedHandler* handler) = 0;
  virtual HRESULT STDMETHODCALLTYPE Reload() = 0;
  // Slot 32. The text must already be valid JSON, since the method takes it as JSON rather than as
  // a plain string; PostWebMessageAsString (slot 33) takes the latter.
  virtual HRESULT STDMETHODCALLTYPE PostWebMessageAsJson(LPCWSTR json) = 0;
  virtual HRESULT STDMETHODCALLTYPE PostWebMessageAsString(LPCWSTR text) = 0;
  // Slot 34. The token written through the pointer identifies this registration and is what
  // remove_WebMessageReceived expects back.
  virtual HRESULT STDMETHODCALLTYPE add_WebMessageReceived(ICoreWebView2WebMessageReceivedEventHandler* handler,
                                                           EventRegistrationToken* token) = 0;
  virtual HRESULT STDMETHODCALLTYPE remove_WebMessageReceived(EventRegistrationToken token) = 0;
  virtual HRESULT STDMETHODCALLTYPE CallDevToolsProtocolMethod(
      LPCWSTR method, LPCWSTR parameters, ICoreWebView2CallDevToolsProtocolMethodCompletedHandler* handler) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_BrowserProcessId(UINT32* id) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_CanGoBack(BOOL* can) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_CanGoForward(BOOL* can) = 0;
  virtual HRESULT STDMETHODCALLTYPE GoBack() = 0;
  virtual HRESULT STDMETHODCALLTYPE GoForward() = 0;
  virtual HRESULT STDMETHODCALLTYPE GetDevToolsProtocolEventReceiver(
      LPCWSTR event, ICoreWebView2DevToolsProtocolEventReceiver** receiver) = 0;
  virtual HRESULT STDMETHODCALLTYPE Stop() = 0;
  // Slot 44. It uses the handler whose args expose put_Handled and put_NewWindow.
  virtual HRESULT STDMETHODCALLTYPE add_NewWindowRequested(ICoreWebView2NewWindowRequestedEventHandler* handler,
                                                           EventRegistrationToken* token) = 0;
  virtual HRESULT STDMETHODCALLTYPE remove_NewWindowRequested(EventRegistrationToken token) = 0;
  virtual HRESULT STDMETHODCALLTYPE add_DocumentTitleChanged(
      ICoreWebView2DocumentTitleChangedEventHandler* handler, EventRegistrationToken* token) = 0;
  virtual HRESULT STDMETHODCALLTYPE remove_DocumentTitleChanged(EventRegistrationToken token) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_DocumentTitle(LPWSTR* title) = 0;
  virtual HRESULT STDMETHODCALLTYPE AddHostObjectToScript(LPCWSTR name, VARIANT* object) = 0;
  virtual HRESULT STDMETHODCALLTYPE RemoveHostObjectFromScript(LPCWSTR name) = 0;
  virtual HRESULT STDMETHODCALLTYPE OpenDevToolsWindow() = 0;
  virtual HRESULT STDMETHODCALLTYPE add_ContainsFullScreenElementChanged(
      ICoreWebView2ContainsFullScreenElementChangedEventHandler* handler, EventRegistrationToken* token) = 0;
  virtual HRESULT STDMETHODCALLTYPE remove_ContainsFullScreenElementChanged(EventRegistrationToken token) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_ContainsFullScreenElement(BOOL* contains) = 0;
  // Slot 55. Its token is the int64 alias declared at the top, written by add_ and passed by value
  // to remove_ to unregister.
  virtual HRESULT STDMETHODCALLTYPE add_WebResourceRequested(ICoreWebView2WebResourceRequestedEventHandler* handler,
                                                             EventRegistrationToken* token) = 0;
  virtual HRESULT STDMETHODCALLTYPE remove_WebResourceRequested(EventRegistrationToken token) = 0;
  // Slot 57. resource_context is an int so that kWebResourceContextAll can be passed as declared.
  // The uri string is read during the call only.
  virtual HRESULT STDMETHODCALLTYPE AddWebResourceRequestedFilter(LPCWSTR uri, int resource_context) = 0;
};

// Slots 3 to 8, with put_Cancel last at slot 8. Strings from get_Uri are caller-owned and freed
// with CoTaskMemFree.
struct ICoreWebView2NavigationStartingEventArgs : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL* user) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_IsRedirected(BOOL* redirected) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_RequestHeaders(ICoreWebView2HttpRequestHeaders** headers) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Cancel(BOOL* cancel) = 0;
  // Setting TRUE on the args before the handler returns is how a handler asks for the navigation
  // to be cancelled.
  virtual HRESULT STDMETHODCALLTYPE put_Cancel(BOOL cancel) = 0;
};

// Slots 3 to 6: get_Uri, put_NewWindow, get_NewWindow, put_Handled. put_NewWindow precedes its
// getter here, so the two must not be swapped to match the usual getter-first pattern.
struct ICoreWebView2NewWindowRequestedEventArgs : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_NewWindow(ICoreWebView2* window) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_NewWindow(ICoreWebView2** window) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_Handled(BOOL handled) = 0;
};

// get_Source fills slot 3 and get_WebMessageAsJson slot 4. Both return caller-owned strings that
// must be freed with CoTaskMemFree, even when only the JSON is used.
struct ICoreWebView2WebMessageReceivedEventArgs : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* source) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_WebMessageAsJson(LPWSTR* json) = 0;
};

// Only get_Uri is declared, at slot 3, because no later slot of the request is called.
struct ICoreWebView2WebResourceRequest : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) = 0;
};

// Made by the environment and handed on: only its reference counting is used.
struct ICoreWebView2WebResourceResponse : IUnknown {};

// Slots 3 to 5. get_Request and get_Response return references the caller must Release.
struct ICoreWebView2WebResourceRequestedEventArgs : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE get_Request(ICoreWebView2WebResourceRequest** request) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Response(ICoreWebView2WebResourceResponse** response) = 0;
  // The args take their own reference to the response if they keep it, per the COM in-parameter
  // rule. So the reference from CreateWebResourceResponse is still the caller's to Release after
  // this call.
  virtual HRESULT STDMETHODCALLTYPE put_Response(ICoreWebView2WebResourceResponse* response) = 0;
};

// The runtime's own entry point, exported by EmbeddedBrowserWebView.dll (see
// webview2_runtime.h for what is known of it and what is assumed).
using CreateEnvironmentInternal = HRESULT(STDMETHODCALLTYPE*)(
    bool use_custom_loader, int runtime_type, LPCWSTR user_data_folder, IUnknown* options,
    ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler);

}  // namespace lumeno::platform::webview2
