// How a start of the program is asked for: its command-line options, the
// request it hands to a running instance, and how the running instance
// carries one out.
#pragma once

#include <string>
#include <vector>

#include "bridge/result.h"
#include "host_platform.h"
#include "host_state.h"

namespace lumeno {

// The usage text `--help` prints.
extern const char kStartUsage[];

// What a start asks of Lumeno, running or not.
enum class StartRequest {
  Show,      // no option: show and focus the window
  Toggle,    // --toggle: hide a shown window, else show it, as the window shortcut does
  Launcher,  // --launcher: show the quick launcher with its search focused
  Hidden,    // --hidden: run without showing the window (start at login)
};

struct StartOptions {
  bool version = false;     // --version: print it and end
  bool help = false;        // --help: print the usage and end
  bool automation = false;  // --automation: let WebDriver drive the window (tests)
  StartRequest request = StartRequest::Show;
};

// Reads the arguments after the program name. An unknown option, a second
// request or a stray word fails with a text naming it.
Result<StartOptions> parse_start_options(const std::vector<std::string>& arguments);

// The word a later start sends for `request`, which carry_out_start_request reads.
std::string start_request_word(StartRequest request);

// Main thread, in the running instance: carries out the request a later
// start sent. An unknown word fails with a text naming it.
Status carry_out_start_request(const std::string& word, HostState& state, const HostPlatform& host);

}  // namespace lumeno
