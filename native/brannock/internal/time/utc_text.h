#pragma once

#include <cstdint>
#include <string>

namespace brannock::timetext {

// An instant as YYYY-MM-DDThh:mm:ss, a fraction of 1 to 9 digits without
// trailing zeros (none when zero), then "Z".
std::string utc_text(std::int64_t unix_ns);

}  // namespace brannock::timetext
