// The URL Standard's "domain to ASCII" for a percent-decoded host: UTS #46
// processing (non-transitional, no STD3 rules, no hyphen or DNS-length
// checks) by ICU, and a refusal of forbidden domain code points both in the
// input and in the result.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace halvane::url {

// The ASCII form of `domain` (lower case, international labels as A-labels),
// or nothing when the standard says failure. `domain` is UTF-8 and may hold
// any byte, NUL included: nothing here stops at a NUL.
std::optional<std::string> domain_to_ascii(std::string_view domain);

// U+0000-U+001F, space, # % / : < > ? @ [ \ ] ^ | and U+007F.
bool is_forbidden_domain_code_point(unsigned char c);

}  // namespace halvane::url
