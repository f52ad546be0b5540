// Length and character rules for texts the Room server accepts.
#pragma once

#include <cstddef>
#include <string_view>

namespace room {

// Counts in UTF-16 code units, as the web application measures most texts.
// The input is valid UTF-8 (the JSON reader refuses anything else).
std::size_t Utf16Length(std::string_view utf8);
std::size_t CodePointCount(std::string_view utf8);
bool HasControlCharacter(std::string_view text);
std::string_view TrimWhiteSpace(std::string_view text);
// Cuts to at most `units` UTF-16 code units without splitting a character.
std::string_view CutToUtf16(std::string_view utf8, std::size_t units);

// 2..20 UTF-16 units once trimmed, no control characters.
bool IsValidDisplayName(std::string_view name);
// 2..40 code points once trimmed, no control characters.
bool IsValidRoomName(std::string_view name);
// "#" and six hexadecimal digits.
bool IsValidColor(std::string_view color);

}  // namespace room
