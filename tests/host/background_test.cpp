// The background settings' commands over a real store and a real autostart
// folder (XDG_CONFIG_HOME points into the test's directory).
#include "background.h"

#include <glib.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>

#include "bridge/worker_pool.h"
#include "fake_platform.h"
#include "platform/linux/xdg_autostart.h"
#include "temp_store.h"

namespace lumeno {
namespace {

using Log = std::vector<std::string>;

Json settings(bool at_login, bool keep_running) {
  return Json{{"start_at_login", at_login}, {"keep_running_in_background", keep_running}};
}

class BackgroundCommands : public testing::StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    ::setenv("XDG_CONFIG_HOME", (dir_.path() + "/config").c_str(), 1);
    state_.local_db = db_;
    register_background_commands(table_, state_, platform_.desktop);
  }
  void TearDown() override { ::unsetenv("XDG_CONFIG_HOME"); }

  Result<Json> call(const std::string& name, const Json& args = Json::object()) {
    std::promise<Result<Json>> answer;
    table_.dispatch(name, args, [&](Result<Json> result) { answer.set_value(std::move(result)); });
    return answer.get_future().get();
  }

  std::string entry_path() { return dir_.path() + "/config/autostart/com.lumeno.desktop.desktop"; }

  testing::FakePlatform platform_;
  HostState state_;
  WorkerPool pool_{1};
  CommandTable table_{pool_, [](std::function<void()> task) { task(); }};
};

TEST_F(BackgroundCommands, KeepingTheProcessRunningIsStoredAndReadAtTheNextStart) {
  EXPECT_EQ(call("desktop_get_background_settings").value(), settings(false, false));
  EXPECT_EQ(call("desktop_set_keep_running_in_background", {{"enabled", true}}).value(),
            settings(false, true));
  EXPECT_TRUE(state_.keep_running_in_background);

  HostState next_start;
  next_start.local_db = db_;
  ASSERT_TRUE(load_background_settings(next_start).ok());
  EXPECT_TRUE(next_start.keep_running_in_background);

  EXPECT_EQ(call("desktop_set_keep_running_in_background", {{"enabled", false}}).value(),
            settings(false, false));
  ASSERT_TRUE(load_background_settings(next_start).ok());
  EXPECT_FALSE(next_start.keep_running_in_background);
}

TEST_F(BackgroundCommands, StartAtLoginWritesAValidAutostartEntryThatStartsHidden) {
  EXPECT_EQ(call("desktop_set_start_at_login", {{"enabled", true}}).value(), settings(true, false));
  std::ifstream file(entry_path());
  std::stringstream text;
  text << file.rdbuf();
  const std::string program = std::filesystem::read_symlink("/proc/self/exe").string();
  EXPECT_NE(text.str().find("\nExec=" + platform::desktop_entry_argument(program).value() + " --hidden\n"),
            std::string::npos)
      << text.str();
  EXPECT_EQ(std::system(("desktop-file-validate '" + entry_path() + "'").c_str()), 0);

  EXPECT_EQ(call("desktop_set_start_at_login", {{"enabled", false}}).value(), settings(false, false));
  EXPECT_FALSE(std::filesystem::exists(entry_path()));
  EXPECT_EQ(call("desktop_set_start_at_login", {{"enabled", false}}).value(), settings(false, false))
      << "removing a missing entry is no error";
}

TEST_F(BackgroundCommands, AnAutostartFolderThatCannotBeMadeFailsWithTheSystemsText) {
  std::ofstream(dir_.path() + "/config") << "a file where the folder should be";
  Result<Json> failed = call("desktop_set_start_at_login", {{"enabled", true}});
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error().rfind("set start at login: create " + dir_.path() + "/config/autostart: ", 0), 0u)
      << failed.error();
}

TEST_F(BackgroundCommands, QuittingClosesTheWindow) {
  EXPECT_TRUE(call("desktop_quit").ok());
  EXPECT_EQ(platform_.log.entries(), Log{"close"});
  platform_.desktop.has_window = false;
  EXPECT_EQ(call("desktop_quit").error(), "main desktop window is unavailable");
}

// What the session reads back from Exec (GLib unescapes the entry's value
// and splits it as a shell would) is the program path as written.
TEST(DesktopEntryArgument, ReadsBackAsTheSamePath) {
  const std::string paths[] = {
      "/usr/bin/lumeno",
      "/home/ana maria/bin/lumeno",
      "/opt/\"quoted\"/$HOME/`cmd`/lumeno",
      "/tmp/back\\slash/100%/lumeno",
      "/home/用户/lumeno",
      "/tmp/it's;&|<>~*?#()/lumeno",
  };
  for (const std::string& path : paths) {
    Result<std::string> value = platform::desktop_entry_argument(path);
    ASSERT_TRUE(value.ok()) << value.error();
    const std::string entry = "[Desktop Entry]\nExec=" + value.value() + " --hidden\n";
    GKeyFile* file = g_key_file_new();
    ASSERT_TRUE(g_key_file_load_from_data(file, entry.c_str(), entry.size(), G_KEY_FILE_NONE, nullptr)) << entry;
    gchar* exec = g_key_file_get_string(file, "Desktop Entry", "Exec", nullptr);
    // Field codes are the session's to expand: %% stands for %.
    std::string command = exec;
    for (std::size_t at = command.find("%%"); at != std::string::npos; at = command.find("%%", at + 1)) {
      command.erase(at, 1);
    }
    gchar** argv = nullptr;
    ASSERT_TRUE(g_shell_parse_argv(command.c_str(), nullptr, &argv, nullptr)) << command;
    EXPECT_EQ(std::string(argv[0]), path) << entry;
    EXPECT_EQ(std::string(argv[1]), "--hidden");
    g_strfreev(argv);
    g_free(exec);
    g_key_file_free(file);
  }
  EXPECT_FALSE(platform::desktop_entry_argument("/tmp/line\nbreak").ok());
}

}  // namespace
}  // namespace lumeno
