// The compiled-in update policy, read afresh at each use.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "standard_update_records/records.h"

namespace halvane::updater {

// The policy text of this build: pretty-printed JSON, two-space indent, LF
// line ends and a final LF.
std::string_view updater_policy_text();

// Reads `text`, the policy of this build when nullopt. Throws
// std::logic_error("versioned updater policy: ...") when the text does not
// read, which only a broken build (or a broken test) can cause.
Policy load_policy(const std::optional<std::string>& text = std::nullopt);

}  // namespace halvane::updater
