/*
 * Makes key pairs and signatures by running the minisign program through the shell and reading
 * back the files it writes. A command that fails throws, so a test never goes on with missing keys
 * or signatures. minisign_sign needs the secret key file that make_minisign_key left on disk.
 * policy_text stands apart and is built on each platform.
 */
#include "standard_update/test_support/minisign_fixture.h"

#include <stdexcept>

#include "standard_update/test_support/temp_dir.h"

namespace halvane::updater::test {

// Windows has no minisign program: minisign_fixture-win.cc makes the same files.
#ifndef _WIN32
bool minisign_available() { return run_shell("command -v minisign >/dev/null 2>&1"); }

MinisignKey make_minisign_key(const std::filesystem::path& dir, const std::string& name) {
  MinisignKey key;
  key.public_key_path = dir / (name + ".pub");
  key.secret_key_path = dir / (name + ".key");
  // -W leaves the secret key without a password, so no prompt can stall the test; -f replaces an
  // existing pair of the same name.
  if (!run_shell("minisign -G -f -W -p " + shell_quote(key.public_key_path.string()) + " -s " +
                 shell_quote(key.secret_key_path.string()) + " >/dev/null 2>&1")) {
    throw std::runtime_error("minisign -G failed");
  }
  key.public_key_file = read_file(key.public_key_path);
  key.policy_key = base64(key.public_key_file);
  return key;
}

std::string minisign_sign(const MinisignKey& key, const std::filesystem::path& dir, std::string_view data,
                          const std::string& trusted_comment, bool legacy) {
  const auto message = dir / "message.bin";
  const auto signature = dir / "message.bin.minisig";
  write_file(message, data);
  // The names are the same on each call, so an older signature is removed before the new one is
  // made.
  std::filesystem::remove(signature);
  if (!run_shell(std::string("minisign -S ") + (legacy ? "-l " : "") + "-s " +
                 shell_quote(key.secret_key_path.string()) + " -m " + shell_quote(message.string()) + " -x " +
                 shell_quote(signature.string()) + " -t " + shell_quote(trusted_comment) + " >/dev/null 2>&1")) {
    throw std::runtime_error("minisign -S failed");
  }
  return read_file(signature);
}

#endif

// The values go in without JSON escaping, so origin and key must hold no quotes, backslashes or
// line breaks.
std::string policy_text(std::string_view origin, std::string_view public_key, std::uint64_t max_installer_bytes) {
  return "{\n  \"origin\": \"" + std::string(origin) + "\",\n  \"publicKey\": \"" + std::string(public_key) +
         "\",\n  \"maxInstallerBytes\": " + std::to_string(max_installer_bytes) + "\n}\n";
}

}  // namespace halvane::updater::test
