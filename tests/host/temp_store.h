// A fresh local store on disk for each test, and direct SQL access to it for
// arranging rows and checking what the store wrote.
#pragma once

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "store/local_db.h"

namespace lumeno::testing {

// A new empty directory under `root`, removed with everything in it at the
// end of the test.
class TempDir {
 public:
  // Created by name, not with mkdtemp, which Windows lacks; creating a
  // directory is atomic, so a name another run took is tried again.
  explicit TempDir(const std::filesystem::path& root = std::filesystem::temp_directory_path()) {
    std::random_device random;
    for (int attempt = 0; attempt < 100 && path_.empty(); ++attempt) {
      const std::filesystem::path candidate = root / ("lumeno-test-" + std::to_string(random()));
      std::error_code ec;
      if (std::filesystem::create_directory(candidate, ec)) path_ = candidate.u8string();
    }
  }
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// Runs `sql` on its own connection to the file at `path`; fails the test on error.
inline void exec_sql(const std::string& path, const std::string& sql) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  char* message = nullptr;
  const int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message);
  const std::string error = message != nullptr ? message : "";
  sqlite3_free(message);
  sqlite3_close(db);
  ASSERT_EQ(rc, SQLITE_OK) << error;
}

using Rows = std::vector<std::string>;

// The first column of every row `sql` returns, as text ("NULL" for null).
inline Rows query_column(const std::string& path, const std::string& sql) {
  Rows values;
  sqlite3* db = nullptr;
  sqlite3_open(path.c_str(), &db);
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) {
    ADD_FAILURE() << sqlite3_errmsg(db);
  }
  while (stmt != nullptr && sqlite3_step(stmt) == SQLITE_ROW) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
    values.emplace_back(text != nullptr ? std::string(text, sqlite3_column_bytes(stmt, 0))
                                        : "NULL");
  }
  sqlite3_finalize(stmt);
  sqlite3_close(db);
  return values;
}

// A test with an initialised store in a fresh directory.
class StoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(dir_.path().empty());
    Result<LocalDb> db = initialize_local_store(dir_.path() + "/data");
    ASSERT_TRUE(db.ok()) << db.error();
    db_ = db.value();
  }

  void exec(const std::string& sql) { exec_sql(db_.path, sql); }
  Rows query(const std::string& sql) { return query_column(db_.path, sql); }

  TempDir dir_;
  LocalDb db_;
};

}  // namespace lumeno::testing
