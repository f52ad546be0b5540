#include <windows.h>
#include <bcrypt.h>

#include <cstdlib>

#include "sodium.h"

// The scanner hashes only in memory and cannot go on without a digest, so a
// failure of the system provider ends the process rather than hashing wrong.
int crypto_hash_sha256(unsigned char* out, const unsigned char* in, unsigned long long inlen) {
  static BCRYPT_ALG_HANDLE algorithm = [] {
    BCRYPT_ALG_HANDLE handle = nullptr;
    if (BCryptOpenAlgorithmProvider(&handle, BCRYPT_SHA256_ALGORITHM, nullptr, 0) != 0) std::abort();
    return handle;
  }();
  BCRYPT_HASH_HANDLE hash = nullptr;
  if (BCryptCreateHash(algorithm, &hash, nullptr, 0, nullptr, 0, 0) != 0) std::abort();
  // BCryptHashData takes at most 4 GiB - 1 bytes per call.
  while (inlen > 0) {
    ULONG chunk = inlen > 0x40000000ULL ? 0x40000000UL : static_cast<ULONG>(inlen);
    if (BCryptHashData(hash, const_cast<PUCHAR>(in), chunk, 0) != 0) std::abort();
    in += chunk;
    inlen -= chunk;
  }
  if (BCryptFinishHash(hash, out, crypto_hash_sha256_BYTES, 0) != 0) std::abort();
  BCryptDestroyHash(hash);
  return 0;
}
