// minisign signature check of the update descriptor.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "halvane/result.h"

namespace halvane::updater {

inline constexpr std::size_t kMaxDescriptorBytes = 16384;
inline constexpr std::size_t kMaxSignatureBytes = 4096;

struct MinisignPublicKey {
  std::array<unsigned char, 2> algorithm{};
  std::array<unsigned char, 8> key_id{};
  std::array<unsigned char, 32> key{};
};

struct MinisignSignature {
  std::array<unsigned char, 2> algorithm{};
  std::array<unsigned char, 8> key_id{};
  std::array<unsigned char, 64> signature{};
  std::string trusted_comment;
  std::array<unsigned char, 64> global_signature{};
};

// Read the decoded file texts line by line (LF, optional CR before it).
std::optional<MinisignPublicKey> read_minisign_public_key(std::string_view file_text);
std::optional<MinisignSignature> read_minisign_signature(std::string_view file_text);

// Success, or "invalid-signature". `public_key_text` is the policy's
// base64 of the whole public-key file; `signature` the base64 of the whole
// signature file as served.
Status verify_descriptor_signature(std::string_view descriptor, std::string_view signature,
                                   std::string_view public_key_text);

}  // namespace halvane::updater
