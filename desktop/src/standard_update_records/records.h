// Policy, Descriptor and UpdateProgress: strict readers and compact writers.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "halvane/result.h"

namespace halvane::updater {

struct Policy {
  std::string origin;
  std::string public_key;
  std::uint64_t max_installer_bytes = 0;
};

struct Descriptor {
  std::string version;
  std::uint32_t protocol_major = 0;
  std::string url;
  std::uint64_t bytes = 0;
  std::string sha256;
  bool operator==(const Descriptor&) const = default;
};

struct UpdateProgress {
  std::uint8_t percent = 0;
};

// Failures carry a diagnostic naming the record ("struct Descriptor ...");
// diagnostics stay inside the process.
Result<Policy> deserialize_policy(std::string_view text);
Result<Descriptor> deserialize_descriptor(std::string_view bytes);

std::string descriptor_to_json(const Descriptor& d);
std::string progress_to_json(const UpdateProgress& p);

}  // namespace halvane::updater
