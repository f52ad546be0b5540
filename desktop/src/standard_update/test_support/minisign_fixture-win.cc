// Keys and signatures in minisign's file formats, made with libsodium: Wine
// cannot start Debian's minisign program. Ed25519 over the BLAKE2b-512 digest
// of the data ("ED"), or over the data itself for legacy ("Ed"); the global
// signature covers the signature and the trusted comment.
#include <sodium.h>

#include <cstdio>
#include <stdexcept>

#include "standard_update/test_support/minisign_fixture.h"
#include "standard_update/test_support/temp_dir.h"

namespace halvane::updater::test {
namespace {

std::string bytes_of(const unsigned char* data, std::size_t size) {
  return std::string(reinterpret_cast<const char*>(data), size);
}

// libsodium takes no length for the key and reads crypto_sign_SECRETKEYBYTES from it, so the
// caller must pass a full key.
std::string sign_bytes(const std::string& secret_key, std::string_view message) {
  unsigned char sig[crypto_sign_BYTES];
  crypto_sign_detached(sig, nullptr, reinterpret_cast<const unsigned char*>(message.data()), message.size(),
                       reinterpret_cast<const unsigned char*>(secret_key.data()));
  return bytes_of(sig, sizeof sig);
}

}  // namespace

// sodium_init answers 1 when the library is already initialised, so only a negative result is a
// failure.
bool minisign_available() { return sodium_init() >= 0; }

MinisignKey make_minisign_key(const std::filesystem::path& dir, const std::string& name) {
  if (sodium_init() < 0) throw std::runtime_error("libsodium did not start");
  unsigned char pk[crypto_sign_PUBLICKEYBYTES];
  unsigned char sk[crypto_sign_SECRETKEYBYTES];
  unsigned char key_id[8];
  crypto_sign_keypair(pk, sk);
  randombytes_buf(key_id, sizeof key_id);
  MinisignKey key;
  key.public_key_path = dir / (name + ".pub");
  key.secret_key_path = dir / (name + ".key");
  // Sixteen hex digits and the terminating NUL.
  char id_text[17];
  // Prints the identifier from its last byte to its first: bytes 01 02 ... 08 become
  // 0807060504030201. Each call writes two digits and a NUL, which the next pair overwrites.
  for (std::size_t i = 0; i < 8; ++i) std::snprintf(id_text + 2 * i, 3, "%02X", key_id[7 - i]);
  key.public_key_file = "untrusted comment: minisign public key " + std::string(id_text) + "\n" +
                        base64("Ed" + bytes_of(key_id, 8) + bytes_of(pk, sizeof pk)) + "\n";
  write_file(key.public_key_path, key.public_key_file);
  // Not minisign's secret-key format: only this fixture reads it back.
  write_file(key.secret_key_path, bytes_of(key_id, 8) + bytes_of(sk, sizeof sk));
  // Encodes the whole file text, comment line included, so the key line ends up base64-encoded
  // twice.
  key.policy_key = base64(key.public_key_file);
  return key;
}

// The folder is not needed here, since the signature is built in memory; the key must come from
// make_minisign_key above, whose file layout is read back.
std::string minisign_sign(const MinisignKey& key, const std::filesystem::path&, std::string_view data,
                          const std::string& trusted_comment, bool legacy) {
  const std::string stored = read_file(key.secret_key_path);
  // The layout is 8 identifier bytes and then the 64-byte secret key, 72 in all.
  if (stored.size() != 8 + crypto_sign_SECRETKEYBYTES) throw std::runtime_error("no secret key");
  const std::string key_id = stored.substr(0, 8);
  const std::string secret_key = stored.substr(8);
  std::string signature;
  if (legacy) {
    signature = sign_bytes(secret_key, data);
  } else {
    // The largest output size, 64 bytes, gives the 512-bit digest.
    unsigned char digest[crypto_generichash_BYTES_MAX];
    crypto_generichash(digest, sizeof digest, reinterpret_cast<const unsigned char*>(data.data()), data.size(), nullptr,
                       0);
    signature = sign_bytes(secret_key, bytes_of(digest, sizeof digest));
  }
  // Covers the raw signature bytes followed directly by the comment text, without the "trusted
  // comment: " prefix or a newline.
  const std::string global = sign_bytes(secret_key, signature + trusted_comment);
  return "untrusted comment: signature from minisign secret key\n" +
         base64(std::string(legacy ? "Ed" : "ED") + key_id + signature) + "\ntrusted comment: " + trusted_comment +
         "\n" + base64(global) + "\n";
}

}  // namespace halvane::updater::test
