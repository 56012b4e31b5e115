/*
 * Hex-encodes the SHA-256 digest of the payload, two lower-case characters per byte, high half
 * first.
 */
#include "store/request_hash.h"

#include "platform/sha256.h"

namespace lumeno {

std::string request_hash(std::string_view payload_text) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string hex;
  for (unsigned char byte : platform::sha256(payload_text)) {
    hex.push_back(kHex[byte >> 4]);
    hex.push_back(kHex[byte & 0x0f]);
  }
  return hex;
}

}  // namespace lumeno
