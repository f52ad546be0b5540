#pragma once

// UTF-8 <-> UTF-16 for the Windows forms: the scanner speaks UTF-8, the
// system's wide-character calls take UTF-16. Invalid input becomes U+FFFD.

#include <string>
#include <string_view>

namespace brannock::platform {

std::wstring to_wide(std::string_view utf8);
std::string from_wide(std::wstring_view utf16);
// The system's text for an error code, without the trailing line break.
std::string system_message(unsigned long code);

}  // namespace brannock::platform
