#include "bridge/text.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace lumeno {
namespace {

// Length in bytes of the white-space character that starts at `pos`, or 0.
std::size_t whitespace_length_at(std::string_view s, std::size_t pos) {
  auto byte = [&](std::size_t i) {
    return pos + i < s.size() ? static_cast<unsigned char>(s[pos + i]) : 0u;
  };
  const unsigned b0 = byte(0), b1 = byte(1), b2 = byte(2);
  if ((b0 >= 0x09 && b0 <= 0x0D) || b0 == 0x20) return 1;
  if (b0 == 0xC2 && (b1 == 0x85 || b1 == 0xA0)) return 2;
  const bool three_byte_space =
      (b0 == 0xE1 && b1 == 0x9A && b2 == 0x80) ||                      // U+1680
      (b0 == 0xE2 && b1 == 0x80 &&
       ((b2 >= 0x80 && b2 <= 0x8A) || b2 == 0xA8 || b2 == 0xA9 || b2 == 0xAF)) ||
      (b0 == 0xE2 && b1 == 0x81 && b2 == 0x9F) ||                      // U+205F
      (b0 == 0xE3 && b1 == 0x80 && b2 == 0x80);                        // U+3000
  return three_byte_space ? 3 : 0;
}

// Length in bytes of the white-space character that ends at `end`, or 0.
std::size_t whitespace_length_before(std::string_view s, std::size_t end) {
  for (std::size_t n = 1; n <= 3 && n <= end; ++n) {
    if (whitespace_length_at(s, end - n) == n) return n;
  }
  return 0;
}

// The number of ASCII bytes from `i` on. Eight at a time: megabytes of
// mostly ASCII JSON cross the bridge measured this way.
std::size_t ascii_run(std::string_view text, std::size_t i) {
  const std::size_t start = i;
  constexpr std::uint64_t kHighBits = 0x8080808080808080u;
  for (std::uint64_t word; i + 8 <= text.size(); i += 8) {
    std::memcpy(&word, text.data() + i, 8);
    if ((word & kHighBits) != 0) break;
  }
  while (i < text.size() && static_cast<unsigned char>(text[i]) < 0x80) ++i;
  return i - start;
}

}  // namespace

std::string trim_whitespace(std::string_view text) {
  std::size_t begin = 0;
  while (std::size_t n = whitespace_length_at(text, begin)) begin += n;
  std::string_view rest = text.substr(begin);
  std::size_t end = rest.size();
  while (std::size_t n = whitespace_length_before(rest, end)) end -= n;
  return std::string(rest.substr(0, end));
}

std::vector<std::string_view> split_whitespace(std::string_view text) {
  // Every white-space sequence starts with a lead byte, so a byte-wise scan
  // never matches inside another character.
  std::vector<std::string_view> pieces;
  std::size_t start = 0;
  std::size_t pos = 0;
  while (pos < text.size()) {
    if (std::size_t n = whitespace_length_at(text, pos)) {
      if (pos > start) pieces.push_back(text.substr(start, pos - start));
      pos += n;
      start = pos;
    } else {
      ++pos;
    }
  }
  if (pos > start) pieces.push_back(text.substr(start));
  return pieces;
}

Utf8Sequence utf8_sequence_at(std::string_view bytes, std::size_t i) {
  const unsigned char lead = static_cast<unsigned char>(bytes[i]);
  if (lead < 0x80) return {1, true};
  // Continuation bytes needed and the range allowed for the first of them,
  // which rules out overlong forms, surrogates and values above U+10FFFF.
  std::size_t need = 0;
  unsigned char low = 0x80, high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    need = 1;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    need = 2;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    need = 3;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  }
  std::size_t end = i + 1;
  for (std::size_t k = 0; k < need; ++k, ++end) {
    const unsigned char b = end < bytes.size() ? static_cast<unsigned char>(bytes[end]) : 0;
    if (b < (k == 0 ? low : 0x80) || b > (k == 0 ? high : 0xBF)) return {end - i, false};
  }
  return {end - i, need > 0};
}

std::string decode_utf8_lossy(std::string_view bytes) {
  static constexpr char kReplacement[] = "\xEF\xBF\xBD";
  std::string out;
  out.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size();) {
    const Utf8Sequence sequence = utf8_sequence_at(bytes, i);
    if (sequence.valid) {
      out.append(bytes.substr(i, sequence.length));
    } else {
      out += kReplacement;
    }
    i += sequence.length;
  }
  return out;
}

std::optional<std::size_t> utf8_bytes_of_utf16_units(std::string_view text, std::size_t units) {
  std::size_t i = 0;
  while (units > 0) {
    const std::size_t ascii = std::min(ascii_run(text, i), units);
    i += ascii;
    units -= ascii;
    if (units == 0) break;
    if (i >= text.size()) return std::nullopt;
    const Utf8Sequence sequence = utf8_sequence_at(text, i);
    // Four bytes encode a character beyond U+FFFF: a surrogate pair.
    const std::size_t width = sequence.length == 4 ? 2 : 1;
    if (!sequence.valid || width > units) return std::nullopt;
    units -= width;
    i += sequence.length;
  }
  return i;
}

std::optional<std::size_t> utf16_length(std::string_view text) {
  std::size_t units = 0;
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t ascii = ascii_run(text, i);
    units += ascii;
    i += ascii;
    if (i >= text.size()) break;
    const Utf8Sequence sequence = utf8_sequence_at(text, i);
    if (!sequence.valid) return std::nullopt;
    units += sequence.length == 4 ? 2 : 1;
    i += sequence.length;
  }
  return units;
}

}  // namespace lumeno
