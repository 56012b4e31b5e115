// Finding and loading the installed WebView2 runtime without the SDK's
// loader DLL (WebView2Loader.dll), which would have to ship beside the .exe.
//
// Known, from the WebView2 documentation on distributing the runtime: an
// installed Evergreen runtime registers as the EdgeUpdate client
// {F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}, per machine (HKLM, 32-bit
// registry view) or per user (HKCU).
// Assumed, from public reimplementations of the loader and not described by
// Microsoft: that client's ClientState key holds in the value "EBWebView" the
// folder of the installed version; the runtime's client library is
// EBWebView\x64\EmbeddedBrowserWebView.dll in it; and its export
// CreateWebViewEnvironmentWithOptionsInternal takes (true, 0 for an
// installed runtime, the user data folder, the environment options, the
// completion handler), as the documented
// CreateCoreWebView2EnvironmentWithOptions does without its browser folder.
// If a runtime changes any of this, the window fails to start with the
// error below rather than misbehave.
#pragma once

#include <string>

#include "bridge/result.h"
#include "platform/windows/webview2_interfaces.h"

namespace lumeno::platform::win32 {

// The client library of the installed runtime, per user first; fails with
// "the WebView2 runtime is not installed" when none is registered with its
// library present.
Result<std::wstring> find_webview2_client();

// The runtime's environment-creation export, from the library found above
// (which stays loaded for the life of the process).
Result<webview2::CreateEnvironmentInternal> load_webview2_runtime();

}  // namespace lumeno::platform::win32
