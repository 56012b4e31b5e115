// The Linux single instance's files in the data directory.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/single_instance.h"
#include "temp_store.h"

namespace lumeno {
namespace {

using platform::claim_instance_or_hand_over;
using platform::InstanceAnswer;
using platform::InstanceChannel;

// An ended process can leave instance.sock as an ordinary file and instance.lock behind. Claiming
// must still work despite both.
TEST(UnixSocketInstance, WhatAnEndedProcessLeftBehindDoesNotStopTheNextStart) {
  testing::TempDir root;
  const std::string data_dir = root.path() + "/com.lumeno.desktop";
  std::filesystem::create_directories(data_dir);
  std::ofstream(data_dir + "/instance.sock") << "not a socket";
  std::ofstream(data_dir + "/instance.lock") << "";
  Result<std::unique_ptr<InstanceChannel>> running = claim_instance_or_hand_over(data_dir, "show");
  ASSERT_TRUE(running.ok()) << running.error();
  ASSERT_NE(running.value(), nullptr);
  // The first instance answers each handed-over message with an empty answer, so the second claim
  // can finish.
  running.value()->serve([](const std::string&, InstanceAnswer answer) { answer({}); });
  // An ok result with a null channel means the command was handed to the running instance.
  Result<std::unique_ptr<InstanceChannel>> handed = claim_instance_or_hand_over(data_dir, "show");
  ASSERT_TRUE(handed.ok()) << handed.error();
  EXPECT_EQ(handed.value(), nullptr);
  // Claiming leaves the data directory readable and writable by its owner alone.
  EXPECT_EQ(std::filesystem::status(data_dir).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_all);
}

TEST(UnixSocketInstance, ADataDirectoryTooDeepForASocketIsRefusedPlainly) {
  testing::TempDir root;
  // A 120-character path component makes the socket path too long, and the claim must fail with
  // that reason.
  const std::string deep = root.path() + "/com.lumeno.desktop/" + std::string(120, 'd');
  Result<std::unique_ptr<InstanceChannel>> claimed = claim_instance_or_hand_over(deep, "show");
  ASSERT_FALSE(claimed.ok());
  EXPECT_NE(claimed.error().find("too long for its instance socket"), std::string::npos) << claimed.error();
}

}  // namespace
}  // namespace lumeno
