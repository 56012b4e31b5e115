// Small text helpers for UTF-8 input from the client.
#pragma once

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

// `bytes` as valid UTF-8: each maximal ill-formed subsequence becomes one
// U+FFFD, as web browsers decode it.
std::string decode_utf8_lossy(std::string_view bytes);

}  // namespace lumeno
