/*
 * Compares size and SHA-256 with a Descriptor, for bytes held in memory or for a length and digest
 * worked out elsewhere; the digest text must match exactly, letter case included.
 */
#include "standard_update_cache/installer_match.h"

#include "standard_update_cache/digest.h"

namespace halvane::updater {

bool installer_bytes_match(std::string_view installer, const Descriptor& descriptor) {
  // Spares the hashing when the length already differs.
  if (installer.size() != descriptor.bytes) return false;
  return sha256_hex(installer) == descriptor.sha256;
}

bool digest_matches(std::uint64_t length, std::string_view sha256, const Descriptor& descriptor) {
  return length == descriptor.bytes && sha256 == descriptor.sha256;
}

}  // namespace halvane::updater
