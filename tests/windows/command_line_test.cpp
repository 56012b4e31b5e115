#include "platform/windows/command_line.h"

#include <gtest/gtest.h>

namespace lumeno::platform::win32 {
namespace {

using Arguments = std::vector<std::string>;

// What the ANSI argv of a program cannot spell arrives whole, and Windows'
// quoting rules hold.
TEST(CommandLine, ArgumentsAreReadFromTheWideCommandLineInUtf8) {
  EXPECT_EQ(arguments_of(L"lumeno.exe \"h\u00e9llo \u4f60\u597d \U0001F600\" --automation"),
            (Arguments{"lumeno.exe", "h\xC3\xA9llo \xE4\xBD\xA0\xE5\xA5\xBD \xF0\x9F\x98\x80", "--automation"}));
  EXPECT_EQ(arguments_of(LR"("C:\Program Files\lumeno.exe" "C:\data dir\\" a\"b)"),
            (Arguments{R"(C:\Program Files\lumeno.exe)", R"(C:\data dir\)", R"(a"b)"}));
}

}  // namespace
}  // namespace lumeno::platform::win32
