/*
 * Exercises the command table that turns a named call with JSON arguments into a handler run and a
 * single answer. The fixture registers local_db_set_cursor and counts its runs; tests either
 * dispatch a parsed call and get the answer through a callback, or hand over a raw message text
 * and get the answer back as JSON text. Synchronous commands answer inside dispatch. Asynchronous
 * ones run on the two-thread worker pool or on a named lane and post their answer to FakeMainLoop,
 * so a test must drain the loop with run_until before it can see those answers.
 */
#include "bridge/bridge.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace lumeno {
namespace {

// A main loop stand-in: posted tasks wait in a queue until the test drains it.
class FakeMainLoop {
 public:
  // The returned poster may be called from worker threads: the mutex guards the queue, and
  // notify_all wakes a run_until that is blocked waiting for work.
  MainThreadPoster poster() {
    return [this](std::function<void()> task) {
      std::lock_guard<std::mutex> lock(mutex_);
      tasks_.push_back(std::move(task));
      posted_.notify_all();
    };
  }
  // Runs posted tasks until `done` holds; false when it does not within `limit`.
  bool run_until(const std::function<bool()>& done,
                 std::chrono::seconds limit = std::chrono::seconds(30)) {
    // One deadline covers the whole run, so many short waits cannot add up to more than `limit`.
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
      std::function<void()> task;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        // With a predicate, wait_until returns false only when the deadline passes and the queue
        // is still empty; a task that is already queued is taken at once.
        if (!posted_.wait_until(lock, deadline, [this] { return !tasks_.empty(); })) return false;
        task = std::move(tasks_.front());
        tasks_.pop_front();
      }
      // The task runs outside the lock, so it can post further tasks without blocking on mutex_.
      task();
    }
    return true;
  }

 private:
  std::mutex mutex_;
  std::condition_variable posted_;
  std::deque<std::function<void()>> tasks_;
};

class BridgeTest : public ::testing::Test {
 protected:
  // pool_ and loop_ are declared before table_, so both exist when the initializer hands the table
  // the pool and the loop's poster.
  BridgeTest() : table_(pool_, loop_.poster()) {
    table_.add("local_db_set_cursor",
               {{"workspaceId", ArgType::Text}, {"cursor", ArgType::Integer}},
               [this](const Args& args) -> Result<Json> {
                 // runs_ counts handler runs, which lets a test show that a rejected call never
                 // reached the handler.
                 ++runs_;
                 return Json{{"workspaceId", args.text("workspaceId")}, {"cursor", args.integer("cursor")}};
               });
  }

  // Dispatches `args_text` to local_db_set_cursor and returns the answer.
  Result<Json> call(const std::string& name, const std::string& args_text) {
    // This only suits commands that answer inside dispatch. An asynchronous one leaves answer
    // empty, which fails the expectation and returns a "no answer" error instead.
    std::optional<Result<Json>> answer;
    table_.dispatch(name, Json::parse(args_text), [&](Result<Json> r) { answer.emplace(std::move(r)); });
    EXPECT_TRUE(answer.has_value()) << "a synchronous call answers at once";
    return answer.value_or(Result<Json>(Error{"no answer"}));
  }

  WorkerPool pool_{2};
  FakeMainLoop loop_;
  CommandTable table_;
  int runs_ = 0;
};

TEST_F(BridgeTest, UnknownCommandsAreRejectedByExactName) {
  // Names match exactly: an unknown command, upper case, a trailing space and the empty name all
  // miss, and the error quotes the name as it was given.
  for (const char* name : {"desktop_check_for_update", "LOCAL_DB_SET_CURSOR", "local_db_set_cursor ", ""}) {
    Result<Json> answer = call(name, "{}");
    ASSERT_FALSE(answer.ok());
    EXPECT_EQ(answer.error(), std::string("Command ") + name + " not found");
  }
}

