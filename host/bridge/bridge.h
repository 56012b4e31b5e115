// The command bridge: the table of host commands, argument conversion and
// dispatch. The page (or lumeno-host-cli) hands in a name and one JSON object
// of arguments and gets back one JSON value or one error text.
//
// Thread-safety: `dispatch` is called on the main thread only. Asynchronous
// commands run on the worker pool or on their lane; their reply is handed to
// `post_to_main`, so every reply is delivered on the main thread.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/json.h"
#include "bridge/result.h"
#include "bridge/worker_pool.h"

namespace lumeno {

enum class ArgType { Text, Integer, Boolean };

struct ArgSpec {
  std::string key;
  ArgType type;
  // May be left out; when given it must still have its type.
  bool optional = false;
};

// A command's client arguments after conversion, by key.
class Args {
 public:
  // REQUIRES: `key` was declared as text (or integer, or boolean) by the command.
  const std::string& text(const std::string& key) const { return texts_.at(key); }
  std::int64_t integer(const std::string& key) const { return integers_.at(key); }
  bool boolean(const std::string& key) const { return booleans_.at(key); }
  // Whether an optional argument was given.
  bool has(const std::string& key) const {
    return texts_.count(key) != 0 || integers_.count(key) != 0 || booleans_.count(key) != 0;
  }

 private:
  friend Result<Args> convert_args(const std::string&, const std::vector<ArgSpec>&, Json);
  std::map<std::string, std::string> texts_;
  std::map<std::string, std::int64_t> integers_;
  std::map<std::string, bool> booleans_;
};

using CommandHandler = std::function<Result<Json>(const Args&)>;
using Reply = std::function<void(Result<Json>)>;
using DeferredHandler = std::function<void(const Args&, Reply)>;
using MainThreadPoster = std::function<void(std::function<void()>)>;

class CommandTable {
 public:
  CommandTable(WorkerPool& pool, MainThreadPoster post_to_main)
      : pool_(pool), post_to_main_(std::move(post_to_main)) {}

  // A command that runs to completion on the main thread.
  void add(std::string name, std::vector<ArgSpec> args, CommandHandler handler);
  // A command that runs on the worker pool and may wait for a long time.
  void add_async(std::string name, std::vector<ArgSpec> args, CommandHandler handler);
  // A command that runs on `lane`: a thread of the table's own that runs the
  // commands added with that lane name one at a time, in the order they were
  // dispatched. For work that must not interleave and may stall for long
  // without holding up the pool's commands. The table's destructor lets each
  // lane finish its commands.
  void add_async(std::string name, std::vector<ArgSpec> args, CommandHandler handler,
                 const std::string& lane);
  // A command that starts on the main thread and answers later: `handler`
  // must call its Reply exactly once, on the main thread.
  void add_deferred(std::string name, std::vector<ArgSpec> args, DeferredHandler handler);

  // Looks `name` up byte for byte, converts `args` in declaration order and
  // runs the command. `reply` is called exactly once: at once for a rejected
  // call or a synchronous command, later (via `post_to_main`) for an
  // asynchronous one, whenever a deferred one answers.
  void dispatch(const std::string& name, Json args, Reply reply) const;

  // The page's side of a call: `message` is a call and `answer` gets its
  // answer, both as bridge_message.h writes them, exactly once and as
  // `dispatch` delivers replies. A message of another shape answers
  // "invalid bridge message".
  void dispatch_message(std::string_view message, std::function<void(std::string)> answer) const;

  bool has(const std::string& name) const { return commands_.count(name) != 0; }

 private:
  struct Command {
    std::vector<ArgSpec> args;
    CommandHandler handler;
    WorkerPool* runs_on;       // set for asynchronous commands
    DeferredHandler deferred;  // set for deferred commands instead of `handler`
  };
  void insert(std::string name, Command command);

  std::map<std::string, Command> commands_;
  WorkerPool& pool_;
  MainThreadPoster post_to_main_;
  // Last, so that the lanes finish before anything else of the table goes.
  std::map<std::string, std::unique_ptr<WorkerPool>> lanes_;
};

// Converts the client's arguments of `command` in declaration order; the
// first missing (and not optional) or mistyped one gives the bridge's
// argument error.
Result<Args> convert_args(const std::string& command, const std::vector<ArgSpec>& specs,
                          Json args);

}  // namespace lumeno
