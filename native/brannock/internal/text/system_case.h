// The system's lower-case mapping of one code point beyond ASCII: one form
// per system, so the walk over UTF-8 text is written once.
#pragma once

#include <cstdint>

namespace brannock::text {

// The code point itself when the system knows no lower case for it.
std::uint32_t system_lower(std::uint32_t cp);

}  // namespace brannock::text
