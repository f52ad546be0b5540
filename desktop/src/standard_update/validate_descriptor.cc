/*
 * Parses an update descriptor and returns it only when its fields agree with the request, the
 * running version and the policy. The checks stop at the first mismatch, which answers
 * kInvalidDescriptor; a version that does not parse passes on its own error instead.
 */
#include "standard_update/validate_descriptor.h"

#include "standard_update/exact_version.h"
#include "standard_update/minisign_verify.h"
#include "standard_update/policy.h"
#include "standard_update_records/error_codes.h"

namespace halvane::updater {

// For version 0.2.0 this appends /releases/0.2.0/Halvane-0.2.0-x64-setup.exe; origin must not end
// in a slash, or the result has two.
std::string expected_installer_url(std::string_view origin, std::string_view version) {
  std::string url(origin);
  url += "/releases/";
  url += version;
  url += "/Halvane-";
  url += version;
  url += "-x64-setup.exe";
  return url;
}

Result<Descriptor> validate_descriptor(std::string_view descriptor_bytes, std::string_view requested_version,
                                       std::uint32_t requested_protocol_major, std::string_view running_version,
                                       const Policy& policy) {
  auto invalid = [] { return fail(code::kInvalidDescriptor); };
  // Bounds the input before any parsing.
  if (descriptor_bytes.size() > kMaxDescriptorBytes) return invalid();
  auto read = deserialize_descriptor(descriptor_bytes);
  if (!read) return invalid();
  Descriptor d = std::move(read.value());

  if (d.version != requested_version) return invalid();
  auto version = parse_exact_version(d.version);
  if (!version) return version.error();
  auto running = parse_exact_version(running_version);
  if (!running) return running.error();
  if (!(version.value() > running.value())) return invalid();
  // Zero is refused even when the request asks for zero.
  if (d.protocol_major == 0 || d.protocol_major != requested_protocol_major) return invalid();
  if (d.bytes < 1 || d.bytes > policy.max_installer_bytes) return invalid();
  if (d.sha256.size() != 64) return invalid();
  for (char c : d.sha256) {
    // Uppercase hex is refused, so a digest has one spelling.
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return invalid();
  }
  if (d.url != expected_installer_url(policy.origin, d.version)) return invalid();
  return d;
}

}  // namespace halvane::updater
