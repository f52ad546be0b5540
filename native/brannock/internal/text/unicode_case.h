#pragma once

#include <string>
#include <string_view>

namespace brannock::text {

// Unicode lower-casing of UTF-8 text, one code point at a time; bytes that
// are not valid UTF-8 are kept as they are.
std::string to_lower(std::string_view text);

}  // namespace brannock::text
