/*
 * Runs the store commands through a command table in the same process, with a runner that calls
 * each task on the spot, so the reply callback has already fired by the time dispatch returns. The
 * tests check the returned values, the argument and store errors passed back unchanged, and the
 * metadata rows left in the file.
 */
#include "store/store_commands.h"

#include <gtest/gtest.h>

#include "temp_store.h"

namespace lumeno {
namespace {

using testing::Rows;

class StoreCommands : public testing::StoreTest {
 protected:
  StoreCommands() : pool_(1), table_(pool_, [](std::function<void()> task) { task(); }) {
    register_store_commands(table_, registered_);
  }
  // The set-up step fills the record in after the commands are registered.
  void SetUp() override {
    StoreTest::SetUp();
    // `db_` is only set by the base set-up, so that call must come first.
    registered_ = db_;
  }

  Result<Json> call(const std::string& name, const Json& args) {
    // If no reply reached the callback during dispatch, the answer stays this error.
    Result<Json> answer = Error{"no reply"};
    table_.dispatch(name, args, [&](Result<Json> reply) { answer = std::move(reply); });
    return answer;
  }

  WorkerPool pool_;
  CommandTable table_;
  LocalDb registered_;
};

TEST_F(StoreCommands, AccountAndUserRoundTripThroughTheBridge) {
  // `true` marks a new account; the padded id and the plain one count as the same, since the
  // second call answers `false`.
  Result<Json> first = call("local_db_set_account", {{"accountId", " u1 "}, {"db", "ignored"}});
  ASSERT_TRUE(first.ok()) << first.error();
  EXPECT_EQ(first.value(), Json(true));
  EXPECT_EQ(call("local_db_set_account", {{"accountId", "u1"}}).value(), Json(false));

  EXPECT_EQ(call("local_db_get_user", Json::object()).value(), Json(nullptr));
  Result<Json> set = call("local_db_set_user",
                          {{"userJson", R"({"id":"u1","account_state":"guest",)"
                                        R"("display_name":"G","created_at":"c"})"}});
  ASSERT_TRUE(set.ok()) << set.error();
  EXPECT_EQ(set.value(), Json(nullptr));
  // Fields missing from the stored user come back filled in: empty texts for `email` and
  // `template_role`, nulls for the two dates.
  EXPECT_EQ(call("local_db_get_user", Json::object()).value(),
            Json(R"({"id":"u1","email":"","display_name":"G","account_state":"guest",)"
                 R"("guest_expires_at":null,"email_verified_at":null,"created_at":"c",)"
                 R"("template_role":""})"));

  EXPECT_EQ(call("local_db_clear_account", Json::object()).value(), Json(nullptr));
  EXPECT_EQ(call("local_db_get_user", Json::object()).value(), Json(nullptr));
  // Clearing the account removes the cached user and every metadata row.
  EXPECT_EQ(query("SELECT count(*) FROM metadata"), Rows({"0"}));
}

TEST_F(StoreCommands, ArgumentAndStoreErrorsReachTheCaller) {
  // A valid account is set first, so the check after the loop shows the failed calls left it as it
  // was.
  ASSERT_TRUE(call("local_db_set_account", {{"accountId", "u1"}}).ok());
  const std::pair<Json, std::string> set_account_cases[] = {
      {Json::object(), "invalid argument `accountId` for command local_db_set_account: "
                       "missing required key"},
      {{{"accountId", 5}}, "invalid argument `accountId` for command local_db_set_account: "
                           "expected a text, got a number"},
      {{{"accountId", "  "}}, "account id is required"},
  };
  for (const auto& [args, error] : set_account_cases) {
    Result<Json> answer = call("local_db_set_account", args);
    ASSERT_FALSE(answer.ok()) << args.dump();
    EXPECT_EQ(answer.error(), error);
  }
  EXPECT_EQ(query("SELECT value FROM metadata WHERE key = 'account_id'"), Rows({"u1"}));

  // "[]" is valid JSON but not an object, and is reported as a missing id.
  Result<Json> user = call("local_db_set_user", {{"userJson", "[]"}});
  ASSERT_FALSE(user.ok());
  EXPECT_EQ(user.error(), "cached user field id is required");
}

}  // namespace
}  // namespace lumeno
