#include "platform/paths.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

namespace lumeno::platform {
namespace {

namespace fs = std::filesystem;

// Runs with PATH set to `path`, then restores it.
class ProgramCommand : public ::testing::Test {
 protected:
  void TearDown() override {
    if (saved_) {
      setenv("PATH", saved_->c_str(), 1);
    } else {
      unsetenv("PATH");
    }
    fs::remove_all(other_);
  }

  std::string with_path(const std::string& path) {
    setenv("PATH", path.c_str(), 1);
    return program_command();
  }

  const fs::path self_ = fs::read_symlink("/proc/self/exe");
  const std::optional<std::string> saved_ =
      std::getenv("PATH") ? std::optional<std::string>(std::getenv("PATH")) : std::nullopt;
  const fs::path other_ = fs::temp_directory_path() / ("lumeno-path-" + std::to_string(getpid()));
};

// The name alone only where the shell would run this very program by it: a
// build-folder run names its absolute path, so that the command works when
// the user binds it.
TEST_F(ProgramCommand, NamesThisProgramAsTheShellFindsIt) {
  const std::string name = self_.filename().string();
  const std::string folder = self_.parent_path().string();
  EXPECT_EQ(with_path("/usr/bin:/bin"), self_.string());
  EXPECT_EQ(with_path("/usr/bin:" + folder), name);

  // Another program of the same name earlier on PATH is what the shell runs.
  fs::create_directories(other_);
  const fs::path impostor = other_ / name;
  std::ofstream(impostor) << "#!/bin/sh\n";
  fs::permissions(impostor, fs::perms::owner_all);
  EXPECT_EQ(with_path(other_.string() + ":" + folder), self_.string());

  // A file of that name which is not executable is skipped, as the shell does.
  fs::permissions(impostor, fs::perms::owner_read);
  EXPECT_EQ(with_path(other_.string() + ":" + folder), name);
}

}  // namespace
}  // namespace lumeno::platform
