// clang-format off
#include <windows.h>
#include <bcrypt.h>
// clang-format on

#include <new>

#include "platform/sha256.h"

namespace lumeno::platform {

Sha256Digest sha256(std::string_view data) {
  Sha256Digest digest{};
  BCRYPT_ALG_HANDLE algorithm = nullptr;
  // MinGW's headers lack the pseudo-handle BCRYPT_SHA256_ALG_HANDLE, so the
  // provider is opened for each digest; the store hashes one payload at a time.
  NTSTATUS status = BCryptOpenAlgorithmProvider(&algorithm, BCRYPT_SHA256_ALGORITHM, nullptr, 0);
  if (BCRYPT_SUCCESS(status)) {
    status = BCryptHash(algorithm, nullptr, 0,
                        reinterpret_cast<PUCHAR>(const_cast<char*>(data.data())),
                        static_cast<ULONG>(data.size()), digest.data(),
                        static_cast<ULONG>(digest.size()));
    BCryptCloseAlgorithmProvider(algorithm, 0);
  }
  // SHA-256 with the system's provider fails only when memory runs out.
  if (!BCRYPT_SUCCESS(status)) throw std::bad_alloc();
  return digest;
}

}  // namespace lumeno::platform
