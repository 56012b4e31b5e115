// The platform services the host's commands use besides the state records.
#pragma once

#include "platform/browser_opener.h"
#include "platform/clipboard.h"
#include "platform/credential_store.h"
#include "platform/desktop_app.h"
#include "platform/foreground.h"
#include "platform/keyboard.h"
#include "platform/shortcut_service.h"

namespace lumeno {

// Everything it refers to outlives the command table.
struct HostPlatform {
  platform::Desktop& desktop;
  platform::ShortcutService& shortcuts;
  platform::Foreground& foreground;
  platform::Keyboard& keyboard;
  platform::CredentialStore& credentials;
  platform::BrowserOpener& browser;
  platform::Clipboard& clipboard;
};

}  // namespace lumeno
