// The WebView2 window's requests and bridge messages, and how it finds the
// runtime, proven without a runtime (none runs under Wine).
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <string>

#include "app_config.h"
#include "bridge/bridge.h"
#include "bridge/worker_pool.h"
#include "platform/windows/webview2_page.h"
#include "platform/windows/webview2_runtime.h"
#include "platform/windows/wide_text.h"

namespace lumeno::platform::win32 {
namespace {

TEST(WebView2Page, RequestsNameTheDocumentByPathAlone) {
  // The query and the fragment are dropped, and an empty path becomes "/".
  const std::pair<const char*, const char*> cases[] = {
      {"lumeno://app/index.html", "/index.html"},
      {"lumeno://app/launcher?v=2", "/launcher"},
      {"lumeno://app/assets/home-quick-use.png#top", "/assets/home-quick-use.png"},
      {"lumeno://app", "/"},
      {"lumeno://app/", "/"},
  };
  for (const auto& [uri, path] : cases) EXPECT_EQ(asset_path_of(uri), path) << uri;
}

TEST(WebView2Page, EveryDocumentCarriesItsTypeAndTheContentSecurityPolicy) {
  // The headers are joined with CRLF, and the policy text comes from
  // config::kContentSecurityPolicy.
  EXPECT_EQ(asset_headers("text/css"),
            std::string("Content-Type: text/css\r\nContent-Security-Policy: ") + config::kContentSecurityPolicy);
}

TEST(WebView2Page, TheBridgeScriptStandsInForWebKitOnlyWhilePageBridgeStarts) {
  const std::string script = page_bridge_script();
  const std::size_t stand_in = script.find("window.webkit = {");
  const std::size_t bridge = script.find("window.webkit.messageHandlers.lumenoHost");
  const std::size_t removed = script.rfind("delete window.webkit;");
  // Positions are compared in order: the webkit object is defined first, then used for the bridge,
  // and deleted last.
  EXPECT_LT(stand_in, bridge);
  EXPECT_LT(bridge, removed);
  // This check is needed because an npos from rfind would still pass the comparison above it.
  EXPECT_NE(removed, std::string::npos);
}

TEST(WebView2Page, MessagesWithoutAnIdToAnswerAreDropped) {
  // The first element must be a non-negative whole number. Strings, negative numbers and fractions
  // all count as having no id.
  for (const char* json : {"not json", "{}", "[]", "[\"7\", \"{}\"]", "[0, \"{}\"]", "[-3, \"{}\"]", "[1.5, \"{}\"]"}) {
    EXPECT_FALSE(web_call_of(json).has_value()) << json;
  }
}

TEST(WebView2Page, AMessageOfAnotherShapeGivesAnEmptyCall) {
  // With a valid id, an array that is too short, too long, or holds a non-string second element
  // still yields a call, with an empty message.
  for (const char* json : {"[4]", "[4, \"{}\", 5]", "[4, {\"command\": \"x\"}]"}) {
    std::optional<WebCall> call = web_call_of(json);
    ASSERT_TRUE(call.has_value()) << json;
    EXPECT_EQ(call->id, 4u);
    EXPECT_EQ(call->message, "") << json;
  }
}

// The message the page's channel posts, dispatched by a real command table:
// the header, then the text pieces joined, and the answer posted back under
// the call's id.
TEST(WebView2Page, APageCallReachesTheCommandTableAndItsAnswerItsId) {
  WorkerPool pool(1);
  // The posting function runs each task at once on the calling thread.
  CommandTable table(pool, [](std::function<void()> task) { task(); });
  table.add("echo", {{"text", ArgType::Text}},
            [](const Args& args) -> Result<Json> { return Json(args.text("text")); });
  // "héllo 😀" in pieces of UTF-16 units, the pair kept whole, as the page cuts them.
  std::optional<WebCall> call = web_call_of(
      R"([12, "{\"command\":\"echo\",\"args\":{},\"texts\":[[\"text\",8]]}", "h\u00e9llo ", "\ud83d\ude00"])");
  ASSERT_TRUE(call.has_value());
  std::string answer;
  table.dispatch_message(call->message, [&](std::string text) { answer = std::move(text); });
  // The answer is the call's id, a newline, the header with the text length of 8, a newline, and
  // then the joined text in UTF-8.
  EXPECT_EQ(web_answer(call->id, answer), "12\n{\"text\":8}\nh\xC3\xA9llo \xF0\x9F\x98\x80");
}

class WebView2RuntimeTest : public ::testing::Test {
 protected:
  static constexpr wchar_t kKey[] =
      L"Software\\Microsoft\\EdgeUpdate\\ClientState\\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}";

  // Deleting the whole key after each test keeps the registration from leaking into the next test.
  void TearDown() override { RegDeleteTreeW(HKEY_CURRENT_USER, kKey); }

  // Registers `folder` as the per-user runtime.
  void register_runtime(const std::wstring& folder) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, kKey, 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    // The byte count includes the terminating null.
    RegSetValueExW(key, L"EBWebView", 0, REG_SZ, reinterpret_cast<const BYTE*>(folder.c_str()),
                   static_cast<DWORD>((folder.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(key);
  }
};

TEST_F(WebView2RuntimeTest, NoRegisteredRuntimeIsNotInstalled) {
  // Both lookups give the same error when no key is registered.
  EXPECT_EQ(find_webview2_client().error(), "the WebView2 runtime is not installed");
  EXPECT_EQ(load_webview2_runtime().error(), "the WebView2 runtime is not installed");
}

TEST_F(WebView2RuntimeTest, TheRegisteredFolderGivesTheClientLibraryOnlyWhereItExists) {
  wchar_t temp[MAX_PATH];
  GetTempPathW(MAX_PATH, temp);
  const std::wstring folder = std::wstring(temp) + L"lumeno-webview2-test\\125.0.2535.41";
  const std::wstring library = folder + L"\\EBWebView\\x64\\EmbeddedBrowserWebView.dll";
  register_runtime(folder);
  // A registered folder is not enough; the library file must exist at the expected path inside it.
  EXPECT_FALSE(find_webview2_client().ok()) << "a folder without the library";

  std::filesystem::create_directories(folder + L"\\EBWebView\\x64");
  // An empty file satisfies the existence check while holding no loadable code.
  HANDLE file = CreateFileW(library.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  CloseHandle(file);
  Result<std::wstring> found = find_webview2_client();
  ASSERT_TRUE(found.ok()) << found.error();
  EXPECT_EQ(found.value(), library);
  // An empty file is no library: loading names it and the system's reason.
  Result<webview2::CreateEnvironmentInternal> loaded = load_webview2_runtime();
  ASSERT_FALSE(loaded.ok());
  // rfind with position 0 acts as a starts-with check; the system's reason follows the prefix.
  EXPECT_EQ(loaded.error().rfind("load " + narrow(library).value() + ": ", 0), 0u) << loaded.error();
  // Only the file is deleted; the folders stay in the temp directory.
  DeleteFileW(library.c_str());
}

}  // namespace
}  // namespace lumeno::platform::win32
