// The single instance over its real channel: two claims on one data
// directory from this process stand for two starts.
#include "platform/single_instance.h"

#include <gtest/gtest.h>

#include <future>
#include <mutex>
#include <vector>

#include "temp_store.h"

namespace lumeno {
namespace {

using platform::claim_instance_or_hand_over;
using platform::InstanceAnswer;
using platform::InstanceChannel;

// Each test gets its own temporary root, so every test starts with a fresh data directory.
// requests_ is written by the serve callback and read by requests(), and both do so only while
// holding mutex_.
class SingleInstance : public ::testing::Test {
 protected:
  // Returns the channel when this call becomes the running instance, and nullptr when it handed
  // `request` over. A failed claim records a test failure and also yields nullptr, so callers only
  // need to check for null.
  std::unique_ptr<InstanceChannel> claim(const std::string& request = "show") {
    Result<std::unique_ptr<InstanceChannel>> claimed = claim_instance_or_hand_over(data_dir_, request);
    EXPECT_TRUE(claimed.ok()) << claimed.error();
    return claimed.ok() ? std::move(claimed).value() : nullptr;
  }

  // Serves with `answer_with` and keeps every request that arrived.
  void serve(InstanceChannel& channel, std::function<void(InstanceAnswer)> answer_with) {
    // Each request is recorded before the answer is passed on. A later start's claim returns only
    // after it gets that answer, so requests() already lists the request by then.
    channel.serve([this, answer_with](const std::string& request, InstanceAnswer answer) {
      {
        std::lock_guard<std::mutex> lock(mutex_);
        requests_.push_back(request);
      }
      answer_with(std::move(answer));
    });
  }

  std::vector<std::string> requests() {
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
  }

  testing::TempDir root_;
  std::string data_dir_ = root_.path() + "/com.lumeno.desktop";
  std::mutex mutex_;
  std::vector<std::string> requests_;
};

TEST_F(SingleInstance, ALaterStartHandsItsRequestToTheRunningOneAndEnds) {
  std::unique_ptr<InstanceChannel> running = claim();
  ASSERT_NE(running, nullptr) << "the first start runs";
  serve(*running, [](InstanceAnswer answer) { answer({}); });

  // Both later claims hand over and return nullptr, and the running one receives their requests in
  // the order they were made.
  EXPECT_EQ(claim("toggle"), nullptr);
  EXPECT_EQ(claim("launcher"), nullptr);
  EXPECT_EQ(requests(), (std::vector<std::string>{"toggle", "launcher"}));

  // Once it has ended, the next start runs.
  running.reset();
  // Destroying the running channel releases the data directory, so a fresh claim becomes the
  // running instance again.
  running = claim();
  EXPECT_NE(running, nullptr);
}

TEST_F(SingleInstance, ARequestMadeWhileTheRunningOneStartsWaitsForIt) {
  std::unique_ptr<InstanceChannel> running = claim();
  ASSERT_NE(running, nullptr);
  std::future<Result<std::unique_ptr<InstanceChannel>>> later =
      std::async(std::launch::async, [this] { return claim_instance_or_hand_over(data_dir_, "toggle"); });
  serve(*running, [](InstanceAnswer answer) { answer({}); });
  Result<std::unique_ptr<InstanceChannel>> handed = later.get();
  ASSERT_TRUE(handed.ok()) << handed.error();
  EXPECT_EQ(handed.value(), nullptr);
  EXPECT_EQ(requests(), std::vector<std::string>{"toggle"});
}

TEST_F(SingleInstance, TheLaterStartLearnsWhatWentWrong) {
  std::unique_ptr<InstanceChannel> running = claim();
  ASSERT_NE(running, nullptr);
  // The Error given to the answer reaches the later start as its error text, unchanged.
  serve(*running, [](InstanceAnswer answer) { answer(Error{"main desktop window is unavailable"}); });
  Result<std::unique_ptr<InstanceChannel>> failed = claim_instance_or_hand_over(data_dir_, "toggle");
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error(), "main desktop window is unavailable");

  // A request the running one drops unanswered (its loop has ended), or
  // refuses unread for its length, fails the later start too.
  running.reset();
  running = claim();
  // This handler never calls its answer, so every answer it gets is dropped unanswered.
  serve(*running, [](InstanceAnswer) {});
  // The 65-byte request is refused for its length without being read, so only the short request is
  // added to requests().
  for (const std::string& request : {std::string("toggle"), std::string(65, 'x')}) {
    failed = claim_instance_or_hand_over(data_dir_, request);
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.error(), "the running Lumeno did not answer");
  }
  EXPECT_EQ(requests(), (std::vector<std::string>{"toggle", "toggle"})) << "the long one is never read";
}

TEST_F(SingleInstance, AnotherSpellingOfTheDataDirectoryReachesTheSameRunningOne) {
  std::unique_ptr<InstanceChannel> running = claim();
  ASSERT_NE(running, nullptr);
  serve(*running, [](InstanceAnswer answer) { answer({}); });
  Result<std::unique_ptr<InstanceChannel>> handed =
      claim_instance_or_hand_over(root_.path() + "/./com.lumeno.desktop/", "toggle");
  ASSERT_TRUE(handed.ok()) << handed.error();
  EXPECT_EQ(handed.value(), nullptr);
  EXPECT_EQ(requests(), std::vector<std::string>{"toggle"});
}

}  // namespace
}  // namespace lumeno
