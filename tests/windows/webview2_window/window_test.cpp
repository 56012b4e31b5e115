// The WebView2 window under Wine, against the stand-in runtime of
// fake_runtime.cpp (no WebView2 runtime runs under Wine): the start, the
// environment options, the documents, the command channel, the refusals and
// the events, with the real Win32 window, main loop, command table and
// embedded documents. The stand-in is built as EmbeddedBrowserWebView.dll
// beside this program, which links the window's sources as lumeno.exe does.
#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>

#include "app_config.h"
#include "assets/embedded_assets.h"
#include "bridge/bridge.h"
#include "bridge/worker_pool.h"
#include "fake_runtime.h"
#include "platform/desktop_app.h"
#include "platform/paths.h"
#include "platform/windows/wide_text.h"

namespace lumeno::platform {
namespace {

constexpr wchar_t kRuntimeKey[] =
    L"Software\\Microsoft\\EdgeUpdate\\ClientState\\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}";

// Registers the stand-in, built beside this program, as the installed runtime.
void install_stand_in() {
  wchar_t program[MAX_PATH];
  GetModuleFileNameW(nullptr, program, MAX_PATH);
  const std::filesystem::path built = std::filesystem::path(program).parent_path() / L"EmbeddedBrowserWebView.dll";
  wchar_t temp[MAX_PATH];
  GetTempPathW(MAX_PATH, temp);
  const std::wstring folder = std::wstring(temp) + L"lumeno-webview2-stand-in\\200.0.1.0";
  std::filesystem::create_directories(folder + L"\\EBWebView\\x64");
  ASSERT_TRUE(CopyFileW(built.c_str(), (folder + L"\\EBWebView\\x64\\EmbeddedBrowserWebView.dll").c_str(), FALSE));
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, kRuntimeKey, 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  RegSetValueExW(key, L"EBWebView", 0, REG_SZ, reinterpret_cast<const BYTE*>(folder.c_str()),
                 static_cast<DWORD>((folder.size() + 1) * sizeof(wchar_t)));
  RegCloseKey(key);
}

template <typename Function>
Function stand_in(const char* name) {
  return reinterpret_cast<Function>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"EmbeddedBrowserWebView.dll"), name)));
}

// A step of the test on the main loop, after a timer: a task that posts
// itself again would keep the queue busy, and Windows makes timer messages
// (the stand-in's callbacks) only when it is empty.
std::function<void()>* next_step;
void CALLBACK on_timer(HWND, UINT, UINT_PTR timer, DWORD) {
  KillTimer(nullptr, timer);
  (*next_step)();
}
void step_later() { SetTimer(nullptr, 0, 10, &on_timer); }

class WebView2WindowTest : public ::testing::Test {
 protected:
  void SetUp() override { install_stand_in(); }
  void TearDown() override { RegDeleteTreeW(HKEY_CURRENT_USER, kRuntimeKey); }
};

