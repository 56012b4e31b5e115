#include "bridge/json.h"

#include <gtest/gtest.h>

namespace lumeno {
namespace {

// Texts a page writes with JSON.stringify: a lone surrogate half comes as an
// escape that has no UTF-8 form. It reads as U+FFFD; everything else as is.
TEST(ParseJson, ReadsLoneSurrogateHalvesAsReplacementCharacters) {
  struct Case {
    const char* text;
    const char* value;  // UTF-8
  };
  const Case cases[] = {
      {R"("a\ud800b")", "a\xEF\xBF\xBD" "b"},
      {R"("a\uDFFFb")", "a\xEF\xBF\xBD" "b"},
      {R"("\ud83d\ude00")", "\xF0\x9F\x98\x80"},              // a pair stays one character
      {R"("\ud83d\ud83d\ude00")", "\xEF\xBF\xBD\xF0\x9F\x98\x80"},  // a half before a pair
      {R"("\ude00\ud83d")", "\xEF\xBF\xBD\xEF\xBF\xBD"},
      {R"("end\ud800")", "end\xEF\xBF\xBD"},
      {R"("\\ud800")", "\\ud800"},                            // an escaped backslash, not an escape
      {R"("\"\ud800")", "\"\xEF\xBF\xBD"},
      {R"("\u00e9")", "\xC3\xA9"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Result<Json> parsed = parse_json(c.text);
    ASSERT_TRUE(parsed.ok()) << parsed.error();
    EXPECT_EQ(parsed.value().get<std::string>(), c.value);
  }
  // Only inside texts: outside them the text is not JSON anyway.
  Result<Json> member = parse_json(R"({"\ud800":"\udc00x"})");
  ASSERT_TRUE(member.ok());
  EXPECT_EQ(member.value().dump(), "{\"\xEF\xBF\xBD\":\"\xEF\xBF\xBDx\"}");
  EXPECT_FALSE(parse_json(R"("\ud80")").ok());
}

}  // namespace
}  // namespace lumeno
