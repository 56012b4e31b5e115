// The request hash of a mutation payload, shared with the client so that both
// sides name the same change the same way.
#pragma once

#include <string>
#include <string_view>

namespace lumeno {

// Lower-case hexadecimal SHA-256 of `payload_text` (64 characters).
std::string request_hash(std::string_view payload_text);

}  // namespace lumeno
