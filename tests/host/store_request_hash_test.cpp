#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "bridge/json.h"
#include "store/request_hash.h"

namespace lumeno {
namespace {

TEST(RequestHash, IsLowerCaseHexSha256) {
  EXPECT_EQ(request_hash(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(request_hash("null"),
            "74234e98afe7498fb5daf1f36ac2d78acc339464f950703b8c019892f982b90b");
}

// The vectors are shared with the client: both sides must produce the same
// compact text, and so the same hash, for every payload.
TEST(RequestHash, MatchesTheSharedVectors) {
  std::ifstream file(LUMENO_TEST_VECTORS_DIR "/request_hash.json", std::ios::binary);
  ASSERT_TRUE(file) << "missing " LUMENO_TEST_VECTORS_DIR "/request_hash.json";
  std::stringstream content;
  content << file.rdbuf();
  Result<Json> vectors = parse_json(content.str());
  ASSERT_TRUE(vectors.ok()) << vectors.error();
  ASSERT_FALSE(vectors.value()["vectors"].empty());
  for (const Json& vector : vectors.value()["vectors"]) {
    SCOPED_TRACE(vector["name"].get<std::string>());
    Result<std::string> compact = to_compact_json(vector["payload"]);
    ASSERT_TRUE(compact.ok()) << compact.error();
    EXPECT_EQ(compact.value(), vector["compact"].get<std::string>());
    EXPECT_EQ(request_hash(compact.value()), vector["hash"].get<std::string>());
  }
}

}  // namespace
}  // namespace lumeno
