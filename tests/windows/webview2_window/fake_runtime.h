// The stand-in WebView2 runtime of window_test.cpp: what the window asked
// of it, and entry points that raise the web view's events.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

struct FakeResponse {
  int status = 0;
  std::wstring headers;
  std::string body;
};

struct FakeRuntime {
  // From the environment options.
  std::wstring target_version, scheme;
  BOOL secure = FALSE, authority = FALSE;
  UINT32 allowed_origins = 99;
  bool options4 = false;
  std::wstring user_data;
  HWND parent = nullptr;
  RECT bounds{};
  int focus_moves = 0;
  std::wstring filter, injected, navigated;
  std::vector<std::wstring> posted, scripts;
};

using FakeState = FakeRuntime* (*)();
using FakeMessage = void (*)(const wchar_t* source, const wchar_t* json);
using FakeRequest = FakeResponse (*)(const wchar_t* uri);
using FakeNavigate = BOOL (*)(const wchar_t* uri);  // cancelled?
using FakeNewWindow = BOOL (*)();                    // handled?
using FakeContentLoading = void (*)();
