// SHA-256 digests as 64 lower-case hexadecimal characters.
#pragma once

#include <sodium.h>

#include <string>
#include <string_view>

namespace halvane::updater {

class Sha256 {
 public:
  Sha256();
  void update(const void* data, std::size_t size);
  std::string hex();  // ends the computation

 private:
  crypto_hash_sha256_state state_;
};

std::string sha256_hex(std::string_view bytes);

}  // namespace halvane::updater
