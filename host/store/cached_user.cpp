/*
 * Validates a user JSON text and stores it as a fixed record under the 'user_json' metadata key,
 * and reads that text back. local_db_set_user parses the input, rebuilds it with
 * cached_user_record, serialises it compactly and checks the size before it opens a connection.
 * Members not named in the record are dropped. local_db_get_user returns the stored text without
 * parsing it.
 */
#include "store/cached_user.h"

#include "bridge/json.h"
#include "bridge/text.h"
#include "store/connection.h"

namespace lumeno {
namespace {

// Applies to the rebuilt compact text in bytes, not to the input, so input padded with extra
// members can still fit.
constexpr std::size_t kMaxCachedUserBytes = 10000;

// The member's text when it is a JSON string, else "".
std::string text_member(const Json& user, const char* name) {
  // A member that is present but not a string reads as "", so {"id": 5} fails the id check.
  auto found = user.find(name);
  return found != user.end() && found->is_string() ? found->get<std::string>() : "";
}

Json member_or_null(const Json& user, const char* name) {
  auto found = user.find(name);
  // Keeps the value of any JSON type as given; only a missing member becomes null.
  return found != user.end() ? *found : Json(nullptr);
}

// Builds the record in its fixed member order, or names the first failed check.
Result<Json> cached_user_record(const Json& input) {
  // Anything but an object is read as an object without members.
  const Json user = input.is_object() ? input : Json::object();

  // A required member is a string that is not blank.
  auto required_missing = [&](const char* name) {
    // The blank check trims, but id, display_name and created_at are stored untrimmed; only email
    // is stored trimmed.
    return trim_whitespace(text_member(user, name)).empty();
  };
  // Checks run in the order id, account_state, email, display_name, created_at, and only the first
  // failure is reported.
  if (required_missing("id")) return Error{"cached user field id is required"};

  // A missing or non-string account_state counts as registered, so {"account_state": 3} still
  // requires an email.
  std::string account_state = "registered";
  auto state = user.find("account_state");
  if (state != user.end() && state->is_string()) {
    account_state = state->get<std::string>();
    if (account_state != "guest" && account_state != "pending" && account_state != "registered") {
      return Error{"cached user account_state is invalid"};
    }
  }
  const std::string email = trim_whitespace(text_member(user, "email"));
  // Only a guest may have no email:
  // {"id":"u1","account_state":"guest","display_name":"A","created_at":"t"} passes with email "".
  if (email.empty() && account_state != "guest") return Error{"cached user email is required"};
  if (required_missing("display_name")) {
    return Error{"cached user field display_name is required"};
  }
  if (required_missing("created_at")) return Error{"cached user field created_at is required"};

  Json record = Json::object();
  record["id"] = text_member(user, "id");
  record["email"] = email;
  record["display_name"] = text_member(user, "display_name");
  record["account_state"] = account_state;
  record["guest_expires_at"] = member_or_null(user, "guest_expires_at");
  record["email_verified_at"] = member_or_null(user, "email_verified_at");
  record["created_at"] = text_member(user, "created_at");
  // template_role is optional; a missing or non-string value is stored as "".
  record["template_role"] = text_member(user, "template_role");
  return record;
}

}  // namespace

Status local_db_set_user(const LocalDb& db, const std::string& user_json) {
  Result<Json> input = parse_json(user_json);
  if (!input.ok()) return prefixed("decode cached user", input.error());
  Result<Json> record = cached_user_record(input.value());
  if (!record.ok()) return Error{record.error()};
  Result<std::string> text = to_compact_json(record.value());
  if (!text.ok()) return prefixed("encode cached user", text.error());
  if (text.value().size() > kMaxCachedUserBytes) return Error{"cached user is too large"};

  Result<Connection> connection = open_connection(db.path);
  if (!connection.ok()) return Error{connection.error()};
  // The upsert replaces any earlier record without checking the account marker;
  // local_db_set_account deletes this row when the account changes.
  Result<Statement> upsert = connection.value().prepare(
      "INSERT INTO metadata(key, value) VALUES ('user_json', ?1) "
      "ON CONFLICT(key) DO UPDATE SET value = excluded.value");
  if (!upsert.ok()) return prefixed("store cached user", upsert.error());
  Status stored = upsert.value().bind(1, text.value()).run();
  if (!stored.ok()) return prefixed("store cached user", stored.error());
  return {};
}

Result<std::optional<std::string>> local_db_get_user(const LocalDb& db) {
  Result<Connection> connection = open_connection(db.path);
  if (!connection.ok()) return Error{connection.error()};
  Result<Statement> select =
      connection.value().prepare("SELECT value FROM metadata WHERE key = 'user_json'");
  if (!select.ok()) return prefixed("read cached user", select.error());
  Result<bool> row = select.value().step();
  if (!row.ok()) return prefixed("read cached user", row.error());
  if (!row.value()) return std::optional<std::string>();
  // The text is returned as stored, with no new check against the record's rules.
  return std::optional<std::string>(select.value().text(0));
}

}  // namespace lumeno
