#include "store/compact_json.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <optional>
#include <vector>

#include "bridge/json.h"
#include "bridge/text.h"

namespace lumeno {
namespace {

bool is_lower_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }

// A scanner over one text; every `scan_*` consumes one token or value at
// `pos_` and answers whether it is in compact form.
class CompactScanner {
 public:
  // `max_depth`: how deep the scanned values may nest; the parser refuses
  // deeper text, so it has no compact form.
  CompactScanner(std::string_view text, std::size_t max_depth) : text_(text), max_depth_(max_depth) {}

  bool scan_document() { return scan_value() && pos_ == text_.size(); }

  std::optional<std::vector<std::string_view>> scan_array_elements() {
    std::vector<std::string_view> elements;
    if (!consume('[')) return std::nullopt;
    if (!consume(']')) {
      do {
        const std::size_t start = pos_;
        if (!scan_value()) return std::nullopt;
        elements.push_back(text_.substr(start, pos_ - start));
      } while (consume(','));
      if (!consume(']')) return std::nullopt;
    }
    if (pos_ != text_.size()) return std::nullopt;
    return elements;
  }

  std::vector<CompactMember> scan_object_members() {
    std::vector<CompactMember> members;
    if (!consume('{') || consume('}')) return members;
    do {
      const std::size_t name = pos_;
      if (!scan_string()) break;
      const std::size_t value = pos_ + 1;
      if (!consume(':') || !scan_value()) break;
      members.push_back({text_.substr(name, value - 1 - name), text_.substr(value, pos_ - value)});
    } while (consume(','));
    return members;
  }

 private:
  bool at_end() const { return pos_ >= text_.size(); }
  unsigned char peek() const { return static_cast<unsigned char>(text_[pos_]); }
  bool consume(char c) {
    if (at_end() || text_[pos_] != c) return false;
    ++pos_;
    return true;
  }
  bool consume_word(std::string_view word) {
    if (text_.substr(pos_, word.size()) != word) return false;
    pos_ += word.size();
    return true;
  }

  // Values are nested with an explicit stack, so depth costs no recursion:
  // each open container remembers its kind and, for objects, its names.
  struct Open {
    bool object;
    std::vector<std::string_view> names;
  };

  bool scan_value() {
    std::vector<Open> open;
    for (;;) {
      // One value, or the start of a container.
      if (at_end()) return false;
      const char c = text_[pos_];
      if (c == '{' || c == '[') {
        ++pos_;
        open.push_back({c == '{', {}});
        if (open.size() > max_depth_) return false;
        const char close = c == '{' ? '}' : ']';
        if (consume(close)) {
          open.pop_back();
        } else {
          if (open.back().object && !scan_name(open.back().names)) return false;
          continue;
        }
      } else if (!scan_scalar()) {
        return false;
      }
      // After a value: close containers until one continues with a comma.
      for (;;) {
        if (open.empty()) return true;
        Open& inner = open.back();
        if (consume(',')) {
          if (inner.object && !scan_name(inner.names)) return false;
          break;
        }
        if (!consume(inner.object ? '}' : ']')) return false;
        if (inner.object && has_duplicates(inner.names)) return false;
        open.pop_back();
      }
    }
  }

  // A member name and its colon.
  bool scan_name(std::vector<std::string_view>& names) {
    const std::size_t start = pos_;
    if (!scan_string()) return false;
    names.push_back(text_.substr(start, pos_ - start));
    return consume(':');
  }

  // The parser keeps one of two equal names, so the serialiser would drop
  // the other. Names are compared as written: each text has one compact form.
  static bool has_duplicates(std::vector<std::string_view>& names) {
    if (names.size() < 2) return false;
    std::sort(names.begin(), names.end());
    return std::adjacent_find(names.begin(), names.end()) != names.end();
  }

  bool scan_scalar() {
    switch (text_[pos_]) {
      case '"':
        return scan_string();
      case 't':
        return consume_word("true");
      case 'f':
        return consume_word("false");
      case 'n':
        return consume_word("null");
      default:
        return scan_number();
    }
  }

