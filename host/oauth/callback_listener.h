// The loopback listener that receives the browser's sign-in callback: one
// thread per sign-in, serving HTTP/1.1 on 127.0.0.1 until one valid
// `GET /oauth/callback?<query>` arrives, the deadline passes, or it is
// cancelled. Other requests are refused (400, 405) and connections without a
// request are dropped; neither ends the sign-in.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "bridge/result.h"

namespace lumeno::oauth {

// The two channels between one listener thread and the commands: a cancel
// signal towards the thread and its single outcome (the callback's query, or
// an error text) back. Thread-safe.
class CallbackChannel {
 public:
  void cancel();
  bool cancelled() const;

  // REQUIRES: called once, by the listener thread.
  void deliver(Result<std::string> outcome);
  // The outcome, or nullopt when none was delivered within `limit`.
  std::optional<Result<std::string>> wait_for_outcome(std::chrono::milliseconds limit);

 private:
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  bool cancelled_ = false;
  std::optional<Result<std::string>> outcome_;
};

struct ListenerTimings {
  // How long the listener waits for a valid callback.
  std::chrono::milliseconds deadline{std::chrono::seconds(180)};
  // How long an accepted connection may stay silent before its request's
  // first bytes (a browser may connect a moment before it writes); then it
  // is dropped and listening goes on.
  std::chrono::milliseconds first_bytes{std::chrono::seconds(5)};
};

// Binds 127.0.0.1 on a port the system chooses and starts the listener thread,
// which delivers its outcome on `channel` and then, for a query, calls
// `on_query` (from the listener thread). Answers the port, or the bind,
// configure, address or thread-start error; on an error nothing is left open.
Result<std::uint16_t> start_callback_listener(std::shared_ptr<CallbackChannel> channel,
                                              const ListenerTimings& timings,
                                              std::function<void()> on_query);

}  // namespace lumeno::oauth
