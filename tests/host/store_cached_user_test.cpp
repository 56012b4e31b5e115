/*
 * Tests local_db_set_user and local_db_get_user against a temporary store. Setting parses the
 * JSON, checks the required members in a fixed order, and stores a rebuilt record of eight members
 * in a fixed order under the user_json metadata key. A failed check leaves the stored value as it
 * was. Getting returns the stored text unchanged, or nullopt when none is stored. Further tests
 * cover the 10000-byte limit, waiting on another writer's lock, and the operation prefix on each
 * error.
 */
#include <gtest/gtest.h>

#include <thread>

#include "store/cached_user.h"
#include "temp_store.h"

namespace lumeno {
namespace {

using testing::Rows;

class CachedUser : public testing::StoreTest {
 protected:
  Rows stored() { return query("SELECT value FROM metadata WHERE key = 'user_json'"); }
};

TEST_F(CachedUser, StoresTheRebuiltEightMemberRecord) {
  // Each pair holds an input and the exact record that should be stored. Unknown members such as
  // token and avatar are dropped, and the email is trimmed, while the id " u1 " is stored
  // untrimmed. In the third case guest_expires_at and email_verified_at are copied whatever their
  // JSON type, but a numeric template_role becomes "" and a numeric account_state becomes
  // "registered".
  const std::pair<const char*, const char*> cases[] = {
      // Members reordered, extras dropped, email trimmed, id kept as sent.
      {R"({"avatar":"a.png","created_at":"2024-01-01T00:00:00Z","email":"  ann@example.com ",)"
       R"("template_role":"editor","id":" u1 ","display_name":"安 Ann","token":"secret",)"
       R"("email_verified_at":"2024-01-02T00:00:00Z","guest_expires_at":null,)"
       R"("account_state":"registered"})",
       R"({"id":" u1 ","email":"ann@example.com","display_name":"安 Ann",)"
       R"("account_state":"registered","guest_expires_at":null,)"
       R"("email_verified_at":"2024-01-02T00:00:00Z","created_at":"2024-01-01T00:00:00Z",)"
       R"("template_role":"editor"})"},
      // A guest needs no email; absent members get their defaults.
      {R"({"id":"g1","display_name":"Guest","created_at":"c","account_state":"guest"})",
       R"({"id":"g1","email":"","display_name":"Guest","account_state":"guest",)"
       R"("guest_expires_at":null,"email_verified_at":null,"created_at":"c","template_role":""})"},
      // No usable account_state means registered; other JSON types are copied as they are.
      {R"({"id":"u2","email":"b@x","display_name":"B","created_at":"c","account_state":7,)"
       R"("guest_expires_at":{"at":[1,true]},"email_verified_at":false,"template_role":3})",
       R"({"id":"u2","email":"b@x","display_name":"B","account_state":"registered",)"
       R"("guest_expires_at":{"at":[1,true]},"email_verified_at":false,"created_at":"c",)"
       R"("template_role":""})"},
  };
  for (const auto& [input, record] : cases) {
    Status status = local_db_set_user(db_, input);
    ASSERT_TRUE(status.ok()) << status.error();
    EXPECT_EQ(stored(), Rows({record}));
  }
}

TEST_F(CachedUser, FirstFailingCheckNamesTheProblemAndNothingChanges) {
  // valid has no account_state, so it is treated as registered and must carry an email.
  const std::string valid = R"({"id":"u1","email":"a@x","display_name":"A","created_at":"c"})";
  ASSERT_TRUE(local_db_set_user(db_, valid).ok());
  const Rows before = stored();
  // The "Registered" case is missing email and display_name yet fails on account_state, so that
  // check runs before those. The last case shows a guest, which needs no email, still needs a
  // non-blank created_at. An id that is all spaces or not a string fails just like a missing id or
  // a non-object input.
  const std::pair<const char*, const char*> cases[] = {
      {"[1,2]", "cached user field id is required"},
      {R"("u1")", "cached user field id is required"},
      {R"({"id":"   ","email":"a@x","display_name":"A","created_at":"c"})",
       "cached user field id is required"},
      {R"({"id":1,"email":"a@x","display_name":"A","created_at":"c"})",
       "cached user field id is required"},
      {R"({"id":"u1","account_state":"Registered"})", "cached user account_state is invalid"},
      {R"({"id":"u1","account_state":"pending","display_name":"A","created_at":"c"})",
       "cached user email is required"},
      {R"({"id":"u1","email":" \u3000 ","display_name":"A","created_at":"c"})",
       "cached user email is required"},
      {R"({"id":"u1","email":"a@x","created_at":"c"})",
       "cached user field display_name is required"},
      {R"({"id":"u1","account_state":"guest","display_name":"A","created_at":"\t"})",
       "cached user field created_at is required"},
  };
  for (const auto& [input, error] : cases) {
    Status status = local_db_set_user(db_, input);
    ASSERT_FALSE(status.ok()) << input;
    EXPECT_EQ(status.error(), error) << input;
  }
  Status malformed = local_db_set_user(db_, R"({"id":)");
  ASSERT_FALSE(malformed.ok());
  // Malformed JSON fails with "decode cached user: " followed by the parser's own message.
  EXPECT_EQ(malformed.error().rfind("decode cached user: ", 0), 0u) << malformed.error();
  EXPECT_EQ(stored(), before);
}

TEST_F(CachedUser, RecordOfExactlyTenThousandBytesIsTheLargestStored) {
  // Builds a record that is already in stored form, so the stored value must equal the input byte
  // for byte.
  auto record_with_name = [](std::size_t name_bytes) {
    return R"({"id":"u1","email":"a@x","display_name":")" + std::string(name_bytes, 'n') +
           R"(","account_state":"registered","guest_expires_at":null,)"
           R"("email_verified_at":null,"created_at":"c","template_role":""})";
  };
  // The name length is chosen to bring the whole record to exactly 10000 bytes; one more name byte
  // is refused as too large.
  const std::size_t name_bytes = 10000 - record_with_name(0).size();
  ASSERT_EQ(record_with_name(name_bytes).size(), 10000u);

