#include "digest.h"

namespace halvane::updater {

Sha256::Sha256() {
  // sodium_init is idempotent; the hash itself needs no global state, but
  // calling it keeps libsodium's CPU feature detection in effect.
  static const bool ready = sodium_init() >= 0;
  (void)ready;
  crypto_hash_sha256_init(&state_);
}

void Sha256::update(const void* data, std::size_t size) {
  crypto_hash_sha256_update(&state_, static_cast<const unsigned char*>(data), size);
}

std::string Sha256::hex() {
  unsigned char out[crypto_hash_sha256_BYTES];
  crypto_hash_sha256_final(&state_, out);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string text(2 * sizeof out, '0');
  for (std::size_t i = 0; i < sizeof out; ++i) {
    text[2 * i] = kHex[out[i] >> 4];
    text[2 * i + 1] = kHex[out[i] & 0xF];
  }
  return text;
}

std::string sha256_hex(std::string_view bytes) {
  Sha256 h;
  h.update(bytes.data(), bytes.size());
  return h.hex();
}

}  // namespace halvane::updater
