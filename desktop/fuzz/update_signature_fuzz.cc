// libFuzzer target of the minisign readers: the input is a descriptor, the
// base64 of a signature file and the base64 of a public-key file, split at
// NUL bytes; each file is also read as it is. No input may crash them.
#include <string_view>

#include "standard_update/minisign_verify.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace halvane::updater;
  std::string_view rest(reinterpret_cast<const char*>(data), size);
  std::string_view parts[3];
  for (std::string_view& part : parts) {
    const std::size_t nul = rest.find('\0');
    part = rest.substr(0, nul);
    rest = nul == std::string_view::npos ? std::string_view() : rest.substr(nul + 1);
  }
  (void)read_minisign_signature(parts[1]);
  (void)read_minisign_public_key(parts[2]);
  (void)read_minisign_signature(std::string_view(reinterpret_cast<const char*>(data), size));
  (void)verify_descriptor_signature(parts[0], parts[1], parts[2]);
  return 0;
}
