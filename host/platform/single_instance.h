// One running Lumeno per data directory. The first start holds the
// directory's instance channel for as long as it runs; a later start hands
// its request to it over the channel and ends, instead of opening a second
// window on the same library that could take none of the global shortcuts.
// Per data directory rather than per user, so that separate profiles (and
// tests) can run side by side.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "bridge/result.h"

namespace lumeno::platform {

// Tells the later start how its request went. Any thread, at most once; an
// answer dropped uncalled tells it that the request was not carried out.
using InstanceAnswer = std::function<void(const Status& outcome)>;
using InstanceRequestHandler = std::function<void(const std::string& request, InstanceAnswer answer)>;

class InstanceChannel {
 public:
  // Stops answering; a later start then becomes the running instance.
  virtual ~InstanceChannel() = default;

  // Starts answering later starts, on a thread of the channel's own: each
  // request goes to `handler`. Requests made before this wait for it.
  virtual void serve(InstanceRequestHandler handler) = 0;
};

// Requests are short words; anything longer is refused unread.
constexpr std::size_t kMaxInstanceRequestBytes = 64;

// The answer line (without its line feed) a running instance sends for
// `outcome`: "ok", or "error " and the error's text. Every backend speaks it,
// so it is defined here without a source file of its own.
inline std::string instance_answer_line(const Status& outcome) {
  return outcome.ok() ? "ok" : "error " + outcome.error();
}

// What an answer line tells the later start.
inline Status instance_answer_outcome(const std::string& line) {
  static const std::string error_prefix = "error ";
  if (line == "ok") return {};
  if (line.rfind(error_prefix, 0) == 0) return Error{line.substr(error_prefix.size())};
  return Error{"the running Lumeno answered something unexpected: " + line};
}

// Either claims `data_dir`'s channel for this process and answers it, or
// hands `request` to the process that holds it and answers nullptr once that
// process has carried it out. Creates `data_dir` (private) when missing.
// Fails with the running process's error, or when neither can be done
// within a few seconds. Linux: a lock file and a Unix socket in `data_dir`,
// answered only to processes of the same user. Windows: a named mutex and a
// named pipe, both named after `data_dir` in the session's namespace.
Result<std::unique_ptr<InstanceChannel>> claim_instance_or_hand_over(const std::string& data_dir,
                                                                     const std::string& request);

}  // namespace lumeno::platform
