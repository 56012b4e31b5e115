/*
 * Checks the X11 keysym lookups used for shortcuts and typing: every key code the accelerator
 * grammar lists maps to some keysym, a few codes map to known ones, and characters map to Latin-1
 * keysyms or to the range from 0x01000000.
 */
#include <gtest/gtest.h>

#include "accelerator.h"
#include "platform/linux/x11_support.h"

namespace lumeno::platform::x11 {
namespace {

// A key added to the accelerator grammar needs a keysym, or it could never be
// registered.
TEST(X11Keys, EveryShortcutKeyHasAKeysym) {
  for (std::string_view code : key_codes()) {
    EXPECT_NE(keysym_for_code(code), static_cast<KeySym>(NoSymbol)) << code;
  }
  EXPECT_EQ(keysym_for_code("KeyV"), static_cast<KeySym>(XK_v));
  EXPECT_EQ(keysym_for_code("Digit7"), static_cast<KeySym>(XK_7));
  EXPECT_EQ(keysym_for_code("F24"), static_cast<KeySym>(XK_F24));
  EXPECT_EQ(keysym_for_code("Numpad0"), static_cast<KeySym>(XK_KP_0));
  // "Hyper" gets NoSymbol, so the loop above would fail if key_codes listed it.
  EXPECT_EQ(keysym_for_code("Hyper"), static_cast<KeySym>(NoSymbol));
}

TEST(X11Keys, CharactersUseLatin1KeysymsElseTheUnicodeRange) {
  const std::pair<char32_t, KeySym> cases[] = {
      {U'a', XK_a}, {U'~', XK_asciitilde}, {U'é', XK_eacute},
      {U'世', 0x01004E16}, {U'\U0001F642', 0x0101F642}, {U'\r', 0x0100000D},
  };
  for (const auto& [character, keysym] : cases) {
    EXPECT_EQ(keysym_for_character(character), keysym) << static_cast<unsigned>(character);
  }
}

}  // namespace
}  // namespace lumeno::platform::x11
