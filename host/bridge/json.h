// JSON as the host reads and writes it: member order kept, compact output,
// UTF-8 passed through, only the escapes JSON requires.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "bridge/result.h"

namespace lumeno {

using Json = nlohmann::ordered_json;

// Compact text of `value`. Invalid UTF-8 inside strings is an error rather
// than an exception, so callers can name it with their own context.
Result<std::string> to_compact_json(const Json& value);

// Values nest at most this deep. The parser nests without recursion, but
// copying, comparing and writing a value recurse once per level, so a deeper
// text (a call from the page, a stored item) would overflow the stack.
constexpr int kMaxJsonDepth = 512;

// Parses `text`; the error is the parser's own message, or "JSON nests
// deeper than 512 levels". An escaped lone surrogate half reads as U+FFFD.
Result<Json> parse_json(const std::string& text);

}  // namespace lumeno
