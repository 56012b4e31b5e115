// SHA-256 through the platform's own cryptography library.
#pragma once

#include <array>
#include <string_view>

namespace lumeno::platform {

using Sha256Digest = std::array<unsigned char, 32>;

// The digest of `data`. Throws std::bad_alloc when the library runs out of
// memory, its only way to fail.
Sha256Digest sha256(std::string_view data);

}  // namespace lumeno::platform
