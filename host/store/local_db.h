// The local database: its host state record and start-up initialisation.
#pragma once

#include <string>

#include "bridge/result.h"

namespace lumeno {

// The store's host state record: only the path of the database file. Every
// store operation opens its own connection from it and closes it again.
struct LocalDb {
  std::string path;
};

// Creates `data_dir` with all missing parents, creates or opens the database
// file in it and migrates it to the current schema version in one
// transaction; a file of a later version is refused and left as it is. The
// directory and the database files are made the user's alone, also when
// they exist. Errors carry the store's texts ("open local database: …",
// "initialize local database: …").
Result<LocalDb> initialize_local_store(const std::string& data_dir);

}  // namespace lumeno
