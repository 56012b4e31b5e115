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

}  // namespace

void register_link_commands(CommandTable& table, platform::BrowserOpener& opener) {
  table.add("desktop_open_external", {{"url", ArgType::Text}},
            [&opener](const Args& args) -> Result<Json> {
              const std::string& url = args.text("url");
              if (!may_open_externally(url)) {
                return Error{"only http(s) URLs may be opened externally"};
              }
              Result<int> exit_code = opener.hand_over(url);
              if (!exit_code.ok()) return Error{exit_code.error()};
              if (exit_code.value() != 0) return Error{"system browser rejected the URL"};
              return Json(nullptr);
            });

  // This build cannot update itself; the client shows updates as unavailable.
  table.add("desktop_get_update_capability", {}, [](const Args&) -> Result<Json> {
    return Json{{"supported", false}, {"currentVersion", config::kVersion}};
  });
}

}  // namespace lumeno
