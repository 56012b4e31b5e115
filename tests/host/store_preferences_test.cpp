/*
 * Tests the stored window shortcut preference, which is written as given and checked only when
 * read. The fixture's `read` helper turns a failed read into a recorded failure and a "<error>"
 * text. The cases cover a missing row, blank values, trimming, reserved or invalid shortcuts
 * falling back to the default, the 256-byte limit on writes, and error prefixes when the database
 * cannot be opened or has no table.
 */
#include <gtest/gtest.h>

#include "accelerator.h"
#include "store/preferences.h"
#include "temp_store.h"

namespace lumeno {
namespace {

using testing::Rows;

class WindowShortcutPreference : public testing::StoreTest {
 protected:
  std::string read() {
    Result<std::string> value = read_window_shortcut_preference(db_);
    EXPECT_TRUE(value.ok()) << value.error();
    return value.ok() ? value.value() : "<error>";
  }
};

// A blank value, even one with U+3000, reads as empty, which switches the shortcut off; a valid
// one is trimmed but not re-cased or re-spaced; reserved, unknown or key-less values read as the
// default.
TEST_F(WindowShortcutPreference, ReadingFollowsTheFourRules) {
  EXPECT_EQ(read(), kDefaultWindowShortcut);  // no row

  const std::pair<std::string, std::string> cases[] = {
      {"", ""},
      {" \t\u3000", ""},  // switched off
      {"  Alt+Shift+P \n", "Alt+Shift+P"},
      {"ctrl + shift + space", "ctrl + shift + space"},
      {"CmdOrCtrl+Shift+V", kDefaultWindowShortcut},  // reserved
      {"shift+ctrl+v", kDefaultWindowShortcut},
      {"Control+K", kDefaultWindowShortcut},
      {"Ctrl+NoSuchKey", kDefaultWindowShortcut},  // edited into something invalid
      {"A+B", kDefaultWindowShortcut},
      {"Ctrl", kDefaultWindowShortcut},
  };
  for (const auto& [value, expected] : cases) {
    ASSERT_TRUE(store_window_shortcut_preference(db_, value).ok()) << value;
    EXPECT_EQ(read(), expected) << value;
  }
  // The value is stored as given; only reading trims and checks it.
  ASSERT_TRUE(store_window_shortcut_preference(db_, " Alt+K ").ok());
  EXPECT_EQ(query("SELECT key || '=' || value FROM desktop_preferences"),
            Rows({"window_toggle_shortcut= Alt+K "}));
}

TEST_F(WindowShortcutPreference, ValueIsLimitedTo256Bytes) {
  // 15 characters of modifiers plus 241 letters make exactly 256 bytes.
  const std::string longest = "Ctrl+Alt+Shift+" + std::string(241, 'x');
  ASSERT_EQ(longest.size(), 256u);
  ASSERT_TRUE(store_window_shortcut_preference(db_, longest).ok());
  Status too_long = store_window_shortcut_preference(db_, longest + "x");
  ASSERT_FALSE(too_long.ok());
  EXPECT_EQ(too_long.error(), "desktop preference is invalid");
  // The refused write left the earlier value in place.
  EXPECT_EQ(query("SELECT value FROM desktop_preferences"), Rows({longest}));
}

TEST(WindowShortcutPreferenceErrors, CarryTheOperationsPrefix) {
  testing::TempDir dir;
  const LocalDb missing_dir{dir.path() + "/missing/lumeno.sqlite3"};
  EXPECT_EQ(read_window_shortcut_preference(missing_dir).error(),
            "open local database: unable to open database file");
  EXPECT_EQ(store_window_shortcut_preference(missing_dir, "Alt+K").error(),
            "open local database: unable to open database file");
  // This file opens but, with no fixture schema, has no preference table.
  const LocalDb no_schema{dir.path() + "/empty.sqlite3"};
  EXPECT_EQ(read_window_shortcut_preference(no_schema).error(),
            "read desktop preference: no such table: desktop_preferences");
  EXPECT_EQ(store_window_shortcut_preference(no_schema, "Alt+K").error(),
            "store desktop preference: no such table: desktop_preferences");
}

}  // namespace
}  // namespace lumeno
