// What the WebView2 window and its page exchange: the embedded documents'
// requests and the command bridge's messages. Kept apart from the window,
// which needs the WebView2 runtime, so that it is tested without one.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace lumeno::platform::win32 {

// The app-private scheme of the embedded documents, registered with the
// runtime as a secure scheme with an authority: the page's origin is
// lumeno://app, as on Linux, so the service's CORS rules and the page's
// storage need nothing of their own on Windows.
inline constexpr wchar_t kScheme[] = L"lumeno";
inline constexpr wchar_t kStartUrl[] = L"lumeno://app/index.html";
inline constexpr wchar_t kLauncherStartUrl[] = L"lumeno://app/index.html?mode=launcher";

// The document path a request for `uri` names: "lumeno://app/i18n?v=1" is
// "/i18n"; a URI without a path names "/".
std::string asset_path_of(std::string_view uri);

// The scheme of `uri`, lower-cased, or "" when it has none.
std::string scheme_of(std::string_view uri);

// The response headers of an embedded document, as the runtime takes them
// ("Name: value" lines joined by CRLF): its content type and the content
// security policy.
std::string asset_headers(std::string_view content_type);

// The script injected before any page script: page_bridge.js, preceded by a
// channel over window.chrome.webview with the shape it expects of WebKit's
// script message handler (postMessage answers a promise of the host's
// reply), so the page sees the same window.lumenoHost on both platforms.
// The channel posts [id, header, text pieces…] and the host posts back the
// text "id\nanswer".
std::string page_bridge_script();

struct WebCall {
  std::uint64_t id;
  std::string message;  // the call as CommandTable::dispatch_message reads it
};

// The call a page message carries, given as the JSON the runtime hands over;
// nothing when it names no id to answer. A message with an id but of another
// shape gives an empty call, which the bridge answers "invalid bridge message".
std::optional<WebCall> web_call_of(const std::string& json);

// The message that answers call `id`.
std::string web_answer(std::uint64_t id, std::string_view answer);

}  // namespace lumeno::platform::win32
