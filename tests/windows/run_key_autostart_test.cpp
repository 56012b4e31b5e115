// Start at login in the user's real Run key (Wine's, in the test prefix).
#include <windows.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/autostart.h"

namespace lumeno::platform {
namespace {

constexpr wchar_t kRunKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";

// The value "Lumeno" and its type, or nullopt when it is missing.
std::optional<std::pair<std::wstring, DWORD>> run_value() {
  wchar_t data[2048] = {};
  DWORD size = sizeof data;
  DWORD type = 0;
  const LSTATUS read = RegGetValueW(HKEY_CURRENT_USER, kRunKey, L"Lumeno", RRF_RT_ANY, &type, data, &size);
  if (read == ERROR_FILE_NOT_FOUND) return std::nullopt;
  EXPECT_EQ(read, ERROR_SUCCESS);
  return std::make_pair(std::wstring(data), type);
}

class RunKeyAutostart : public ::testing::Test {
 protected:
  // An entry that was there before (on a developer's own Windows) is put back.
  void TearDown() override {
    if (before_) {
      RegSetKeyValueW(HKEY_CURRENT_USER, kRunKey, L"Lumeno", before_->second, before_->first.c_str(),
                      static_cast<DWORD>((before_->first.size() + 1) * sizeof(wchar_t)));
    }
  }
  std::optional<std::pair<std::wstring, DWORD>> before_ = run_value();
};

TEST_F(RunKeyAutostart, WritesTheQuotedRunningProgramWithHiddenAndRemovesIt) {
  wchar_t program[MAX_PATH] = {};
  ASSERT_GT(GetModuleFileNameW(nullptr, program, MAX_PATH), 0u);

  ASSERT_TRUE(set_start_at_login(true).ok());
  EXPECT_EQ(run_value(), std::make_pair(L"\"" + std::wstring(program) + L"\" --hidden", DWORD{REG_SZ}));
  EXPECT_EQ(starts_at_login().value(), true);

  for (int removal = 0; removal < 2; ++removal) {  // the second finds nothing to remove
    Status removed = set_start_at_login(false);
    ASSERT_TRUE(removed.ok()) << removed.error();
    EXPECT_EQ(run_value(), std::nullopt);
    EXPECT_EQ(starts_at_login().value(), false);
  }
}

}  // namespace
}  // namespace lumeno::platform