TEST_F(BridgeTest, BooleanArgumentsTakeOnlyJsonBooleans) {
  table_.add("desktop_set_flag", {{"enabled", ArgType::Boolean}}, [](const Args& args) -> Result<Json> {
    return Json(args.boolean("enabled"));
  });
  EXPECT_EQ(call("desktop_set_flag", R"({"enabled":true})").value(), Json(true));
  EXPECT_EQ(call("desktop_set_flag", R"({"enabled":false})").value(), Json(false));
  // A number, a string and null are all refused, so no truthiness conversion takes place.
  for (const char* given : {"1", "\"true\"", "null"}) {
    Result<Json> answer = call("desktop_set_flag", std::string(R"({"enabled":)") + given + "}");
    ASSERT_FALSE(answer.ok()) << given;
    EXPECT_NE(answer.error().find("expected a boolean"), std::string::npos) << answer.error();
  }
}

TEST_F(BridgeTest, IntegerArgumentConversion) {
  struct Case {
    const char* cursor;
    std::optional<std::int64_t> accepted;
  };
  // Accepted values run exactly from INT64_MIN to INT64_MAX. One past the maximum, 2^64, a huge
  // float, a fraction, a whole-valued float written as 1.0 or 1e2, a quoted number, null, a
  // boolean and an array are all refused.
  const Case cases[] = {
      {"0", 0},
      {"-7", -7},
      {"9223372036854775807", INT64_MAX},
      {"-9223372036854775808", INT64_MIN},
      {"9223372036854775808", std::nullopt},
      {"18446744073709551616", std::nullopt},
      {"1e300", std::nullopt},
      {"1.5", std::nullopt},
      {"1.0", std::nullopt},
      {"1e2", std::nullopt},
      {"\"5\"", std::nullopt},
      {"null", std::nullopt},
      {"true", std::nullopt},
      {"[1]", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cursor);
    // Snapshot of the run count, so the rejecting branch can show that the handler was not run.
    int runs_before = runs_;
    Result<Json> answer = call("local_db_set_cursor",
                               std::string(R"({"workspaceId":"w","cursor":)") + c.cursor + "}");
    if (c.accepted) {
      ASSERT_TRUE(answer.ok()) << answer.error();
      EXPECT_EQ(answer.value()["cursor"].get<std::int64_t>(), *c.accepted);
    } else {
      ASSERT_FALSE(answer.ok());
      EXPECT_NE(answer.error().find("`cursor`"), std::string::npos) << answer.error();
      EXPECT_NE(answer.error().find("local_db_set_cursor"), std::string::npos) << answer.error();
      EXPECT_EQ(runs_, runs_before) << "a rejected call never runs the command";
    }
  }
}

