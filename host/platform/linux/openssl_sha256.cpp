#include <openssl/evp.h>

#include <new>

#include "platform/sha256.h"

namespace lumeno::platform {

Sha256Digest sha256(std::string_view data) {
  Sha256Digest digest{};
  unsigned int size = 0;
  // With the built-in provider SHA-256 fails only when memory runs out.
  if (EVP_Digest(data.data(), data.size(), digest.data(), &size, EVP_sha256(), nullptr) != 1 ||
      size != digest.size()) {
    throw std::bad_alloc();
  }
  return digest;
}

}  // namespace lumeno::platform
