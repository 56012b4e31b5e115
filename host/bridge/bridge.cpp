/*
 * Registration pairs each command with where it runs: nowhere (the caller's thread), the shared
 * pool, or a named lane, which is a one-thread pool created on first use. dispatch looks the name
 * up, converts the JSON arguments against the specs and runs the command in the matching way.
 * Every handler call is guarded, so an exception is logged to stderr and becomes an error reply
 * instead of escaping. dispatch_message decodes calls with decode_bridge_call and writes every
 * reply with encode_bridge_answer, so the page gets exactly one text answer.
 */
#include "bridge/bridge.h"

#include <cstdio>
#include <exception>
#include <limits>
#include <memory>
#include <stdexcept>

#include "bridge/bridge_message.h"

namespace lumeno {
namespace {

// For example, key "n" of command "seek" given 1.5 reads "invalid argument `n` for command seek:
// expected an integer without fraction or exponent, got 1.5".
Error argument_error(const std::string& key, const std::string& command,
                     const std::string& reason) {
  return Error{"invalid argument `" + key + "` for command " + command + ": " + reason};
}

std::string type_word(const Json& value) {
  switch (value.type()) {
    case Json::value_t::null: return "null";
    case Json::value_t::boolean: return "a boolean";
    case Json::value_t::string: return "a text";
    case Json::value_t::array: return "an array";
    case Json::value_t::object: return "an object";
    default: return "a number";
  }
}

}  // namespace

// `args` is taken by value so text values can be moved out rather than copied, which matters for
// megabyte texts attached from the message tail.
Result<Args> convert_args(const std::string& command, const std::vector<ArgSpec>& specs,
                          Json args) {
  Args out;
  for (const ArgSpec& declared : specs) {
    // An absent optional key leaves no entry, so Args::has answers false for it. The skip requires
    // an object, so a non-object `args` fails even on an optional spec.
    if (declared.optional && args.is_object() && !args.contains(declared.key)) continue;
    if (!args.is_object() || !args.contains(declared.key)) {
      return argument_error(declared.key, command, "missing required key");
    }
    Json& value = args.at(declared.key);
    if (declared.type == ArgType::Text) {
      if (!value.is_string()) {
        return argument_error(declared.key, command, "expected a text, got " + type_word(value));
      }
      // get_ref yields the string inside the local copy, and moving from it avoids a second copy
      // of a large text.
      out.texts_[declared.key] = std::move(value.get_ref<std::string&>());
      continue;
    }
    if (declared.type == ArgType::Boolean) {
      // Only true and false pass; 0 or 1 are refused as "a number".
      if (!value.is_boolean()) {
        return argument_error(declared.key, command, "expected a boolean, got " + type_word(value));
      }
      out.booleans_[declared.key] = value.get<bool>();
      continue;
    }
    // The parser keeps every number written with a fraction or an exponent as
    // a float, so "1.0" and "1e2" are refused here even though their value is
    // whole.
    if (value.is_number_float()) {
      return argument_error(declared.key, command,
                            "expected an integer without fraction or exponent, got " + value.dump());
    }
    if (value.is_number_unsigned()) {
      if (value.get<std::uint64_t>() >
          static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
        return argument_error(declared.key, command,
                              "integer " + value.dump() + " is outside the signed 64-bit range");
      }
      out.integers_[declared.key] = static_cast<std::int64_t>(value.get<std::uint64_t>());
      continue;
    }
    if (value.is_number_integer()) {
      out.integers_[declared.key] = value.get<std::int64_t>();
      continue;
    }
    return argument_error(declared.key, command, "expected an integer, got " + type_word(value));
  }
  return out;
}

void CommandTable::insert(std::string name, Command command) {
  if (!commands_.emplace(name, std::move(command)).second) {
    throw std::logic_error("command registered twice: " + name);
  }
}

void CommandTable::add(std::string name, std::vector<ArgSpec> args, CommandHandler handler) {
  insert(std::move(name), Command{std::move(args), std::move(handler), nullptr, nullptr});
}

void CommandTable::add_async(std::string name, std::vector<ArgSpec> args,
                             CommandHandler handler) {
  // Every plain asynchronous command shares the pool given to the constructor.
  insert(std::move(name), Command{std::move(args), std::move(handler), &pool_, nullptr});
}

void CommandTable::add_async(std::string name, std::vector<ArgSpec> args,
                             CommandHandler handler, const std::string& lane) {
  // The first use of a lane name default-constructs an empty pointer here; later commands with the
  // same name reuse that one-thread pool. The pool never moves while the map owns it, so the raw
  // pointer stored in Command stays valid for the table's life.
  std::unique_ptr<WorkerPool>& thread = lanes_[lane];
  if (!thread) thread = std::make_unique<WorkerPool>(1);
  insert(std::move(name), Command{std::move(args), std::move(handler), thread.get(), nullptr});
}

void CommandTable::add_deferred(std::string name, std::vector<ArgSpec> args,
                                DeferredHandler handler) {
  insert(std::move(name), Command{std::move(args), nullptr, nullptr, std::move(handler)});
}

namespace {

// The error a command's exception answers: a throwing handler must not take
// the host, and with it every window and grab, down.
Error failed(const std::string& name, std::exception_ptr thrown) {
  // Rethrowing is how the message is recovered from an exception_ptr; an exception not derived
  // from std::exception keeps "unknown exception". A std::runtime_error("disk full") thrown by
  // command "save" logs "command save threw: disk full" and answers "Command save failed: disk
  // full".
  std::string what = "unknown exception";
  try {
    std::rethrow_exception(thrown);
  } catch (const std::exception& error) {
    what = error.what();
  } catch (...) {
  }
  std::fprintf(stderr, "command %s threw: %s\n", name.c_str(), what.c_str());
  return Error{"Command " + name + " failed: " + what};
}

Result<Json> run_guarded(const std::string& name, const CommandHandler& handler, const Args& args) {
  try {
    // catch (...) covers every thrown type, and both synchronous and pool commands go through
    // here.
    return handler(args);
  } catch (...) {
    return failed(name, std::current_exception());
  }
}

}  // namespace

void CommandTable::dispatch(const std::string& name, Json args, Reply reply) const {
  auto found = commands_.find(name);
  if (found == commands_.end()) {
    reply(Error{"Command " + name + " not found"});
    return;
  }
  const Command& command = found->second;
  Result<Args> converted = convert_args(name, command.args, std::move(args));
  if (!converted.ok()) {
    reply(Error{converted.error()});
    return;
  }
  if (command.deferred) {
    // A handler that throws after answering has answered.
    auto answered = std::make_shared<bool>(false);
    try {
      command.deferred(converted.value(), [reply, answered](Result<Json> result) {
        *answered = true;
        reply(std::move(result));
      });
    } catch (...) {
      Error error = failed(name, std::current_exception());
      // An exception after an answer is only logged, so the call is still answered once.
      if (!*answered) reply(std::move(error));
    }
    return;
  }
  // A null `runs_on` marks a command added with add.
  if (command.runs_on == nullptr) {
    reply(run_guarded(name, command.handler, converted.value()));
    return;
  }
  // `name` is copied in so run_guarded can log it on the pool thread.
  command.runs_on->submit([name, handler = command.handler, converted = std::move(converted).value(),
                           reply = std::move(reply), post = post_to_main_]() mutable {
    auto result = std::make_shared<Result<Json>>(run_guarded(name, handler, converted));
    post([reply = std::move(reply), result] { reply(std::move(*result)); });
  });
}

void CommandTable::dispatch_message(std::string_view message,
                                    std::function<void(std::string)> answer) const {
  Result<BridgeHeader> call = decode_bridge_call(message);
  if (!call.ok()) {
    // A bad call gets an empty header, so the answer is just {"error": ...}.
    answer(encode_bridge_answer(Json::object(), Error{call.error()}));
    return;
  }
  dispatch(call.value().command, std::move(call.value().args),
           [answer = std::move(answer)](Result<Json> result) {
             // A text result leaves as a header line plus the raw text, not as escaped JSON.
             answer(encode_bridge_answer(Json::object(), std::move(result)));
           });
}

}  // namespace lumeno
