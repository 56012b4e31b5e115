// The outbox: local changes queued for the service, with their send status.
#pragma once

#include <cstdint>
#include <string>

#include "bridge/result.h"
#include "store/local_db.h"

namespace lumeno {

struct Mutation {
  std::string id;  // also the operation id
  std::string workspace_id;
  std::string entity;
  std::string entity_id;
  std::string payload_json;  // stored exactly as given, so it still matches the hash
  std::int64_t base_version = 0;
  std::string request_hash;
  std::string created_at;
  // "upsert", "delete" or "favorite"; last, so that callers that name no
  // type keep queueing upserts.
  std::string type = "upsert";
};

// Queues `mutation` as `queued` with no attempts and no error. An existing
// record with its id is overwritten the same way (keeping its creation time)
// when it is queued, failed or in conflict, and left unchanged when it is in
// flight or applied; both count as success. A delete also removes, in the
// same transaction, the other records of its item (workspace and entity id)
// that are queued, failed or in conflict, whatever their type; one in flight
// stays, as the service may have applied it. Error "mutation metadata is
// invalid" when a field breaks its rule.
Status local_db_enqueue_mutation(const LocalDb& db, const Mutation& mutation);

// Every outbox record, oldest first, as one compact JSON array text, each
// with its "type" after "entity". A failed record whose last error is
// REQUEST_HASH_MISMATCH is listed with the hash of its re-serialised
// payload; the stored row is not changed.
Result<std::string> local_db_list_outbox(const LocalDb& db);

// Sets a record's status, attempts and last error; a missing id is no error.
// Error "mutation status is invalid" for an unknown status or negative attempts.
Status local_db_update_outbox(const LocalDb& db, const std::string& id, const std::string& status,
                              std::int64_t attempts, const std::string& last_error);

// Removes a record; a missing id is no error.
Status local_db_remove_outbox(const LocalDb& db, const std::string& id);

}  // namespace lumeno