  ASSERT_TRUE(local_db_set_user(db_, record_with_name(name_bytes)).ok());
  EXPECT_EQ(stored(), Rows({record_with_name(name_bytes)}));
  Status too_large = local_db_set_user(db_, record_with_name(name_bytes + 1));
  ASSERT_FALSE(too_large.ok());
  EXPECT_EQ(too_large.error(), "cached user is too large");
}

TEST_F(CachedUser, GetAnswersNothingUntilAUserIsStored) {
  Result<std::optional<std::string>> none = local_db_get_user(db_);
  ASSERT_TRUE(none.ok()) << none.error();
  EXPECT_FALSE(none.value().has_value());

  // Whatever the file holds comes back unchanged; the client parses it.
  exec(R"(INSERT INTO metadata VALUES ('user_json', '{"id": "hand edited"}'))");
  Result<std::optional<std::string>> user = local_db_get_user(db_);
  ASSERT_TRUE(user.ok()) << user.error();
  EXPECT_EQ(user.value(), std::optional<std::string>(R"({"id": "hand edited"})"));
}

TEST_F(CachedUser, WaitsForAnotherWriterInsteadOfFailing) {
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(db_.path.c_str(), &other), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
  // Another connection holds a write lock and commits it 300 ms later. set_user still succeeds, so
  // it waits for the lock rather than failing while the database is busy.
  std::thread release([other] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
  });
  Status status = local_db_set_user(
      db_, R"({"id":"u1","email":"a@x","display_name":"A","created_at":"c"})");
  release.join();
  sqlite3_close(other);
  EXPECT_TRUE(status.ok()) << status.error();
}

TEST(CachedUserErrors, CarryTheOperationsPrefix) {
  testing::TempDir dir;
  // Nothing can be created under the missing directory, so the open itself fails.
  const LocalDb missing_dir{dir.path() + "/missing/lumeno.sqlite3"};
  EXPECT_EQ(local_db_get_user(missing_dir).error(),
            "open local database: unable to open database file");
  // This file opens as an empty database without the metadata table. Read and store then fail with
  // their own prefixes on "no such table".
  const LocalDb no_schema{dir.path() + "/empty.sqlite3"};
  EXPECT_EQ(local_db_get_user(no_schema).error(), "read cached user: no such table: metadata");
  EXPECT_EQ(local_db_set_user(no_schema, R"({"id":"u1","email":"a@x","display_name":"A",)"
                                         R"("created_at":"c"})")
                .error(),
            "store cached user: no such table: metadata");
}

}  // namespace
}  // namespace lumeno
