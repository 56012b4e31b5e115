// Small text helpers for UTF-8 input from the client.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lumeno {

// `text` without Unicode white space (tab to carriage return, space, U+0085,
// U+00A0, U+1680, U+2000–U+200A, U+2028, U+2029, U+202F, U+205F, U+3000) at
// either end. Bytes that are not valid UTF-8 are kept as they are.
std::string trim_whitespace(std::string_view text);

// The non-empty pieces of `text` between runs of the white space above.
std::vector<std::string_view> split_whitespace(std::string_view text);

// The UTF-8 sequence that starts at `i` (< bytes.size()): its length in
// bytes and whether it is well-formed. An ill-formed one is as long as its
// maximal ill-formed subsequence.
struct Utf8Sequence {
  std::size_t length;
  bool valid;
};
Utf8Sequence utf8_sequence_at(std::string_view bytes, std::size_t i);

// `bytes` as valid UTF-8: each maximal ill-formed subsequence becomes one
// U+FFFD, as web browsers decode it.
std::string decode_utf8_lossy(std::string_view bytes);

// A page measures a text in UTF-16 code units, where a character above
// U+FFFF counts two. The bytes that the first `units` of them take at the
// start of `text`; nothing when `text` is shorter, is not valid UTF-8 there,
// or would be cut inside a character.
std::optional<std::size_t> utf8_bytes_of_utf16_units(std::string_view text, std::size_t units);

// The length of `text` in UTF-16 code units; nothing when it is not valid UTF-8.
std::optional<std::size_t> utf16_length(std::string_view text);

}  // namespace lumeno
