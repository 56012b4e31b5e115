/*
 * Tests how start arguments become one StartRequest, and how each request is carried out against a
 * fake platform that logs window actions. The first test runs a table of argument lists through
 * parse_start_options and checks either the chosen request or the exact refusal text. The fixture
 * turns each request into its word with start_request_word and hands it to carry_out_start_request
 * with one shared HostState. State such as the previously focused application therefore carries
 * over from one call to the next within a test.
 */
#include "start_requests.h"

#include <gtest/gtest.h>

#include "fake_platform.h"

namespace lumeno {
namespace {

using Log = std::vector<std::string>;

TEST(StartOptions, ReadOneRequestAndRefuseWhatTheyDoNotKnow) {
  struct Case {
    std::vector<std::string> arguments;
    // A case whose request is nullopt expects parsing to fail with `error` as the exact message.
    std::optional<StartRequest> request;  // nullopt: refused
    const char* error = "";
  };
  // --automation sets its own flag and leaves the request chosen by --hidden alone. Repeating one
  // option is accepted, and only two different request options conflict.
  const Case cases[] = {
      {{}, StartRequest::Show},
      {{"--toggle"}, StartRequest::Toggle},
      {{"--launcher"}, StartRequest::Launcher},
      {{"--hidden", "--automation"}, StartRequest::Hidden},
      {{"--toggle", "--toggle"}, StartRequest::Toggle},
      {{"--toggle", "--launcher"}, std::nullopt, "choose one of --toggle and --launcher"},
      {{"--togle"}, std::nullopt, "unknown option: --togle"},
      {{"toggle"}, std::nullopt, "unknown option: toggle"},
      {{""}, std::nullopt, "unknown option: "},
  };
  for (const Case& c : cases) {
    Result<StartOptions> parsed = parse_start_options(c.arguments);
    if (c.request) {
      ASSERT_TRUE(parsed.ok()) << parsed.error();
      EXPECT_EQ(parsed.value().request, *c.request);
    } else {
      ASSERT_FALSE(parsed.ok());
      EXPECT_EQ(parsed.error(), c.error);
    }
  }
  // --version, --help and --automation each set their own flag, and automation is off when no
  // arguments are given.
  EXPECT_TRUE(parse_start_options({"--version"}).value().version);
  EXPECT_TRUE(parse_start_options({"--help"}).value().help);
  EXPECT_TRUE(parse_start_options({"--automation"}).value().automation);
  EXPECT_FALSE(parse_start_options({}).value().automation);
}

class StartRequests : public ::testing::Test {
 protected:
  // Carries out the request from its word, so start_request_word and the word parsing are
  // exercised together on every call.
  Status carry_out(const StartRequest request) {
    return carry_out_start_request(start_request_word(request), state_, host_);
  }
  testing::FakePlatform platform_;
  HostPlatform host_ = platform_.host();
  HostState state_;
};

TEST_F(StartRequests, EachRequestDoesWhatItsOptionPromises) {
  // The window starts hidden with foreign window 42 in front. Hidden must leave the window alone,
  // which the empty log shows.
  platform_.desktop.window.visible = false;
  platform_.foreground.focused = 42;
  ASSERT_TRUE(carry_out(StartRequest::Hidden).ok());
  EXPECT_EQ(platform_.log.entries(), Log{});

  // A plain start shows the window and asks the page for nothing.
  ASSERT_TRUE(carry_out(StartRequest::Show).ok());
  EXPECT_EQ(platform_.log.entries(), (Log{"show", "restore", "focus"}));
  // Show brings the window up without recording the application that was in front.
  EXPECT_EQ(state_.previous_application.window, std::nullopt);

  // --toggle is the window shortcut.
  platform_.log.clear();
  // After Show the window is visible, so the first toggle hides it. The second shows it, emits the
  // shortcut cause and records window 42 as the previous application.
  ASSERT_TRUE(carry_out(StartRequest::Toggle).ok());
  EXPECT_EQ(platform_.log.entries(), Log{"hide"});
  platform_.log.clear();
  ASSERT_TRUE(carry_out(StartRequest::Toggle).ok());
  EXPECT_EQ(platform_.log.entries(), (Log{"show", "restore", "focus",
                                          R"(emit desktop-window-shown {"cause":"shortcut"})"}));
  EXPECT_EQ(state_.previous_application.window, std::optional<platform::ForeignWindow>(42));

  // --launcher on a shown window keeps the application used before, whatever is in front now.
  platform_.log.clear();
  // Window 7 is now in front, but the window is already shown, so the recorded previous
  // application stays 42.
  platform_.foreground.focused = 7;
  ASSERT_TRUE(carry_out(StartRequest::Launcher).ok());
  EXPECT_EQ(platform_.log.entries(), (Log{"show", "restore", "focus",
                                          R"(emit desktop-window-shown {"cause":"launcher"})"}));
  EXPECT_EQ(state_.previous_application.window, std::optional<platform::ForeignWindow>(42));
  // ... and on a hidden one records it, as the shortcut does.
  platform_.desktop.window.visible = false;
  // From a hidden window, Launcher records whatever is in front at that moment, here 7.
  ASSERT_TRUE(carry_out(StartRequest::Launcher).ok());
  EXPECT_EQ(state_.previous_application.window, std::optional<platform::ForeignWindow>(7));
}

TEST_F(StartRequests, FailuresReachTheLaterStart) {
  // An unrecognised word fails, and the error message names the word.
  EXPECT_EQ(carry_out_start_request("explode", state_, host_).error(), "unknown start request: explode");
  // Without a main window, Show, Toggle and Launcher all fail with the same message.
  platform_.desktop.has_window = false;
  for (StartRequest request : {StartRequest::Show, StartRequest::Toggle, StartRequest::Launcher}) {
    EXPECT_EQ(carry_out(request).error(), "main desktop window is unavailable");
  }
}

}  // namespace
}  // namespace lumeno