  bool scan_string() {
    if (!consume('"')) return false;
    while (!at_end()) {
      const unsigned char c = peek();
      if (c == '"') {
        ++pos_;
        return true;
      }
      if (c == '\\') {
        if (!scan_escape()) return false;
      } else if (c < 0x20) {
        return false;  // raw control characters are not JSON
      } else if (c < 0x80) {
        ++pos_;
      } else if (!scan_utf8_sequence()) {
        return false;
      }
    }
    return false;
  }

  // The escapes the serialiser writes: the short ones it knows, and \u00XX
  // in lower case for every other control character.
  bool scan_escape() {
    if (pos_ + 1 >= text_.size()) return false;
    const char e = text_[pos_ + 1];
    if (e == '"' || e == '\\' || e == 'b' || e == 't' || e == 'n' || e == 'f' || e == 'r') {
      pos_ += 2;
      return true;
    }
    if (e != 'u' || text_.substr(pos_ + 2, 2) != "00" || pos_ + 6 > text_.size()) return false;
    const char high = text_[pos_ + 4];
    const char low = text_[pos_ + 5];
    if ((high != '0' && high != '1') || !is_lower_hex(low)) return false;
    const int code = (high - '0') * 16 + (low <= '9' ? low - '0' : low - 'a' + 10);
    if (code == 0x08 || code == 0x09 || code == 0x0a || code == 0x0c || code == 0x0d) return false;
    pos_ += 6;
    return true;
  }

  // One well-formed UTF-8 sequence of two to four bytes.
  bool scan_utf8_sequence() {
    const Utf8Sequence sequence = utf8_sequence_at(text_, pos_);
    if (!sequence.valid) return false;
    pos_ += sequence.length;
    return true;
  }

  bool scan_number() {
    const std::size_t start = pos_;
    consume('-');
    const std::size_t digits = pos_;
    while (!at_end() && peek() >= '0' && peek() <= '9') ++pos_;
    if (pos_ == digits) return false;
    if (text_[digits] == '0' && pos_ - digits > 1) return false;  // not JSON
    bool integer = true;
    if (consume('.')) {
      integer = false;
      const std::size_t fraction = pos_;
      while (!at_end() && peek() >= '0' && peek() <= '9') ++pos_;
      if (pos_ == fraction) return false;
    }
    if (!at_end() && (peek() == 'e' || peek() == 'E')) {
      integer = false;
      ++pos_;
      if (!consume('+')) consume('-');
      const std::size_t exponent = pos_;
      while (!at_end() && peek() >= '0' && peek() <= '9') ++pos_;
      if (pos_ == exponent) return false;
    }
    const std::string_view token = text_.substr(start, pos_ - start);
    if (integer) return is_compact_integer(token);
    // Rare in stored items: let the serialiser say how it prints this number.
    Result<Json> number = parse_json(std::string(token));
    if (!number.ok()) return false;
    Result<std::string> printed = to_compact_json(number.value());
    return printed.ok() && printed.value() == token;
  }

  // The parser keeps an integer that fits 64 bits (signed when negative,
  // unsigned otherwise) and prints it back the same way, except -0.
  static bool is_compact_integer(std::string_view token) {
    const char* first = token.data();
    const char* last = token.data() + token.size();
    if (token.front() == '-') {
      if (token == "-0") return false;
      std::int64_t value;
      return std::from_chars(first, last, value).ec == std::errc();
    }
    std::uint64_t value;
    return std::from_chars(first, last, value).ec == std::errc();
  }

  std::string_view text_;
  std::size_t max_depth_;
  std::size_t pos_ = 0;
};

}  // namespace

bool is_compact_json(std::string_view text) {
  return CompactScanner(text, kMaxJsonDepth).scan_document();
}

std::optional<std::vector<std::string_view>> compact_array_elements(std::string_view text) {
  // The array itself is one level.
  return CompactScanner(text, kMaxJsonDepth - 1).scan_array_elements();
}

std::vector<CompactMember> compact_object_members(std::string_view object) {
  return CompactScanner(object, kMaxJsonDepth).scan_object_members();
}

}  // namespace lumeno
