// Length and character rules for texts the Room server accepts.
#pragma once

#include <cstddef>
#include <string_view>

namespace room {

// Counts in UTF-16 code units, as the web application measures most texts.
// The input is valid UTF-8 (the JSON reader refuses anything else).
std::size_t utf16_length(std::string_view utf8);
std::size_t code_point_count(std::string_view utf8);
bool has_control_character(std::string_view text);
std::string_view trim_white_space(std::string_view text);
// Cuts to at most `units` UTF-16 code units without splitting a character.
std::string_view cut_to_utf16(std::string_view utf8, std::size_t units);

// 2..20 UTF-16 units once trimmed, no control characters.
bool is_valid_display_name(std::string_view name);
// 2..40 code points once trimmed, no control characters.
bool is_valid_room_name(std::string_view name);
// "#" and six hexadecimal digits.
bool is_valid_color(std::string_view color);

}  // namespace room
