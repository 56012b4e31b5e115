/*
 * Converts between the WebView2 runtime's forms and the host's: request URIs become document paths
 * and schemes, embedded documents get their response headers, and page messages become WebCall
 * values and answers. The injected channel numbers each postMessage from 1 and keeps its resolver
 * in a map. The host replies with the "id\nanswer" text that web_answer builds, and the script
 * splits it at the first newline to resolve that promise. web_call_of reads the [id, header,
 * pieces…] array the channel posts.
 */
#include "platform/windows/webview2_page.h"

#include <cctype>

#include "app_config.h"
#include "bridge/json.h"
#include "page_bridge_script.h"

namespace lumeno::platform::win32 {
namespace {

// Stands in for window.webkit.messageHandlers.lumenoHost while page_bridge.js
// starts, which keeps the channel; the stand-in is removed after it.
constexpr char kChannelScript[] = R"JS((() => {
  const webview = window.chrome.webview;
  const waiting = new Map();
  let lastId = 0;
  webview.addEventListener("message", (event) => {
    if (typeof event.data !== "string") return;
    const cut = event.data.indexOf("\n");
    const id = Number(event.data.slice(0, cut));
    const resolve = waiting.get(id);
    if (!resolve) return;
    waiting.delete(id);
    resolve(event.data.slice(cut + 1));
  });
  const postMessage = (parts) =>
    new Promise((resolve) => {
      const id = ++lastId;
      waiting.set(id, resolve);
      webview.postMessage([id, ...parts]);
    });
  window.webkit = { messageHandlers: { lumenoHost: { postMessage } } };
})();
)JS";

}  // namespace

std::string asset_path_of(std::string_view uri) {
  const std::size_t authority = uri.find("://");
  const std::size_t path = authority == std::string_view::npos ? std::string_view::npos
                                                               : uri.find('/', authority + 3);
  if (path == std::string_view::npos) return "/";
  // With no query or fragment, npos minus path stays huge and substr stops at the end of uri.
  return std::string(uri.substr(path, uri.find_first_of("?#", path) - path));
}

std::string scheme_of(std::string_view uri) {
  const std::size_t colon = uri.find(':');
  // A scheme needs at least one character before the colon, and the first must be a letter: ":x"
  // and "1a:x" give "".
  if (colon == 0 || colon == std::string_view::npos || !std::isalpha(static_cast<unsigned char>(uri[0]))) return "";
  std::string scheme;
  for (char c : uri.substr(0, colon)) {
    const auto byte = static_cast<unsigned char>(c);
    // Any other character voids the whole scheme, so "a b:x" gives "", while "HTTPS:" gives
    // "https".
    if (!std::isalnum(byte) && c != '+' && c != '-' && c != '.') return "";
    scheme += static_cast<char>(std::tolower(byte));
  }
  return scheme;
}

std::string asset_headers(std::string_view content_type) {
  return "Content-Type: " + std::string(content_type) +
         "\r\nContent-Security-Policy: " + config::kContentSecurityPolicy;
}

std::string page_bridge_script() {
  return std::string(kChannelScript) + kPageBridgeScript + "\ndelete window.webkit;\n";
}

std::optional<WebCall> web_call_of(const std::string& json) {
  Result<Json> parsed = parse_json(json);
  if (!parsed.ok() || !parsed.value().is_array() || parsed.value().empty()) return std::nullopt;
  const Json& parts = parsed.value();
  // Id 0 is never sent, because the channel's ids start at ++lastId, so 0 is refused like a
  // missing id.
  if (!parts[0].is_number_unsigned() || parts[0].get<std::uint64_t>() == 0) return std::nullopt;
  WebCall call{parts[0].get<std::uint64_t>(), ""};
  if (parts.size() < 2) return call;
  for (std::size_t index = 1; index < parts.size(); ++index) {
    // A non-string piece after a valid id still yields an answerable call, with an empty message.
    if (!parts[index].is_string()) return WebCall{call.id, ""};
  }
  for (std::size_t index = 1; index < parts.size(); ++index) {
    call.message += parts[index].get_ref<const std::string&>();
    // Only the header gets a newline, so [7, "h", "a", "b"] becomes "h\nab"; an id alone gives an
    // empty message.
    if (index == 1) call.message += '\n';
  }
  return call;
}

std::string web_answer(std::uint64_t id, std::string_view answer) {
  // The channel splits only at the first newline, so the answer itself may contain newlines.
  return std::to_string(id) + "\n" + std::string(answer);
}

}  // namespace lumeno::platform::win32
