// Exact release versions MAJOR.MINOR.PATCH and their order.
#pragma once

#include <compare>
#include <cstdint>
#include <string_view>

#include "halvane/result.h"

namespace halvane::updater {

inline constexpr std::size_t kMaxVersionTextBytes = 64;

struct ExactVersion {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  auto operator<=>(const ExactVersion&) const = default;
};

// Only canonical N.N.N passes; anything else (pre-release, build, leading
// zeros, blanks, a "v") is "invalid-version".
Result<ExactVersion> parse_exact_version(std::string_view text);

}  // namespace halvane::updater
