/*
 * Tests the store of remembered values, which keeps one JSON object of text values per item id,
 * filed under whichever account is bound to the local database. The fixture binds an account,
 * stores values, and reads back the listing as one compact JSON object keyed by item id. The tests
 * switch accounts, forget one item or all of them, clear the account, and feed bad input. They
 * also reach the same operations through the command table the bridge dispatches to. An account
 * must be bound before anything is stored, because an unbound database refuses to remember.
 */
#include "store/remembered_values.h"

#include <gtest/gtest.h>

#include "bridge/json.h"
#include "store/account_scope.h"
#include "store/store_commands.h"
#include "temp_store.h"

namespace lumeno {
namespace {

using testing::Rows;

// Fixture whose helpers fail the test on any refused call, so each test body reads as a plain
// sequence of binds, stores and listings.
class RememberedValues : public testing::StoreTest {
 protected:
  void bind(const std::string& account) {
    Result<bool> bound = local_db_set_account(db_, account);
    // An ASSERT in a void helper only returns from the helper, so the calling test still runs on
    // after a failed bind.
    ASSERT_TRUE(bound.ok()) << bound.error();
  }
  void remember(const std::string& id, const std::string& values) {
    Status stored = local_db_remember_values(db_, id, values);
    ASSERT_TRUE(stored.ok()) << stored.error();
  }
  std::string listed() {
    // EXPECT is used rather than ASSERT because the helper returns a value; on failure it returns
    // "" so the caller's comparison fails as well.
    Result<std::string> all = local_db_list_remembered_values(db_);
    EXPECT_TRUE(all.ok()) << all.error();
    return all.ok() ? all.value() : "";
  }
};

TEST_F(RememberedValues, EachAccountSeesOnlyItsOwnAcrossSwitches) {
  EXPECT_EQ(listed(), "{}");  // no account bound yet
  bind("u1");
  // Trace: u1 stores p1 and p2, then p1 again. The listing shows p1's second object whole, with no
  // "tone" key, so a later store replaces the earlier one. Keys come out in id order.
  remember("p1", R"({"客户": "张三", "tone": "warm"})");
  remember("p2", R"({"x":"1"})");
  remember("p1", R"({"客户":"李四"})");  // replaces, never merges
  EXPECT_EQ(listed(), R"({"p1":{"客户":"李四"},"p2":{"x":"1"}})");

  // Switching resets the cache, not another account's values: they are
  // filed under their account and never listed for this one.
  bind("u2");
  EXPECT_EQ(listed(), "{}");
  remember("p1", R"({"客户":"王五"})");
  EXPECT_EQ(listed(), R"({"p1":{"客户":"王五"}})");
  // An empty id forgets every item of the bound account only, which is why u1's two items reappear
  // once u1 is bound again.
  ASSERT_TRUE(local_db_forget_values(db_, "").ok());  // all of u2's
  EXPECT_EQ(listed(), "{}");

  bind("u1");
  EXPECT_EQ(listed(), R"({"p1":{"客户":"李四"},"p2":{"x":"1"}})");
}

TEST_F(RememberedValues, ForgettingOneItemAllOrSigningOutClearsOnlyWhatItSays) {
  bind("u2");
  // u2's row for p1 is the control: the forgets and the empty store under u1 must leave it in
  // place.
  remember("p1", R"({"a":"other account"})");
  bind("u1");
  remember("p1", R"({"a":"1"})");
  remember("p2", R"({"b":"2"})");

  ASSERT_TRUE(local_db_forget_values(db_, "p1").ok());
  // Forgetting an id that was never stored still succeeds.
  ASSERT_TRUE(local_db_forget_values(db_, "p-never-stored").ok());
  EXPECT_EQ(listed(), R"({"p2":{"b":"2"}})");
  remember("p2", "{}");  // nothing left to remember is a forget
  EXPECT_EQ(listed(), "{}");
  // The query reads the table directly, with no account filter, so it shows that u2's row is the
  // only one left.
  EXPECT_EQ(query("SELECT account || ' ' || playbook_id FROM remembered_values"),
            Rows({"u2 p1"}));

  remember("p3", R"({"c":"3"})");
  ASSERT_TRUE(local_db_clear_account(db_).ok());
  // Clearing the account leaves a count of zero, which means u2's row is removed as well.
  EXPECT_EQ(query("SELECT count(*) FROM remembered_values"), Rows({"0"}));
}

TEST_F(RememberedValues, BadInputIsRefusedAndChangesNothing) {
  EXPECT_EQ(local_db_remember_values(db_, "p1", R"({"a":"1"})").error(),
            "no account is bound to the local database");
  bind("u1");
  remember("p1", R"({"a":"kept"})");
  struct Case {
    const char* id;
    std::string values;
    const char* error;
  };
  // Refused in turn are a blank id, a non-object, a number value, a nested object, unparsable text
  // and one very long value. The original "kept" value of p1 must survive every case.
  const Case cases[] = {
      {" ", R"({"a":"1"})", "playbook id is required"},
      {"p1", "[]", "remembered values are invalid"},
      {"p1", R"({"a":1})", "remembered values are invalid"},
      {"p1", R"({"a":{"b":"c"}})", "remembered values are invalid"},
      {"p1", "{not json", "remembered values are invalid"},
      {"p1", R"({"a":")" + std::string(300000, 'x') + R"("})", "remembered values are invalid"},
  };
  for (const Case& c : cases) {
    // The substr keeps the failure label short instead of printing the 300000-character case.
    EXPECT_EQ(local_db_remember_values(db_, c.id, c.values).error(), c.error) << c.values.substr(0, 20);
  }
  EXPECT_EQ(listed(), R"({"p1":{"a":"kept"}})");
}

// The bridge's argument conventions: `playbookId` is optional for a forget,
// but given it must name an item.
TEST_F(RememberedValues, CommandsAnswerJsonAndCheckTheirArguments) {
  WorkerPool pool(1);
  // The executor runs each task at once, so the reply callback has already fired by the time
  // dispatch returns.
  CommandTable table(pool, [](std::function<void()> task) { task(); });
  register_store_commands(table, db_);
  auto call = [&](const std::string& name, const Json& args) {
    // The answer starts as an error, so a command that never replies fails the comparison instead
    // of passing by accident.
    Result<Json> answer = Error{"no reply"};
    table.dispatch(name, args, [&](Result<Json> reply) { answer = std::move(reply); });
    return answer;
  };
  bind("u1");
  EXPECT_EQ(call("local_db_remember_values", {{"playbookId", "p1"}, {"valuesJson", R"({"a":"1"})"}})
                .value(),
            Json(nullptr));
  // The listing comes back as a JSON string holding the compact text, not as a nested object.
  EXPECT_EQ(call("local_db_list_remembered_values", Json::object()).value(),
            Json(R"({"p1":{"a":"1"}})"));
  // Through the command an empty playbookId is refused, while the direct call with "" forgets
  // everything. Omitting the argument is what forgets all, as the next two calls show.
  EXPECT_EQ(call("local_db_forget_values", {{"playbookId", ""}}).error(), "playbook id is required");
  EXPECT_EQ(call("local_db_forget_values", {{"playbookId", 7}}).error(),
            "invalid argument `playbookId` for command local_db_forget_values: expected a text, got a number");
  EXPECT_EQ(call("local_db_forget_values", Json::object()).value(), Json(nullptr));
  EXPECT_EQ(call("local_db_list_remembered_values", Json::object()).value(), Json("{}"));
}

}  // namespace
}  // namespace lumeno
