// Checks of a signed descriptor against the request, the running version and
// the policy.
#pragma once

#include <cstdint>
#include <string_view>

#include "halvane/result.h"
#include "standard_update_records/records.h"

namespace halvane::updater {

// The Descriptor, or "invalid-descriptor" / "invalid-version", checked
// against `policy` (its origin and largest installer).
Result<Descriptor> validate_descriptor(std::string_view descriptor_bytes, std::string_view requested_version,
                                       std::uint32_t requested_protocol_major, std::string_view running_version,
                                       const Policy& policy);

std::string expected_installer_url(std::string_view origin, std::string_view version);

}  // namespace halvane::updater
