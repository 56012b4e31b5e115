#include "store/request_hash.h"

#include <openssl/evp.h>

#include <new>

namespace lumeno {

std::string request_hash(std::string_view payload_text) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  // With the built-in provider SHA-256 fails only when memory runs out.
  if (EVP_Digest(payload_text.data(), payload_text.size(), digest, &size, EVP_sha256(), nullptr) !=
      1) {
    throw std::bad_alloc();
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(2 * size);
  for (unsigned int i = 0; i < size; ++i) {
    hex.push_back(kHex[digest[i] >> 4]);
    hex.push_back(kHex[digest[i] & 0x0f]);
  }
  return hex;
}

}  // namespace lumeno
