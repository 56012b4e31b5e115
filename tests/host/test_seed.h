// The seed of a randomised test: LUMENO_TEST_SEED when set, else a fresh
// one. Printed at once and named in every failure (LUMENO_SEED_TRACE), so a
// run's draws can be repeated.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

namespace lumeno::testing {

inline unsigned test_seed() {
  const char* given = std::getenv("LUMENO_TEST_SEED");
  const unsigned seed = given != nullptr ? static_cast<unsigned>(std::strtoul(given, nullptr, 10))
                                         : std::random_device{}();
  std::printf("  seed %u (repeat with LUMENO_TEST_SEED=%u)\n", seed, seed);
  return seed;
}

}  // namespace lumeno::testing

// In the test's scope: every failure after it names the seed.
#define LUMENO_SEED_TRACE(seed) \
  SCOPED_TRACE("seed " + std::to_string(seed) + ": repeat with LUMENO_TEST_SEED=" + std::to_string(seed))
