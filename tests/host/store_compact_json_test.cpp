/*
 * Checks that a text is accepted as compact only when it is exactly what the serialiser prints for
 * its parsed value, and that the helpers split a compact array into element texts and an object
 * into members. Fixed cases, the nesting limit and 3000 random values, each followed by three
 * rounds of damage, all go through the same round-trip check.
 */
#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string_view>
#include <vector>

#include "bridge/json.h"
#include "store/compact_json.h"

namespace lumeno {
namespace {

// The contract: a text recognised as compact is exactly what the serialiser
// makes of it.
void expect_sound(const std::string& text) {
  // A rejected text needs no round trip; only an accepted one must reproduce itself.
  if (!is_compact_json(text)) return;
  Result<Json> parsed = parse_json(text);
  ASSERT_TRUE(parsed.ok()) << "accepted text that does not parse: " << text;
  // An accepted text spelled any other way than the serialiser's output fails this byte-for-byte
  // comparison.
  EXPECT_EQ(to_compact_json(parsed.value()).value(), text);
}

TEST(CompactJson, RecognisesTheSerialisersOwnFormOnly) {
  // The table accepts integers from the signed 64-bit minimum to the unsigned 64-bit maximum and
  // rejects one past either end; it rejects `-0` while accepting `-0.0`, and rejects exponents,
  // trailing fraction zeros, whitespace between tokens and duplicate names at any depth.
  const std::pair<std::string, bool> cases[] = {
      {"{}", true},
      {"[]", true},
      {R"({"a":[1,{"b":null}],"c":true,"d":false,"e":""})", true},
      {"\"caf\xc3\xa9 \xe4\xb8\xad \xf0\x9f\x98\x80 \x7f /\"", true},
      {R"("\" \\ \b \t \n \f \r \u0000 \u001f \u001b")", true},
      {"0", true},
      {"-1", true},
      {"18446744073709551615", true},
      {"-9223372036854775808", true},
      {"1.5", true},
      {"1.0", true},
      {"-0.0", true},
      {"", false},
      {" {}", false},
      {"{} ", false},
      {"{\"a\" :1}", false},
      {"[1, 2]", false},
      {"\xef\xbb\xbf{}", false},
      {R"("\u00e9")", false},
      {R"("\/")", false},
      {R"("\u001F")", false},
      {R"("\u000a")", false},
      {R"("\ud83d\ude00")", false},
      {"\"\x01\"", false},
      {"\"\xc3\"", false},
      {"\"\xc0\x80\"", false},
      {"\"\xed\xa0\x80\"", false},
      {"\"\xf4\x90\x80\x80\"", false},
      {"\"\xff\"", false},
      {"-0", false},
      {"01", false},
      {"1e2", false},
      {"1E2", false},
      {"1.50", false},
      {"18446744073709551616", false},
      {"-9223372036854775809", false},
      {R"({"a":1,"a":2})", false},
      {R"({"a":{"b":1,"b":1}})", false},
      {"tru", false},
      {"[1,]", false},
      {R"({"a":1,})", false},
      {R"({"a":})", false},
      {"[1]]", false},
      {"[[1]", false},
      {"\"open", false},
  };
  // Each text gets both checks: the expected verdict and, when accepted, the round trip.
  for (const auto& [text, compact] : cases) {
    EXPECT_EQ(is_compact_json(text), compact) << text;
    expect_sound(text);
  }
  // Equal names in different objects are no duplicates.
  EXPECT_TRUE(is_compact_json(R"({"a":{"a":1},"b":{"a":2}})"));
}

// Random values, their compact text, and random damage to that text.
class RandomJson {
 public:
  // The same seed always yields the same values and damage, so a failure can be reproduced.
  explicit RandomJson(unsigned seed) : random_(seed) {}

  Json value(int depth) {
    // At depth 0 only cases 0–6 can be drawn, all of them scalars, so the recursion ends; texts
    // take two of the slots.
    switch (pick(depth > 0 ? 9 : 7)) {
      case 0:
        return nullptr;
      case 1:
        return pick(2) == 0;
      case 2:
        return from({std::int64_t{0}, std::int64_t{-7}, std::int64_t{42},
                     std::numeric_limits<std::int64_t>::min()});
      case 3:
        return from({std::uint64_t{3}, std::numeric_limits<std::uint64_t>::max()});
      case 4:
        return from({0.5, -0.0, 1.0, 1e300, 3.14159, 123456789.125, -2.5e-8});
      case 5:
      case 6:
        return text();
      case 7: {
        Json array = Json::array();
        for (int n = pick(4); n > 0; --n) array.push_back(value(depth - 1));
        return array;
      }
      default: {
        Json object = Json::object();
        // A key drawn twice overwrites the earlier member, so an object can end up with fewer than
        // `n` members and never holds duplicates.
        for (int n = pick(4); n > 0; --n) object[text()] = value(depth - 1);
        return object;
      }
    }
  }

