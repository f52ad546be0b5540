#pragma once

// The one libsodium call the scanner makes, for the Windows build: libsodium
// has no mingw package, so SHA-256 comes from the system's CNG provider
// (sha256-win.cc).

#include <cstddef>

#define crypto_hash_sha256_BYTES 32U

int crypto_hash_sha256(unsigned char* out, const unsigned char* in, unsigned long long inlen);
