#include "json.h"

namespace lumeno {
namespace {

// Counts brackets outside strings. The count is exact up to the first
// error in the text, which is as far as the parser builds values.
bool nests_too_deep(const std::string& text) {
  int depth = 0;
  bool in_string = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (in_string) {
      if (c == '\\') {
        ++i;
      } else if (c == '"') {
        in_string = false;
      }
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      if (++depth > kMaxJsonDepth) return true;
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return false;
}

}  // namespace

Result<std::string> to_compact_json(const Json& value) {
  try {
    return value.dump(-1, ' ', /*ensure_ascii=*/false, Json::error_handler_t::strict);
  } catch (const Json::exception& e) {
    return Error{e.what()};
  }
}

Result<Json> parse_json(const std::string& text) {
  if (nests_too_deep(text)) {
    return Error{"JSON nests deeper than " + std::to_string(kMaxJsonDepth) + " levels"};
  }
  try {
    return Json::parse(text);
  } catch (const Json::exception& e) {
    return Error{e.what()};
  }
}

}  // namespace lumeno
