// SHA-256 digests as 64 lower-case hexadecimal characters: the one SHA-256
// helper of the desktop code.
#pragma once

#include <sodium.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace halvane::updater {

// Uses the processor's SHA instructions where it has them (several times
// faster on an installer-sized input) and libsodium everywhere else.
class Sha256 {
 public:
  Sha256();
  void update(const void* data, std::size_t size);
  std::string hex();  // ends the computation

  // Whether this machine takes the SHA-instruction path.
  static bool accelerated();

 private:
  bool accelerated_;
  crypto_hash_sha256_state sodium_;
  std::uint32_t state_[8];
  unsigned char block_[64];
  std::size_t block_used_ = 0;
  std::uint64_t total_ = 0;
};

std::string sha256_hex(std::string_view bytes);

}  // namespace halvane::updater