TEST_F(BridgeTest, TextArgumentConversionAndOrder) {
  struct Case {
    const char* args;
    const char* error_part;  // nullptr: accepted
  };
  // An empty text is accepted, and an extra member such as "db" does not make the call fail. A
  // non-object argument list such as [] is reported against the first declared argument.
  const Case cases[] = {
      {R"({"workspaceId":"","cursor":1})", nullptr},
      {R"({"workspaceId":"工作区","cursor":1,"db":"/etc/passwd"})", nullptr},
      {R"({"cursor":1})", "`workspaceId` for command local_db_set_cursor: missing"},
      {R"({"workspaceId":null,"cursor":1})", "`workspaceId` for command local_db_set_cursor: expected a text, got null"},
      {R"({"workspaceId":3,"cursor":1})", "expected a text, got a number"},
      // The first failing argument in declaration order decides the text.
      {R"({"workspaceId":3,"cursor":1.5})", "`workspaceId`"},
      {R"([])", "`workspaceId`"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    Result<Json> answer = call("local_db_set_cursor", c.args);
    if (c.error_part == nullptr) {
      EXPECT_TRUE(answer.ok()) << answer.error();
    } else {
      ASSERT_FALSE(answer.ok());
      EXPECT_NE(answer.error().find(c.error_part), std::string::npos) << answer.error();
    }
  }
}

TEST_F(BridgeTest, AnOptionalArgumentMayBeLeftOutButNotMistyped) {
  table_.add("local_db_enqueue_mutation", {{"id", ArgType::Text}, {"type", ArgType::Text, true}},
             [](const Args& args) -> Result<Json> {
               return Json(args.has("type") ? args.text("type") : "absent");
             });
  // An optional argument may be absent. Null counts as present and mistyped, not as absent. A
  // missing required argument is still reported when an optional one is given.
  const std::pair<const char*, const char*> cases[] = {
      {R"({"id":"op"})", "absent"},
      {R"({"id":"op","type":"delete"})", "delete"},
      {R"({"id":"op","type":null})",
       "invalid argument `type` for command local_db_enqueue_mutation: expected a text, got null"},
      {R"({"type":"delete"})",
       "invalid argument `id` for command local_db_enqueue_mutation: missing required key"},
  };
  for (const auto& [args, expected] : cases) {
    Result<Json> answer = call("local_db_enqueue_mutation", args);
    EXPECT_EQ(answer.ok() ? answer.value().get<std::string>() : answer.error(), expected) << args;
  }
}

// The page's side: the call's text in, the answer's text out.
TEST_F(BridgeTest, MessagesAreAnsweredWithJsonText) {
  // A lone 0xFF byte is not valid UTF-8, so the handler succeeds and the failure comes from
  // encoding its answer.
  table_.add("not_utf8", {}, [](const Args&) -> Result<Json> { return Json("\xff"); });
  table_.add("echo", {{"text", ArgType::Text}}, [](const Args& args) -> Result<Json> {
    return Json(args.text("text"));
  });
  table_.add("join", {{"a", ArgType::Text}, {"b", ArgType::Text}, {"c", ArgType::Text}},
             [](const Args& args) -> Result<Json> {
               return Json(args.text("a") + "|" + args.text("b") + "|" + args.text("c"));
             });
  // Builds a message whose header line lists in "texts" which arguments follow the newline and how
  // long each one is. Here workspaceId travels out of line while cursor stays in "args".
  auto with_texts = [](const std::string& texts, const std::string& following) {
    return R"({"command":"local_db_set_cursor","args":{"cursor":2},"texts":)" + texts + "}\n" + following;
  };
  // A text answer has the same shape: a header {"text":length}, a newline, then the raw text.
  auto echo = [](const std::string& length, const std::string& text) {
    return R"({"command":"echo","texts":[["text",)" + length + "]]}\n" + text;
  };
  using namespace std::string_literals;
  // Every malformed message gets this one answer. That covers JSON that fails to parse, a header
  // with no string command, and a length that does not match the text after the header: 1 for "ab"
  // leaves a byte over, and 1 for an emoji splits its surrogate pair.
  const std::string invalid = R"({"error":"invalid bridge message"})";
  auto with_member = [](const std::string& value) {
    return R"({"command":"local_db_set_cursor","args":{"workspaceId":"w","cursor":2,"x":)" + value + "}}";
  };
  // For example, nested(2) is "[[]]". The message object and its args object are two levels, so
  // 510 arrays reach exactly 512 and 511 arrays exceed the limit.
  auto nested = [](std::size_t levels) { return std::string(levels, '[') + std::string(levels, ']'); };
  // These brackets go inside a JSON string, so they are text, not nesting.
  const std::string brackets(1000, '[');
  struct Case {
    std::string message;
    std::string answer;
  };
  // Worked case for join: the lengths 1, 6 and 2 take "x", then "hello" plus one Han character
  // (one UTF-16 unit), then "yz". The answer length 11 counts those 9 units plus the two "|"
  // separators.
  const Case cases[] = {
      {R"({"command":"local_db_set_cursor","args":{"workspaceId":"w","cursor":2}})",
       R"({"ok":{"workspaceId":"w","cursor":2}})"},
      {R"({"command":"local_db_set_cursor"})",
       R"({"error":"invalid argument `workspaceId` for command local_db_set_cursor: missing required key"})"},
      {R"({"command":"desktop_check_for_update","args":{}})",
       R"({"error":"Command desktop_check_for_update not found"})"},
      {"", invalid},
      {"not json", invalid},
      {"[]", invalid},
      {R"({"args":{}})", invalid},
      {R"({"command":1})", invalid},
      {R"({"command":"not_utf8"})", R"({"error":"encode command result: the text is not valid UTF-8"})"},
      // Texts after the header, measured in UTF-16 code units as a page
      // measures them; a text answer likewise.
      {with_texts(R"([["workspaceId",3]])", "w\n}"), R"({"ok":{"workspaceId":"w\n}","cursor":2}})"},
      {echo("0", ""), "{\"text\":0}\n"},
      // Each text lands in its own argument, the longest one in the middle too.
      {R"({"command":"join","texts":[["a",1],["b",6],["c",2]]})" "\nxhello\xe5\x86\x99yz",
       "{\"text\":11}\nx|hello\xe5\x86\x99|yz"},
      {echo("7", "a\n\"\\\xe5\x86\x99\xf0\x9f\x98\x80"), "{\"text\":7}\na\n\"\\\xe5\x86\x99\xf0\x9f\x98\x80"},
      {echo("3", "a\0b"s), "{\"text\":3}\na\0b"s},
      {echo("1", "\xf0\x9f\x98\x80"), invalid},  // half of a pair
      {echo("2", "a"), invalid},
      {echo("1", "ab"), invalid},
      {echo("1", "\xff"), invalid},
      {echo("-1", ""), invalid},
      {echo("\"1\"", "a"), invalid},
      {with_texts(R"([["cursor",1]])", "2"), invalid},  // also in "args"
      {with_texts(R"([["workspaceId",1],["workspaceId",1]])", "ab"), invalid},
      {with_texts(R"({"workspaceId":1})", "w"), invalid},
      // Values nest at most 512 levels, the call and its arguments counted;
      // a deeper message is refused before anything copies it (copying
      // recurses once per level). Brackets inside texts do not count.
      {with_member(nested(510)), R"({"ok":{"workspaceId":"w","cursor":2}})"},
      {with_member(nested(511)), invalid},
      {with_member(nested(100000)), invalid},
      {with_member(R"("\")" + brackets + "\""), R"({"ok":{"workspaceId":"w","cursor":2}})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message.substr(0, 120));
    std::vector<std::string> answers;
    // Each message must be answered exactly once, which comparing against a one-element vector
    // checks.
    table_.dispatch_message(c.message, [&](const std::string& text) { answers.push_back(text); });
    EXPECT_EQ(answers, std::vector<std::string>{c.answer});
  }
}

// The handler blocks on the gate inside a pool worker, while the synchronous command still answers
// within dispatch.
TEST_F(BridgeTest, AsynchronousCommandDoesNotDelayOthers) {
  std::mutex gate_mutex;
  std::condition_variable gate;
  bool released = false;
  table_.add_async("desktop_wait_oauth_callback", {}, [&](const Args&) -> Result<Json> {
    std::unique_lock<std::mutex> lock(gate_mutex);
    gate.wait(lock, [&] { return released; });
    return Json("code=1&state=s");
  });

  std::optional<Result<Json>> waited;
  table_.dispatch("desktop_wait_oauth_callback", Json::object(),
                  [&](Result<Json> r) { waited.emplace(std::move(r)); });
  // An asynchronous command never answers within dispatch itself.
  EXPECT_FALSE(waited.has_value());

  // A synchronous command answers while the wait is still pending.
  EXPECT_TRUE(call("local_db_set_cursor", R"({"workspaceId":"w","cursor":0})").ok());
  EXPECT_FALSE(waited.has_value());

  {
    std::lock_guard<std::mutex> lock(gate_mutex);
    released = true;
  }
  // The gate opens only after the synchronous call has answered, which shows that call did not
  // wait for the pending one.
  gate.notify_all();
  // The answer arrives through the main loop, not on the worker thread.
  loop_.run_until([&] { return waited.has_value(); });
  ASSERT_TRUE(waited->ok());
  EXPECT_EQ(waited->value(), Json("code=1&state=s"));
}

// Commands on a lane run one at a time in call order, and while they stall
// (a keyring that does not answer) the pool's commands go on answering.
TEST_F(BridgeTest, ALaneRunsItsCommandsInOrderAndHoldsUpNoOthers) {
  std::mutex gate_mutex;
  std::condition_variable gate;
  bool released = false;
  int running = 0;
  int most_at_once = 0;
  // The "credentials" argument puts every desktop_keychain_get on one lane. running and
  // most_at_once, changed under gate_mutex, record how many of its handlers were inside at once.
  table_.add_async(
      "desktop_keychain_get", {{"n", ArgType::Integer}},
      [&](const Args& args) -> Result<Json> {
        std::unique_lock<std::mutex> lock(gate_mutex);
        most_at_once = std::max(most_at_once, ++running);
        gate.wait(lock, [&] { return released; });
        --running;
        return Json(args.integer("n"));
      },
      "credentials");
  table_.add_async("desktop_wait_oauth_callback", {},
                   [](const Args&) -> Result<Json> { return Json("code=1&state=s"); });

  std::vector<std::int64_t> answered;
  // Three calls are queued in order 1, 2, 3. The first blocks on the gate and the others wait
  // behind it on the lane.
  for (int n = 1; n <= 3; ++n) {
    table_.dispatch("desktop_keychain_get", Json{{"n", n}}, [&](Result<Json> r) {
      answered.push_back(r.ok() ? r.value().get<std::int64_t>() : -1);
    });
  }
  std::optional<Result<Json>> waited;
  table_.dispatch("desktop_wait_oauth_callback", Json::object(),
                  [&](Result<Json> r) { waited.emplace(std::move(r)); });
  // The oauth command, dispatched after the three lane calls, must answer within 5 seconds even
  // though the lane is still stalled.
  EXPECT_TRUE(loop_.run_until([&] { return waited.has_value(); }, std::chrono::seconds(5)))
      << "the pool's command waited for the stalled lane";
  EXPECT_TRUE(answered.empty());

  {
    std::lock_guard<std::mutex> lock(gate_mutex);
    released = true;
  }
  gate.notify_all();
  ASSERT_TRUE(loop_.run_until([&] { return answered.size() == 3; }));
  // Answers arrive in call order, and most_at_once of 1 shows the lane never ran two handlers
  // together.
  EXPECT_EQ(answered, (std::vector<std::int64_t>{1, 2, 3}));
  EXPECT_EQ(most_at_once, 1);
}

// A handler that throws answers an error instead of taking the host down,
// whichever way it runs; a deferred one that has answered is not answered
// again.
TEST_F(BridgeTest, AThrowingHandlerAnswersAnErrorText) {
  // The lambda's type promises a Result, but every call throws instead of returning one.
  const auto thrower = [](const Args&) -> Result<Json> { throw std::runtime_error("broken"); };
  table_.add("sync_throws", {}, thrower);
  table_.add_async("async_throws", {}, thrower);
  table_.add_async("lane_throws", {}, thrower, "lane");
  // Deferred handlers receive a Reply to answer through. Throwing 42, which is not a
  // std::exception, yields the text "unknown exception".
  table_.add_deferred("deferred_throws", {}, [](const Args&, Reply) { throw 42; });
  table_.add_deferred("deferred_answers_then_throws", {}, [](const Args&, Reply reply) {
    reply(Json("answered"));
    throw std::runtime_error("late");
  });

  // The error is "Command <name> failed: " followed by the exception's what() text.
  const std::pair<const char*, const char*> cases[] = {
      {"sync_throws", "Command sync_throws failed: broken"},
      {"async_throws", "Command async_throws failed: broken"},
      {"lane_throws", "Command lane_throws failed: broken"},
      {"deferred_throws", "Command deferred_throws failed: unknown exception"},
  };
  for (const auto& [name, error] : cases) {
    std::vector<Result<Json>> answers;
    table_.dispatch(name, Json::object(), [&](Result<Json> r) { answers.push_back(std::move(r)); });
    // Pool and lane failures arrive through the loop. For the synchronous case the predicate
    // already holds, so run_until returns at once.
    ASSERT_TRUE(loop_.run_until([&] { return !answers.empty(); })) << name;
    ASSERT_FALSE(answers[0].ok()) << name;
    EXPECT_EQ(answers[0].error(), error);
  }

  std::vector<Result<Json>> answers;
  table_.dispatch("deferred_answers_then_throws", Json::object(),
                  [&](Result<Json> r) { answers.push_back(std::move(r)); });
  // The deferred handler replied before throwing, so the later exception adds no second answer.
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(answers[0].value(), Json("answered"));
}

}  // namespace
}  // namespace lumeno
