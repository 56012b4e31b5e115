/*
 * Implements a command table that maps names to handlers, checks each call's JSON arguments
 * against the command's declared specs, and runs the command in one of three ways: on the caller's
 * thread, on the worker pool, or as a deferred handler that answers later. dispatch_message is the
 * text entry point. It parses a JSON message, takes "command" and the optional "args", and routes
 * them through dispatch. encode_reply then turns the reply into {"ok": ...} or {"error": ...}.
 * Pool results come back through the post_to_main_ poster given to the table, so the reply closure
 * runs wherever that poster sends it.
 */
#include "bridge.h"

#include <limits>
#include <memory>
#include <stdexcept>

namespace lumeno {
namespace {

// Every conversion failure has this one shape; a missing integer key "n" on command "seek" reads
// "invalid argument `n` for command seek: missing required key".
Error argument_error(const std::string& key, const std::string& command,
                     const std::string& reason) {
  return Error{"invalid argument `" + key + "` for command " + command + ": " + reason};
}

// Integer, unsigned and float values all fall to the default "a number".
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

// The reply's JSON text. A value that cannot be written (a text that is not
// UTF-8) becomes an error, so the page always gets an answer.
std::string encode_reply(Result<Json> result) {
  // Taking the result by value lets the ok value move into the envelope instead of being copied.
  Json envelope = result.ok() ? Json{{"ok", std::move(result).value()}}
                              : Json{{"error", result.error()}};
  Result<std::string> text = to_compact_json(envelope);
  if (text.ok()) return std::move(text).value();
  // The fallback drops the value entirely and reports only the encoder's message, so the page
  // still learns why the answer was lost.
  return to_compact_json(Json{{"error", "encode command result: " + text.error()}}).value();
}

}  // namespace

// Stops at the first failing spec, so only one error is reported even when several keys are bad;
// keys in `args` that no spec declares are ignored. With no specs, any `args` (even a non-object)
// converts to empty Args; with specs, a non-object fails as a missing key.
Result<Args> convert_args(const std::string& command, const std::vector<ArgSpec>& specs,
                          const Json& args) {
  Args out;
  for (const ArgSpec& declared : specs) {
    if (!args.is_object() || !args.contains(declared.key)) {
      return argument_error(declared.key, command, "missing required key");
    }
    const Json& value = args.at(declared.key);
    if (declared.type == ArgType::Text) {
      if (!value.is_string()) {
        return argument_error(declared.key, command, "expected a text, got " + type_word(value));
      }
      out.texts_[declared.key] = value.get<std::string>();
      continue;
    }
    // The parser keeps every number written with a fraction or an exponent as
    // a float, so "1.0" and "1e2" are refused here even though their value is
    // whole.
    if (value.is_number_float()) {
      return argument_error(declared.key, command,
                            "expected an integer without fraction or exponent, got " + value.dump());
    }
    // A value held as unsigned above INT64_MAX, such as 9223372036854775808, is refused rather
    // than wrapped to a negative number.
    if (value.is_number_unsigned()) {
      if (value.get<std::uint64_t>() >
          static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
        return argument_error(declared.key, command,
                              "integer " + value.dump() + " is outside the signed 64-bit range");
      }
      out.integers_[declared.key] = static_cast<std::int64_t>(value.get<std::uint64_t>());
      continue;
    }
    // Only values held as signed reach here, and those already fit in int64.
    if (value.is_number_integer()) {
      out.integers_[declared.key] = value.get<std::int64_t>();
      continue;
    }
    // Reached for null, a boolean, a text, an array or an object.
    return argument_error(declared.key, command, "expected an integer, got " + type_word(value));
  }
  return out;
}

// emplace never overwrites, so a second registration throws and the first handler stays. `name` is
// passed as an lvalue and copied into the map, so it is still readable for the message.
void CommandTable::insert(std::string name, Command command) {
  if (!commands_.emplace(name, std::move(command)).second) {
    throw std::logic_error("command registered twice: " + name);
  }
}

void CommandTable::add(std::string name, std::vector<ArgSpec> args, CommandHandler handler) {
  insert(std::move(name), Command{std::move(args), std::move(handler), false, nullptr});
}

void CommandTable::add_async(std::string name, std::vector<ArgSpec> args,
                             CommandHandler handler) {
  insert(std::move(name), Command{std::move(args), std::move(handler), true, nullptr});
}

void CommandTable::add_deferred(std::string name, std::vector<ArgSpec> args,
                                DeferredHandler handler) {
  insert(std::move(name), Command{std::move(args), nullptr, false, std::move(handler)});
}

// An unknown name or a conversion error answers at once, before any handler runs. Otherwise the
// order of checks is: deferred, then synchronous, then pool.
void CommandTable::dispatch(const std::string& name, const Json& args, Reply reply) const {
  auto found = commands_.find(name);
  if (found == commands_.end()) {
    reply(Error{"Command " + name + " not found"});
    return;
  }
  const Command& command = found->second;
  Result<Args> converted = convert_args(name, command.args, args);
  if (!converted.ok()) {
    reply(Error{converted.error()});
    return;
  }
  if (command.deferred) {
    // The deferred handler gets the reply itself and alone decides when to call it.
    command.deferred(converted.value(), std::move(reply));
    return;
  }
  if (!command.async) {
    reply(command.handler(converted.value()));
    return;
  }
  // The task copies the handler and poster and moves the arguments and reply in, so it depends on
  // nothing in the table. The result sits in a shared_ptr so the posted closure can be copied by
  // std::function without copying the result JSON.
  pool_.submit([handler = command.handler, converted = std::move(converted).value(),
                reply = std::move(reply), post = post_to_main_]() mutable {
    auto result = std::make_shared<Result<Json>>(handler(converted));
    post([reply = std::move(reply), result] { reply(std::move(*result)); });
  });
}

void CommandTable::dispatch_message(const std::string& message,
                                    std::function<void(const std::string&)> answer) const {
  Result<Json> call = parse_json(message);
  // Unparsable text, a non-object, or a missing or non-text "command" all answer the same fixed
  // error.
  if (!call.ok() || !call.value().is_object() || !call.value().contains("command") ||
      !call.value()["command"].is_string()) {
    answer(encode_reply(Error{"invalid bridge message"}));
    return;
  }
  const Json& body = call.value();
  // A missing "args" becomes an empty object, so a command with no specs can be called as
  // {"command": NAME} alone.
  dispatch(body["command"].get<std::string>(), body.contains("args") ? body["args"] : Json::object(),
           [answer = std::move(answer)](Result<Json> result) {
             answer(encode_reply(std::move(result)));
           });
}

}  // namespace lumeno
