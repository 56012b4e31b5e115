#include "bridge/json.h"

#include <cctype>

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

bool is_hex4(const std::string& text, std::size_t at) {
  if (at + 4 > text.size()) return false;
  for (std::size_t i = at; i < at + 4; ++i) {
    if (!std::isxdigit(static_cast<unsigned char>(text[i]))) return false;
  }
  return true;
}

// The UTF-16 code unit of the escape "\uXXXX" at `at`, or -1.
long escaped_unit(const std::string& text, std::size_t at) {
  if (at + 1 >= text.size() || text[at] != '\\' || text[at + 1] != 'u' || !is_hex4(text, at + 2)) return -1;
  return std::stol(text.substr(at + 2, 4), nullptr, 16);
}

bool is_high_surrogate(long unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool is_low_surrogate(long unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// A page's JSON.stringify writes a lone UTF-16 surrogate half as an escape,
// which has no UTF-8 form and makes the parser refuse the whole text. Read
// as U+FFFD instead, as a web form would send it; pairs stay as they are.
std::string with_lone_surrogates_replaced(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  bool in_string = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (!in_string) {
      in_string = c == '"';
      out += c;
      continue;
    }
    if (c == '"') {
      in_string = false;
      out += c;
      continue;
    }
    if (c != '\\' || i + 1 >= text.size()) {
      out += c;
      continue;
    }
    const long unit = escaped_unit(text, i);
    if (is_high_surrogate(unit) && is_low_surrogate(escaped_unit(text, i + 6))) {
      out.append(text, i, 12);
      i += 11;
    } else if (is_high_surrogate(unit) || is_low_surrogate(unit)) {
      out += "\\uFFFD";
      i += 5;
    } else {
      out.append(text, i, 2);
      i += 1;
    }
  }
  return out;
}

bool may_hold_surrogate_escape(const std::string& text) {
  return text.find("\\ud") != std::string::npos || text.find("\\uD") != std::string::npos;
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
    return may_hold_surrogate_escape(text) ? Json::parse(with_lone_surrogates_replaced(text)) : Json::parse(text);
  } catch (const Json::exception& e) {
    return Error{e.what()};
  }
}

}  // namespace lumeno
