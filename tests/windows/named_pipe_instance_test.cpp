// The named pipe's own cases: Windows spellings of one data directory, and
// starts that find every instance of the pipe busy.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <future>
#include <mutex>
#include <vector>

#include "platform/single_instance.h"
#include "temp_store.h"

namespace lumeno::platform {
namespace {

TEST(NamedPipeInstance, SeparatorsAndLetterCaseNameTheSameDataDirectory) {
  testing::TempDir root;
  const std::string data_dir = root.path() + "/com.lumeno.desktop";
  // A non-null channel means this call claimed the instance; a null one means the request was
  // handed to the running instance.
  Result<std::unique_ptr<InstanceChannel>> running = claim_instance_or_hand_over(data_dir, "show");
  ASSERT_TRUE(running.ok()) << running.error();
  ASSERT_NE(running.value(), nullptr);
  std::mutex mutex;
  std::vector<std::string> requests;
  // A mutex guards `requests` because the handler may run on a thread other than the test's. Each
  // request is answered with an empty answer.
  running.value()->serve([&](const std::string& request, InstanceAnswer answer) {
    std::lock_guard<std::mutex> lock(mutex);
    requests.push_back(request);
    answer({});
  });

  std::string backslashes = data_dir;
  std::replace(backslashes.begin(), backslashes.end(), '/', '\\');
  std::string upper = data_dir;
  // The cast to unsigned char keeps std::toupper defined for every byte value.
  std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return std::toupper(c); });
  for (const std::string& spelling : {backslashes, upper}) {
    Result<std::unique_ptr<InstanceChannel>> handed = claim_instance_or_hand_over(spelling, "toggle");
    ASSERT_TRUE(handed.ok()) << spelling << ": " << handed.error();
    // Null means each spelling reached the running instance instead of claiming a new one.
    EXPECT_EQ(handed.value(), nullptr) << spelling;
  }
  std::lock_guard<std::mutex> lock(mutex);
  // Exactly two "toggle" requests show that both spellings opened the same pipe.
  EXPECT_EQ(requests, (std::vector<std::string>{"toggle", "toggle"}));
}

// Before serving, the pipe has one instance, which the first of these takes;
// the others wait for the next one instead of failing.
TEST(NamedPipeInstance, StartsThatComeTogetherBeforeServingAreAllAnswered) {
  testing::TempDir root;
  const std::string data_dir = root.path() + "/com.lumeno.desktop";
  Result<std::unique_ptr<InstanceChannel>> running = claim_instance_or_hand_over(data_dir, "show");
  ASSERT_TRUE(running.ok()) << running.error();
  ASSERT_NE(running.value(), nullptr);
  std::vector<std::future<Result<std::unique_ptr<InstanceChannel>>>> later;
  for (int start = 0; start < 3; ++start) {
    // The three claims start before serve is called, so they compete for the pipe's single
    // instance.
    later.push_back(std::async(std::launch::async, [&] { return claim_instance_or_hand_over(data_dir, "toggle"); }));
  }
  // The counter is atomic because the handler may run on a thread other than the test's.
  std::atomic<int> answered{0};
  running.value()->serve([&](const std::string&, InstanceAnswer answer) {
    ++answered;
    answer({});
  });
  for (auto& start : later) {
    // get() blocks until that claim has handed its request over, or has failed.
    Result<std::unique_ptr<InstanceChannel>> handed = start.get();
    ASSERT_TRUE(handed.ok()) << handed.error();
    EXPECT_EQ(handed.value(), nullptr);
  }
  // Each start is answered once, so none was lost while it waited for a free instance.
  EXPECT_EQ(answered, 3);
}

}  // namespace
}  // namespace lumeno::platform
