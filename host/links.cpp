#include "links.h"

#include <string_view>

#include "app_config.h"

namespace lumeno {
namespace {

// Only plain web addresses leave the app: no other scheme, and no line break
// that a hand-over program could read as a second address.
bool may_open_externally(std::string_view url) {
  if (url.find_first_of("\r\n") != std::string_view::npos) return false;
  return url.rfind("https://", 0) == 0 || url.rfind("http://", 0) == 0;
}

// A program still running after the grace period has opened the address:
// without a desktop session, xdg-open runs the browser itself until it closes.
Result<Json> open_answer(const platform::HandOverOutcome& outcome) {
  if (!outcome.ok()) return Error{outcome.error()};
  if (outcome.value().value_or(0) != 0) return Error{"system browser rejected the URL"};
  return Json(nullptr);
}

}  // namespace

void register_link_commands(CommandTable& table, platform::BrowserOpener& opener,
                            MainThreadPoster post_to_main, std::chrono::milliseconds grace) {
  // Answered later: the main loop never waits for the hand-over program.
  table.add_deferred(
      "desktop_open_external", {{"url", ArgType::Text}},
      [&opener, post_to_main, grace](const Args& args, Reply reply) {
        const std::string& url = args.text("url");
        if (!may_open_externally(url)) {
          reply(Error{"only http(s) URLs may be opened externally"});
          return;
        }
        opener.hand_over(url, grace, [post_to_main, reply](platform::HandOverOutcome outcome) {
          post_to_main([reply, answer = open_answer(outcome)] { reply(answer); });
        });
      });

  // This build cannot update itself; the client shows updates as unavailable.
  table.add("desktop_get_update_capability", {}, [](const Args&) -> Result<Json> {
    return Json{{"supported", false}, {"currentVersion", config::kVersion}};
  });
}

}  // namespace lumeno
