/*
 * Checks three text helpers, trim_whitespace, split_whitespace and decode_utf8_lossy, against
 * tables of inputs and expected outputs. Each failure prints the input that produced it.
 */
#include "bridge/text.h"

#include <gtest/gtest.h>

namespace lumeno {
namespace {

// Only white space at the two ends goes. The inner space of "李 雷" stays, a zero-width space counts
// as text, and an incomplete or stray byte at an end is returned unchanged.
TEST(TrimWhitespace, RemovesUnicodeWhiteSpaceAtBothEndsOnly) {
  const std::pair<std::string, std::string> cases[] = {
      {" \t\n\v\f\r u1 \r\n", "u1"},
      {"\u00a0\u0085\u1680x\u2000\u200a\u2028\u2029\u202f\u205f\u3000", "x"},
      {"\u3000李 雷\u3000", "李 雷"},
      {"\u200bx\u200b", "\u200bx\u200b"},  // zero-width space is not white space
      {"\u3000 \u00a0", ""},
      {"", ""},
      {"a\xC2", "a\xC2"},  // a cut-off sequence is kept, not misread
      {"\xA0" "a", "\xA0" "a"},
  };
  for (const auto& [input, expected] : cases) {
    EXPECT_EQ(trim_whitespace(input), expected) << input;
  }
}

// Any run of white space, ASCII or not, is one separator. Input made only of white space gives no
// pieces at all.
TEST(SplitWhitespace, SplitsAtRunsOfUnicodeWhiteSpace) {
  using Pieces = std::vector<std::string_view>;
  EXPECT_EQ(split_whitespace("GET /a?b HTTP/1.1"), (Pieces{"GET", "/a?b", "HTTP/1.1"}));
  EXPECT_EQ(split_whitespace("\t GET\u3000\u00a0/x \u2028"), (Pieces{"GET", "/x"}));
  EXPECT_EQ(split_whitespace("李\u200b雷"), (Pieces{"李\u200b雷"}));
  EXPECT_EQ(split_whitespace(" \u3000 "), Pieces{});
}

// A truncated sequence becomes one U+FFFD. Overlong, surrogate and out-of-range forms get one per
// byte. Valid text, including percent escapes, passes through unchanged.
TEST(DecodeUtf8Lossy, ReplacesEachMaximalIllFormedSubsequence) {
  const std::pair<std::string, std::string> cases[] = {
      {"code=%E4%B8%AD&x=中😀", "code=%E4%B8%AD&x=中😀"},
      {"a\xFF" "b", "a\uFFFDb"},
      {"\xE4\xB8", "\uFFFD"},           // a cut-off character is one replacement
      {"\xE4\xB8x", "\uFFFDx"},
      {"\xC0\xAF", "\uFFFD\uFFFD"},     // overlong form
      {"\xED\xA0\x80", "\uFFFD\uFFFD\uFFFD"},  // surrogate
      {"\xF4\x90\x80\x80", "\uFFFD\uFFFD\uFFFD\uFFFD"},  // above U+10FFFF
      {"\x80", "\uFFFD"},
  };
  for (const auto& [input, expected] : cases) {
    EXPECT_EQ(decode_utf8_lossy(input), expected) << input;
  }
}

}  // namespace
}  // namespace lumeno
