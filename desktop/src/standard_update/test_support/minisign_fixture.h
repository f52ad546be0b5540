// Keys and signatures made with Debian's minisign at test time.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace halvane::updater::test {

bool minisign_available();

struct MinisignKey {
  std::filesystem::path public_key_path;
  std::filesystem::path secret_key_path;
  std::string public_key_file;  // the file text
  std::string policy_key;       // base64 of the file text, as the policy holds it
};

// Unencrypted key pair in `dir` under `name`.
MinisignKey make_minisign_key(const std::filesystem::path& dir, const std::string& name);

// The signature file text for `data` (prehashed, or legacy when asked).
std::string minisign_sign(const MinisignKey& key, const std::filesystem::path& dir, std::string_view data,
                          const std::string& trusted_comment, bool legacy = false);

// A policy text in the compiled-in layout.
std::string policy_text(std::string_view origin, std::string_view public_key, std::uint64_t max_installer_bytes);

}  // namespace halvane::updater::test
