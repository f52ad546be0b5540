// The compiled-in update policy, read afresh at each use.
#pragma once

#include <string_view>

#include "records.h"

namespace halvane::updater {

// The policy text of this build: pretty-printed JSON, two-space indent, LF
// line ends and a final LF.
std::string_view updater_policy_text();

// Throws std::logic_error("versioned updater policy: ...") when the text does
// not read, which only a broken build can cause.
Policy load_policy();

}  // namespace halvane::updater