TEST_F(WebView2WindowTest, StartsServesAnswersAndRefusesAsOnLinux) {
  int argc = 0;
  char** argv = nullptr;
  Result<std::unique_ptr<DesktopApp>> built = build_desktop_app(argc, argv, {});
  ASSERT_TRUE(built.ok()) << built.error();
  DesktopApp& app = *built.value();
  WorkerPool pool(1);
  CommandTable table(pool, [&](std::function<void()> task) { app.post_to_main(std::move(task)); });
  table.add("echo", {{"text", ArgType::Text}}, [](const Args& args) -> Result<Json> { return Json(args.text("text")); });
  std::atomic<bool> release_slow{false};
  table.add_async("slow", {}, [&](const Args&) -> Result<Json> {
    while (!release_slow) Sleep(5);
    return Json("late");
  });
  int focused = 0;
  app.set_focus_handler([&] { ++focused; });

  // What the steps see, checked once the loop has ended.
  FakeRuntime* runtime = nullptr;
  bool web_view_before_setup = true;
  bool visible = false;
  RECT content{};
  FakeResponse style, unknown;
  BOOL away_cancelled = FALSE, own_cancelled = TRUE, new_window_handled = FALSE;
  std::size_t answers_before_reload = 0;
  int turns = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);

  std::function<void()> step = [&] {
    runtime = stand_in<FakeState>("fake_state")();
    if (turns == 0) {
      if (runtime->navigated.empty()) {
        if (std::chrono::steady_clock::now() < deadline) return step_later();
        PostMessageW(FindWindowW(L"LumenoMainWindow", nullptr), WM_CLOSE, 0, 0);
        return;
      }
      HWND window = FindWindowW(L"LumenoMainWindow", nullptr);
      visible = IsWindowVisible(window);
      GetClientRect(window, &content);
      style = stand_in<FakeRequest>("fake_request")(L"lumeno://app/launcher.css?v=1");
      unknown = stand_in<FakeRequest>("fake_request")(L"lumeno://app/no-such-document");
      away_cancelled = stand_in<FakeNavigate>("fake_navigate")(L"https://example.com/");
      own_cancelled = stand_in<FakeNavigate>("fake_navigate")(L"lumeno://app/index.html");
      new_window_handled = stand_in<FakeNewWindow>("fake_new_window")();
      const FakeMessage message = stand_in<FakeMessage>("fake_message");
      message(L"lumeno://app/index.html",
              LR"([7, "{\"command\":\"echo\",\"args\":{},\"texts\":[[\"text\",2]]}", "hi"])");
      // Another origin's page gets no answer, nor does a call the page
      // made before the document it came from was replaced.
      message(L"https://example.com/", LR"([8, "{\"command\":\"echo\",\"args\":{},\"texts\":[[\"text\",1]]}", "x"])");
      message(L"lumeno://app/index.html", LR"([9, "{\"command\":\"slow\"}"])");
      app.emit("desktop-insert-result", Json{{"ok", true}, {"message", "</script>"}});
      stand_in<FakeContentLoading>("fake_content_loading")();
      answers_before_reload = runtime->posted.size();
      release_slow = true;
    }
    // Turns enough for the slow answer to come back through the loop.
    if (++turns < 40) return step_later();
    PostMessageW(FindWindowW(L"LumenoMainWindow", nullptr), WM_CLOSE, 0, 0);
  };
  next_step = &step;
  Status ran = app.run(table, [&] {
    web_view_before_setup = !stand_in<FakeState>("fake_state")()->navigated.empty();
    step_later();
    return Status{};
  });
  ASSERT_TRUE(ran.ok()) << ran.error();
  ASSERT_NE(runtime, nullptr);
  ASSERT_FALSE(runtime->navigated.empty()) << "the start document was never loaded";

  // Start: options, storage, the bridge before the start document.
  EXPECT_FALSE(web_view_before_setup);
  EXPECT_EQ(runtime->target_version, L"110.0.1587.40");
  EXPECT_TRUE(runtime->options4);
  EXPECT_EQ(runtime->scheme, L"lumeno");
  EXPECT_TRUE(runtime->secure);
  EXPECT_TRUE(runtime->authority);
  EXPECT_EQ(runtime->allowed_origins, 0u);
  EXPECT_EQ(runtime->user_data, widen(data_directory().value() + "\\WebView2"));
  EXPECT_EQ(runtime->filter, L"lumeno://*");
  EXPECT_EQ(runtime->navigated, L"lumeno://app/index.html");
  EXPECT_NE(runtime->injected.find(L"window.chrome.webview"), std::wstring::npos);
  EXPECT_NE(runtime->injected.find(L"lumenoHost"), std::wstring::npos);

  // The window: shown, its content size, the web view filling it and focused.
  EXPECT_TRUE(visible);
  EXPECT_EQ(content.right, 960);
  EXPECT_EQ(content.bottom, 720);
  EXPECT_EQ(runtime->bounds.right, 960);
  EXPECT_EQ(runtime->bounds.bottom, 720);
  EXPECT_GT(focused, 0);
  EXPECT_GT(runtime->focus_moves, 0);

  // Documents, with their type and the content security policy.
  Result<Asset> launcher_css = load_embedded_asset("/launcher.css");
  Result<Asset> start = load_embedded_asset("/index.html");
  ASSERT_TRUE(launcher_css.ok() && start.ok());
  EXPECT_EQ(style.status, 200);
  EXPECT_EQ(style.body, launcher_css.value().body);
  EXPECT_EQ(style.headers, widen("Content-Type: " + launcher_css.value().content_type +
                                 "\r\nContent-Security-Policy: " + config::kContentSecurityPolicy));
  EXPECT_EQ(unknown.body, start.value().body);

  // Refusals.
  EXPECT_TRUE(away_cancelled);
  EXPECT_FALSE(own_cancelled);
  EXPECT_TRUE(new_window_handled);

  // The command channel and host events.
  ASSERT_EQ(answers_before_reload, 1u);
  EXPECT_EQ(runtime->posted[0], L"7\n{\"text\":2}\nhi");
  EXPECT_EQ(runtime->posted.size(), 1u) << "an answer for the replaced document was posted";
  // The refused navigation is told to the page, by its scheme alone.
  ASSERT_EQ(runtime->scripts.size(), 2u);
  EXPECT_EQ(runtime->scripts[0], L"window.__lumenoHostEmit(...[\"desktop-navigation-refused\",{\"scheme\":\"https\"}])");
  EXPECT_EQ(runtime->scripts[1],
            L"window.__lumenoHostEmit(...[\"desktop-insert-result\",{\"ok\":true,\"message\":\"</script>\"}])");
}

}  // namespace
}  // namespace lumeno::platform