  std::string damaged(std::string text) {
    static const std::string kBytes[] = {" ",    "\\",   "u", "0", "\"", "E", "-",    ".", "\xc3",
                                         "\x80", "\xff", ",", ":", "}",  "]", "\x01", "1"};
    // `at` ranges from 0 to the text's length; at the end position an insert appends, while erase
    // and replace leave the text as it is.
    const std::size_t at = random_() % (text.size() + 1);
    switch (pick(3)) {
      case 0:
        return text.insert(at, from_strings(kBytes));
      case 1:
        return at < text.size() ? text.erase(at, 1) : text;
      default:
        return at < text.size() ? text.replace(at, 1, from_strings(kBytes)) : text;
    }
  }

 private:
  // `n` must be positive, because the modulo is by `n`.
  int pick(int n) { return static_cast<int>(random_() % n); }
  template <typename T>
  T from(std::initializer_list<T> choices) {
    return *(choices.begin() + pick(static_cast<int>(choices.size())));
  }
  template <std::size_t N>
  std::string from_strings(const std::string (&choices)[N]) {
    return choices[pick(N)];
  }
  // Builds 0 to 4 pieces, so the result may be empty and object keys can be the empty string.
  std::string text() {
    static const std::string kPieces[] = {"a",
                                          "k",
                                          "\"",
                                          "\\",
                                          "/",
                                          "\n",
                                          "\t",
                                          std::string(1, '\0'),
                                          "\x1f",
                                          "\x7f",
                                          "\xc3\xa9",
                                          "\xe4\xb8\xad",
                                          "\xf0\x9f\x98\x80",
                                          "\xe2\x80\xa8"};
    std::string text;
    for (int n = pick(5); n > 0; --n) text += from_strings(kPieces);
    return text;
  }

  // Mersenne twister output is fixed by the standard for a given seed, so runs match across
  // platforms.
  std::mt19937 random_;
};

// The parser takes 512 levels, the snapshot's array being the first.
TEST(CompactJson, SplitsACompactArrayIntoItsElements) {
  // `nested(3)` is "[[[]]]", three levels deep.
  auto nested = [](std::size_t levels) { return std::string(levels, '[') + std::string(levels, ']'); };
  EXPECT_TRUE(is_compact_json(nested(512)));
  EXPECT_FALSE(is_compact_json(nested(513)));

  using Elements = std::optional<std::vector<std::string_view>>;
  // An empty array gives an empty list, which is different from `nullopt` for a rejected text.
  EXPECT_EQ(compact_array_elements("[]"), Elements(std::vector<std::string_view>{}));
  // Commas and brackets inside a string or a nested value do not split elements.
  EXPECT_EQ(compact_array_elements(R"([1,"a,]",{"b":[2,3]},[]])"),
            Elements({"1", R"("a,]")", R"({"b":[2,3]})", "[]"}));
  // The outer array plus 511 inner levels make 512, the limit; the 1 + 512 case in the loop below
  // is refused.
  EXPECT_EQ(compact_array_elements("[" + nested(511) + "]"), Elements({nested(511)}));
  for (const std::string& text : {std::string("[1, 2]"), std::string("[1,]"), std::string("[1]x"),
                                  std::string("{}"), std::string("[{\"a\":1,\"a\":2}]"),
                                  "[" + nested(512) + "]", std::string("[")}) {
    // A non-compact text, a non-array, a duplicate name inside an element, an over-deep text or an
    // unclosed array all give no elements.
    EXPECT_EQ(compact_array_elements(text), std::nullopt) << text;
  }
  EXPECT_EQ(compact_object_members(R"({"id":"a","v":[1,{"x":2}],"n":null})").size(), 3u);
  // A member's value is the raw text of that value, nested brackets included.
  EXPECT_EQ(compact_object_members(R"({"id":"a","v":[1,{"x":2}],"n":null})")[1].value, R"([1,{"x":2}])");
}

TEST(CompactJson, AgreesWithTheSerialiserOnRandomAndDamagedTexts) {
  RandomJson random(20240501);
  for (int i = 0; i < 3000; ++i) {
    // Depth 4 allows up to four levels of arrays or objects around the scalars.
    const std::string text = to_compact_json(random.value(4)).value();
    ASSERT_TRUE(is_compact_json(text)) << text;
    std::string damaged = text;
    for (int hits = 0; hits < 3; ++hits) {
      // The damage builds up, so each of the three rounds tests a text that is further from valid.
      damaged = random.damaged(damaged);
      expect_sound(damaged);
    }
  }
}

}  // namespace
}  // namespace lumeno
