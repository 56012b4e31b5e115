/*
 * Tests for the accelerator module. validate_accelerator must accept a modifier plus one key in
 * any case, spacing or alias spelling, and otherwise answer the text of the first rule the input
 * breaks, with the parser's own error following a fixed prefix. parse_accelerator alone must
 * accept a bare key. Equal combinations must share one id(), and to_string must parse back for
 * every key code. The tests also fix which combinations is_reserved holds for and the text that
 * normalize_accelerator produces.
 */
#include "accelerator.h"

#include <gtest/gtest.h>

#include <set>

namespace lumeno {
namespace {

// Compared whole against result.error(), so any change to the module's wording has to be repeated
// here; kInvalidPrefix is only the start of a text that goes on with the parser's error.
constexpr const char* kTooLong = "快捷键格式过长，请重新录入。";
constexpr const char* kNeedsModifierAndKey = "快捷键需要包含修饰键和一个按键。";
constexpr const char* kNeedsModifierToken = "快捷键需要包含 Command/Ctrl、Alt 或 Shift 修饰键。";
constexpr const char* kInvalidPrefix = "快捷键格式无效：";
constexpr const char* kShiftOnly = "快捷键需要包含 Ctrl、Alt 或 Super：只按 Shift 加一个键会占用正常输入。";

// Builds inputs of exact byte lengths: "Ctrl+" is 5 bytes, so 19 copies plus "Space" come to 100.
std::string repeat(const std::string& piece, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += piece;
  return out;
}

// An input and the modifier bits and canonical key code validation must yield for it.
struct Accepted {
  std::string text;
  std::uint8_t modifiers;
  std::string key;
};

TEST(ValidateAccelerator, AcceptsModifiersAndOneKeyInAnySpelling) {
  using namespace modifier;
  const std::string hundred_bytes = repeat("Ctrl+", 19) + "Space";
  ASSERT_EQ(hundred_bytes.size(), 100u);
  // Covers case folding, spaces around '+', aliases (CmdOrCtrl and COMMANDORCONTROL give Ctrl,
  // option gives Alt, Cmd gives Super), letters and digits becoming KeyA and Digit1, and trimming
  // of tabs and ideographic spaces.
  const Accepted cases[] = {
      {"CmdOrCtrl+Shift+Space", kCtrl | kShift, "Space"},
      {"ctrl + shift + space", kCtrl | kShift, "Space"},
      {"  Alt+F12 \t", kAlt, "F12"},
      {"Shift+Alt+A", kShift | kAlt, "KeyA"},
      {"option+super+keyv", kAlt | kSuper, "KeyV"},
      {"COMMANDORCONTROL+1", kCtrl, "Digit1"},
      {"Cmd+ArrowUp", kSuper, "ArrowUp"},
      {"Control+Alt+Shift+numpadadd", kCtrl | kAlt | kShift, "NumpadAdd"},
      {"\u3000Ctrl+Backquote\u3000", kCtrl, "Backquote"},
      {hundred_bytes, kCtrl, "Space"},
      {"  " + hundred_bytes + "  ", kCtrl, "Space"},  // the limit applies after trimming
  };
  for (const Accepted& c : cases) {
    Result<KeyCombination> result = validate_accelerator(c.text);
    ASSERT_TRUE(result.ok()) << c.text << " → " << result.error();
    EXPECT_EQ(result.value().modifiers, c.modifiers) << c.text;
    EXPECT_EQ(result.value().key, c.key) << c.text;
  }
}

TEST(ValidateAccelerator, FirstFailingRuleGivesItsText) {
  // 18 copies of "Ctrl+" (90 bytes) plus "Shift+Space" (11) make 101, one byte past the limit.
  const std::string hundred_one_bytes = repeat("Ctrl+", 18) + "Shift+Space";
  ASSERT_EQ(hundred_one_bytes.size(), 101u);
  // The length check comes first: 101 plus signs are refused as too long, not as missing a key.
  const std::pair<std::string, std::string> cases[] = {
      {hundred_one_bytes, kTooLong},
      {repeat("+", 101), kTooLong},
      {"", kNeedsModifierAndKey},
      {"Ctrl", kNeedsModifierAndKey},
      {"Ctrl++", kNeedsModifierAndKey},
      {"+V", kNeedsModifierAndKey},
      {"Ctrl+Shift+", kNeedsModifierAndKey},
      {"A+B", kNeedsModifierToken},
      {"V+Ctrl", kNeedsModifierToken},
      {"Hyper+V", kNeedsModifierToken},
      {"Ctrl+Foo", std::string(kInvalidPrefix) + "unknown key \"Foo\""},
      {"Shift+Tab", kShiftOnly},
      {"shift+a", kShiftOnly},
  };
  for (const auto& [text, expected] : cases) {
    Result<KeyCombination> result = validate_accelerator(text);
    ASSERT_FALSE(result.ok()) << text;
    EXPECT_EQ(result.error(), expected) << text;
  }
}

TEST(ValidateAccelerator, ParserRefusalsFollowTheInvalidPrefix) {
  // Each passes the piece rules, so the parser's own text is what the user sees.
  for (const std::string text : {"Ctrl+ +V", "Ctrl+A+B", "Ctrl+V+Shift", "Ctrl+Shift", "Ctrl+Hyper+V"}) {
    Result<KeyCombination> result = validate_accelerator(text);
    ASSERT_FALSE(result.ok()) << text;
    EXPECT_EQ(result.error().rfind(kInvalidPrefix, 0), 0u) << result.error();
    // The validation error must be exactly the prefix followed by parse_accelerator's error for
    // the same text.
    Result<KeyCombination> parsed = parse_accelerator(text);
    ASSERT_FALSE(parsed.ok()) << text;
    EXPECT_EQ(result.error(), kInvalidPrefix + parsed.error());
  }
}

TEST(ParseAccelerator, AcceptsCombinationWithoutModifier) {
  // Without validation, a lone key is accepted: " v " gives modifiers 0 and KeyV.
  Result<KeyCombination> parsed = parse_accelerator(" v ");
  ASSERT_TRUE(parsed.ok()) << parsed.error();
  EXPECT_EQ(parsed.value().modifiers, 0);
  EXPECT_EQ(parsed.value().key, "KeyV");
}

// id() must ignore spelling, order and repeated modifiers, yet differ whenever the modifier set or
// the key changes, as Digit1 against Numpad1 does.
TEST(KeyCombination, IdentityIsEqualExactlyForEqualCombinations) {
  auto id_of = [](const std::string& text) {
    Result<KeyCombination> parsed = parse_accelerator(text);
    EXPECT_TRUE(parsed.ok()) << text;
    // Answers 0 when parsing fails; the EXPECT above has already marked the test failed.
    return parsed.ok() ? parsed.value().id() : 0u;
  };
  const std::uint32_t ctrl_shift_v = id_of("CmdOrCtrl+Shift+V");
  for (const char* same : {"ctrl+shift+v", "Shift+Control+KeyV", "COMMANDORCONTROL + SHIFT + keyv",
                           "Ctrl+Ctrl+Shift+V"}) {
    EXPECT_EQ(id_of(same), ctrl_shift_v) << same;
  }
  std::set<std::uint32_t> ids = {ctrl_shift_v};
  for (const char* other : {"Ctrl+V", "Alt+Shift+V", "Super+Shift+V", "Ctrl+Shift+B",
                            "Ctrl+Shift+Digit1", "Ctrl+Shift+Numpad1", "Ctrl+Shift+F1"}) {
    EXPECT_TRUE(ids.insert(id_of(other)).second) << other;
  }
}

// For each key code, the text with all four modifiers must come back unchanged from to_string,
// pass validation again, and give an identity no other key shares.
TEST(KeyCombination, TextFormParsesBackForEveryKey) {
  std::set<std::uint32_t> ids;
  for (std::string_view code : key_codes()) {
    const std::string text = "Ctrl+Alt+Shift+Super+" + std::string(code);
    Result<KeyCombination> parsed = parse_accelerator(text);
    ASSERT_TRUE(parsed.ok()) << text << " → " << parsed.error();
    EXPECT_EQ(parsed.value().to_string(), text);
    Result<KeyCombination> again = validate_accelerator(parsed.value().to_string());
    ASSERT_TRUE(again.ok()) << again.error();
    EXPECT_TRUE(ids.insert(again.value().id()).second) << "identity shared by " << code;
  }
}

TEST(IsReserved, InsertionAndSearchShortcutsHoweverWritten) {
  // Only Ctrl+Shift+V and Ctrl+K, in any spelling, are reserved; changing a modifier, or using the
  // default window shortcut, is not.
  const std::pair<const char*, bool> cases[] = {
      {"Ctrl+Shift+V", true},   {"shift+ctrl+v", true},  {"CmdOrCtrl+K", true},
      {"control+keyk", true},   {"Ctrl+Shift+K", false}, {"Alt+Shift+V", false},
      {"Ctrl+V", false},        {"Super+Shift+V", false}, {kDefaultWindowShortcut, false},
  };
  for (const auto& [text, reserved] : cases) {
    Result<KeyCombination> parsed = validate_accelerator(text);
    ASSERT_TRUE(parsed.ok()) << text;
    EXPECT_EQ(is_reserved(parsed.value()), reserved) << text;
  }
}

TEST(NormalizeAccelerator, UnifiesModifierNamesAndSortsThem) {
  // Modifier names are unified (Option to ALT, Cmd and Super to COMMAND, Control to CTRL,
  // CommandOrControl to CMDORCTRL) and sorted, empty pieces are dropped, and of several
  // non-modifier pieces only the last is kept.
  const std::pair<const char*, const char*> cases[] = {
      {"CmdOrCtrl+Shift+V", "CMDORCTRL+SHIFT+V"},
      {" shift + commandorcontrol + v ", "CMDORCTRL+SHIFT+V"},
      {"Control+Command+Option+x", "ALT+COMMAND+CTRL+X"},
      {"Super+Cmd+Space", "COMMAND+COMMAND+SPACE"},
      {"Ctrl++K", "CTRL+K"},
      {"A+B", "B"},             // the last key counts
      {"Ctrl+Shift", "CTRL+SHIFT"},
      {"Ctrl+é", "CTRL+é"},     // only ASCII letters change case
      {"", ""},
  };
  for (const auto& [text, normalized] : cases) {
    EXPECT_EQ(normalize_accelerator(text), normalized) << text;
  }
}

}  // namespace
}  // namespace lumeno
