/*
 * Measures, trims and cuts UTF-8 text and decides which names and colours pass. Sequence lengths
 * come from lead bytes alone, with nothing validated on the way, so the input must already be
 * valid UTF-8. Both name rules refuse control characters, trim, then count: UTF-16 units for
 * display names, code points for room names.
 */
#include "text_rules.h"

namespace room {
namespace {

// Expects a lead byte: a continuation byte would fall through to 4. For example, 0xE6 >> 4 is 0xE,
// which gives 3.
std::size_t sequence_length(unsigned char lead) {
  if (lead < 0x80) return 1;
  if ((lead >> 5) == 0x6) return 2;
  if ((lead >> 4) == 0xE) return 3;
  return 4;
}

}  // namespace

std::size_t utf16_length(std::string_view utf8) {
  std::size_t units = 0;
  for (std::size_t i = 0; i < utf8.size();) {
    std::size_t length = sequence_length(static_cast<unsigned char>(utf8[i]));
    // A four-byte sequence encodes a code point above U+FFFF, which UTF-16 stores as a surrogate
    // pair.
    units += length == 4 ? 2 : 1;
    i += length;
  }
  return units;
}

std::size_t code_point_count(std::string_view utf8) {
  std::size_t count = 0;
  for (unsigned char byte : utf8) {
    if ((byte & 0xC0) != 0x80) ++count;
  }
  return count;
}

bool has_control_character(std::string_view text) {
  for (unsigned char byte : text) {
    if (byte < 0x20 || byte == 0x7F) return true;
  }
  return false;
}

std::string_view trim_white_space(std::string_view text) {
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

std::string_view cut_to_utf16(std::string_view utf8, std::size_t units) {
  std::size_t used = 0;
  std::size_t i = 0;
  while (i < utf8.size()) {
    std::size_t length = sequence_length(static_cast<unsigned char>(utf8[i]));
    std::size_t cost = length == 4 ? 2 : 1;
    if (used + cost > units) break;
    used += cost;
    i += length;
  }
  return utf8.substr(0, i);
}

bool is_valid_display_name(std::string_view name) {
  // Tested before trimming, so a name ending in a newline is refused rather than trimmed.
  if (has_control_character(name)) return false;
  std::size_t units = utf16_length(trim_white_space(name));
  return units >= 2 && units <= 20;
}

bool is_valid_room_name(std::string_view name) {
  if (has_control_character(name)) return false;
  std::size_t points = code_point_count(trim_white_space(name));
  return points >= 2 && points <= 40;
}

bool is_valid_color(std::string_view color) {
  // The size test comes first, so color[0] is not read from an empty text.
  if (color.size() != 7 || color[0] != '#') return false;
  for (char c : color.substr(1)) {
    bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    if (!hex) return false;
  }
  return true;
}

}  // namespace room
