/*
 * Checks a minisign signature over the update descriptor with libsodium. The key and the signature
 * arrive as base64 of whole minisign files; each is decoded, split into lines and read into
 * fixed-size fields. The key ids and the algorithm tag are compared first, then two Ed25519
 * signatures are checked: one over the descriptor's hash, one over the first signature plus the
 * trusted comment. Every failure gives the same error code.
 */
#include "standard_update/minisign_verify.h"

#include <sodium.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "standard_update/base64_text.h"
#include "standard_update_records/error_codes.h"

namespace halvane::updater {
namespace {

constexpr std::string_view kTrustedPrefix = "trusted comment: ";

// The views point into `text`, which must outlive them. Blank lines are kept so that line
// positions hold, but a final LF adds no empty line. A CR is dropped only in front of an LF.
std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t lf = text.find('\n', pos);
    if (lf == std::string_view::npos) {
      lines.push_back(text.substr(pos));
      break;
    }
    std::string_view line = text.substr(pos, lf - pos);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    pos = lf + 1;
  }
  return lines;
}

// `expected` counts decoded bytes. The exact match is what lets callers read fixed offsets from
// `out` afterwards.
bool decode_line(std::string_view line, std::size_t expected, std::string& out) {
  auto decoded = decode_base64_strict(line);
  if (!decoded || decoded->size() != expected) return false;
  out = std::move(*decoded);
  return true;
}

// Does not check bounds: the caller must know that `src` holds at least offset + N bytes.
template <std::size_t N>
void copy_to(std::array<unsigned char, N>& dst, const std::string& src, std::size_t offset) {
  std::memcpy(dst.data(), src.data() + offset, N);
}

bool sodium_ready() {
  // The static runs sodium_init once, even with several threads; it returns 1 when the library was
  // already initialised, so only a negative result is a failure.
  static const bool kReady = sodium_init() >= 0;
  return kReady;
}

}  // namespace

std::optional<MinisignPublicKey> read_minisign_public_key(std::string_view file_text) {
  auto lines = split_lines(file_text);
  if (lines.size() < 2) return std::nullopt;
  std::string raw;
  // 42 bytes are 2 of tag, 8 of key id and 32 of key, hence the offsets 0, 2 and 10 below. The
  // first line is a free comment and is not looked at.
  if (!decode_line(lines[1], 42, raw)) return std::nullopt;
  // "Ed" is the tag minisign writes; "ED" is accepted as well.
  if (raw[0] != 'E' || (raw[1] != 'd' && raw[1] != 'D')) return std::nullopt;
  MinisignPublicKey key;
  copy_to(key.algorithm, raw, 0);
  copy_to(key.key_id, raw, 2);
  copy_to(key.key, raw, 10);
  return key;
}

std::optional<MinisignSignature> read_minisign_signature(std::string_view file_text) {
  auto lines = split_lines(file_text);
  if (lines.size() < 4) return std::nullopt;
  std::string raw;
  // 74 bytes are 2 of tag, 8 of key id and 64 of signature.
  if (!decode_line(lines[1], 74, raw)) return std::nullopt;
  // Both tags are read here; verify_descriptor_signature refuses the legacy one later.
  if (raw[0] != 'E' || (raw[1] != 'D' && raw[1] != 'd')) return std::nullopt;
  MinisignSignature sig;
  copy_to(sig.algorithm, raw, 0);
  copy_to(sig.key_id, raw, 2);
  copy_to(sig.signature, raw, 10);
  std::string_view comment = lines[2];
  if (comment.size() < kTrustedPrefix.size() || comment.substr(0, kTrustedPrefix.size()) != kTrustedPrefix) {
    return std::nullopt;
  }
  // The prefix is cut off because the global signature covers only the text after it.
  sig.trusted_comment = std::string(comment.substr(kTrustedPrefix.size()));
  std::string global;
  if (!decode_line(lines[3], 64, global)) return std::nullopt;
  copy_to(sig.global_signature, global, 0);
  return sig;
}

Status verify_descriptor_signature(std::string_view descriptor, std::string_view signature,
                                   std::string_view public_key_text) {
  auto bad = [] { return fail(code::kInvalidSignature); };
  // The caps apply to the text as received, before any decoding or hashing is spent on it.
  if (descriptor.size() > kMaxDescriptorBytes || signature.size() > kMaxSignatureBytes) return bad();
  if (!sodium_ready()) return bad();

  auto key_text = decode_base64_text(public_key_text);
  if (!key_text) return bad();
  auto key = read_minisign_public_key(key_text.value());
  if (!key) return bad();

  auto sig_text = decode_base64_text(signature);
  if (!sig_text) return bad();
  auto sig = read_minisign_signature(sig_text.value());
  if (!sig) return bad();

  if (sig->key_id != key->key_id) return bad();
  // Legacy signatures hash nothing and would make us verify the whole body
  // with Ed25519; only the prehashed form is trusted.
  if (sig->algorithm[1] != 'D') return bad();

  // This is an unkeyed 64-byte BLAKE2b hash. In the prehashed form the signature covers this
  // digest rather than the descriptor itself, so the length must be exactly 64.
  unsigned char digest[crypto_generichash_BYTES_MAX];
  static_assert(crypto_generichash_BYTES_MAX == 64);
  crypto_generichash(digest, sizeof digest, reinterpret_cast<const unsigned char*>(descriptor.data()),
                     descriptor.size(), nullptr, 0);
  if (crypto_sign_verify_detached(sig->signature.data(), digest, sizeof digest, key->key.data()) != 0) {
    return bad();
  }

  // The signed message is the 64 signature bytes followed directly by the comment, which ties the
  // comment to this very signature: editing it fails here although the check above passed.
  std::vector<unsigned char> global_message(sig->signature.begin(), sig->signature.end());
  global_message.insert(global_message.end(), sig->trusted_comment.begin(), sig->trusted_comment.end());
  if (crypto_sign_verify_detached(sig->global_signature.data(), global_message.data(), global_message.size(),
                                  key->key.data()) != 0) {
    return bad();
  }
  return Ok{};
}

}  // namespace halvane::updater
