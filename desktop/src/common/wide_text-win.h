// UTF-8 and the UTF-16 of the Windows API; unpaired surrogates and invalid
// bytes become U+FFFD.
#pragma once

#include <string>
#include <string_view>

namespace halvane {

std::wstring wide_text(std::string_view utf8);
std::string utf8_text(std::wstring_view utf16);

// The system's message for a Win32 error code, as "message (os error N)".
std::string windows_error_text(unsigned long code);

}  // namespace halvane
