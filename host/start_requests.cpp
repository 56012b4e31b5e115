/*
 * Maps start-up arguments to one request, turns a request into the word sent to an instance that
 * is already running, and carries that word out there. kRequests links each option, its word and
 * its enum value in one table. carry_out_start_request compares the words as literal strings, so
 * they have to match the words in that table.
 */
#include "start_requests.h"

#include "window_shortcut.h"

namespace lumeno {

const char kStartUsage[] =
    "Usage: lumeno [--toggle | --launcher | --hidden]\n"
    "Starts Lumeno, or hands the request to the Lumeno already running.\n"
    "\n"
    "  (no option)  show and focus the window\n"
    "  --toggle     hide the window when it is shown, else show it\n"
    "               (bind it to a key in the desktop's keyboard settings)\n"
    "  --launcher   show the quick launcher with its search field focused\n"
    "  --hidden     start without showing the window (used at login)\n"
    "  --version    print the version\n"
    "  --help       print this text\n";

namespace {

struct RequestName {
  const char* option;
  const char* word;
  StartRequest request;
};

// Show has an empty option, so no argument selects it; it is the default of StartOptions.request.
constexpr RequestName kRequests[] = {
    {"", "show", StartRequest::Show},
    {"--toggle", "toggle", StartRequest::Toggle},
    {"--launcher", "launcher", StartRequest::Launcher},
    {"--hidden", "hidden", StartRequest::Hidden},
};

}  // namespace

Result<StartOptions> parse_start_options(const std::vector<std::string>& arguments) {
  StartOptions options;
  // Holds the option already chosen: "--toggle --toggle" gives Toggle, while "--toggle --hidden"
  // fails naming both.
  const char* requested = nullptr;
  for (const std::string& argument : arguments) {
    // These three flags may come with any request, in any order and any number of times.
    if (argument == "--version") {
      options.version = true;
      continue;
    }
    if (argument == "--help") {
      options.help = true;
      continue;
    }
    if (argument == "--automation") {
      options.automation = true;
      continue;
    }
    const RequestName* named = nullptr;
    for (const RequestName& candidate : kRequests) {
      if (candidate.option[0] != '\0' && argument == candidate.option) named = &candidate;
    }
    // Any other argument fails here, a bare word and an empty string among them, since the empty
    // option of Show is skipped.
    if (named == nullptr) return Error{"unknown option: " + argument};
    if (requested != nullptr && argument != requested) {
      return Error{std::string("choose one of ") + requested + " and " + argument};
    }
    requested = named->option;
    options.request = named->request;
  }
  return options;
}

std::string start_request_word(StartRequest request) {
  for (const RequestName& candidate : kRequests) {
    if (candidate.request == request) return candidate.word;
  }
  // Every enum value is in kRequests, so this is reached only for a value outside the four.
  return "show";
}

Status carry_out_start_request(const std::string& word, HostState& state, const HostPlatform& host) {
  if (word == "show") return show_and_focus(host.desktop);
  // Starting hidden asks nothing of an instance that is already running.
  if (word == "hidden") return {};  // already running, as asked
  if (word == "toggle") {
    return toggle_main_window(host.desktop, host.foreground, state.previous_application);
  }
  if (word == "launcher") {
    // Uses the same inputs as toggle, but always brings the window up and passes "launcher" as the
    // view.
    return bring_up_main_window(host.desktop, host.foreground, state.previous_application, "launcher");
  }
  return Error{"unknown start request: " + word};
}

}  // namespace lumeno
