// The cached user: the signed-in user's profile, kept for an offline start.
#pragma once

#include <optional>
#include <string>

#include "bridge/result.h"
#include "store/local_db.h"

namespace lumeno {

// Checks the user JSON text and stores the rebuilt eight-member record
// (id, email, display_name, account_state, guest_expires_at,
// email_verified_at, created_at, template_role) as compact JSON of at most
// 10,000 bytes. Checks run before the database is opened.
Status local_db_set_user(const LocalDb& db, const std::string& user_json);

// The stored record's text as stored, or nothing when none is stored.
Result<std::optional<std::string>> local_db_get_user(const LocalDb& db);

}  // namespace lumeno
