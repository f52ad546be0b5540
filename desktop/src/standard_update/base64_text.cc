/*
 * Turns base64 text into decoded UTF-8 text, refusing anything irregular instead of repairing it.
 * `decode_base64_text` first checks the input as UTF-8, which lets the trimming walk whole code
 * points from either end, then passes the rest to the strict decoder and checks the result as
 * UTF-8 again. The functions keep no state, and every failure of the full path gives the same
 * error.
 */
#include "standard_update/base64_text.h"

#include <cstdint>

#include "standard_update_records/error_codes.h"

namespace halvane::updater {
namespace {

// Decodes the code point at `pos` of well-formed UTF-8 and advances `pos`.
char32_t next_code_point(std::string_view s, std::size_t& pos) {
  auto b = static_cast<unsigned char>(s[pos]);
  int len = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
  char32_t cp = len == 1 ? b : len == 2 ? (b & 0x1F) : len == 3 ? (b & 0x0F) : (b & 0x07);
  for (int i = 1; i < len; ++i) cp = (cp << 6) | (static_cast<unsigned char>(s[pos + i]) & 0x3F);
  pos += static_cast<std::size_t>(len);
  return cp;
}

bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

int base64_value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

}  // namespace

bool is_well_formed_utf8(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    auto b = static_cast<unsigned char>(s[i]);
    if (b < 0x80) {
      ++i;
      continue;
    }
    std::size_t len;
    char32_t min;
    // C0 and C1 could only begin overlong forms and bytes above F4 only values past 0x10FFFF, so
    // neither is accepted as a lead byte.
    if (b >= 0xC2 && b <= 0xDF) {
      len = 2;
      min = 0x80;
    } else if (b >= 0xE0 && b <= 0xEF) {
      len = 3;
      min = 0x800;
    } else if (b >= 0xF0 && b <= 0xF4) {
      len = 4;
      min = 0x10000;
    } else {
      return false;
    }
    // Has to come before the continuation bytes are read and before `next_code_point`, which
    // trusts the length.
    if (i + len > s.size()) return false;
    for (std::size_t k = 1; k < len; ++k) {
      if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
    }
    std::size_t p = i;
    char32_t cp = next_code_point(s, p);
    // Catches what the lead byte alone cannot: E0 80 80 is below its minimum, ED A0 80 gives the
    // surrogate 0xD800, and F4 90 80 80 exceeds 0x10FFFF.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += len;
  }
  return true;
}

// Empty input passes and decodes to an empty string.
std::optional<std::string> decode_base64_strict(std::string_view t) {
  if (t.size() % 4 != 0) return std::nullopt;
  std::string out;
  out.reserve(t.size() / 4 * 3);
  for (std::size_t i = 0; i < t.size(); i += 4) {
    bool last = i + 4 == t.size();
    int pad = 0;
    if (last) {
      // Padding is recognised only in the last group; an "=" elsewhere reaches `base64_value` and
      // is rejected.
      if (t[i + 3] == '=') pad = t[i + 2] == '=' ? 2 : 1;
    }
    std::uint32_t group = 0;
    for (std::size_t k = 0; k < 4; ++k) {
      int v;
      if (k >= 4 - static_cast<std::size_t>(pad)) {
        v = 0;  // the padding positions, already checked to be "="
      } else {
        v = base64_value(t[i + k]);
        if (v < 0) return std::nullopt;
      }
      group = (group << 6) | static_cast<std::uint32_t>(v);
    }
    // Bits that padding leaves unused must be zero, so each byte string has one spelling: "TQ=="
    // gives 0x4D0000 and passes, "TR==" gives 0x4D1000 and fails.
    if (pad == 2 && (group & 0xFFFF) != 0) return std::nullopt;
    if (pad == 1 && (group & 0xFF) != 0) return std::nullopt;
    out.push_back(static_cast<char>((group >> 16) & 0xFF));
    if (pad < 2) out.push_back(static_cast<char>((group >> 8) & 0xFF));
    if (pad < 1) out.push_back(static_cast<char>(group & 0xFF));
  }
  return out;
}

Result<std::string> decode_base64_text(std::string_view bytes) {
  auto bad = [] { return fail(code::kInvalidSignature); };
  if (!is_well_formed_utf8(bytes)) return bad();
  std::size_t begin = 0;
  std::size_t end = bytes.size();
  while (begin < end) {
    std::size_t p = begin;
    if (!is_white_space(next_code_point(bytes, p))) break;
    begin = p;
  }
  while (end > begin) {
    // Steps back over continuation bytes to the lead byte, so a multi-byte space such as E3 80 80
    // is removed whole.
    std::size_t start = end - 1;
    while (start > begin && (static_cast<unsigned char>(bytes[start]) & 0xC0) == 0x80) --start;
    std::size_t p = start;
    if (!is_white_space(next_code_point(bytes, p))) break;
    end = start;
  }
  auto decoded = decode_base64_strict(bytes.substr(begin, end - begin));
  if (!decoded || !is_well_formed_utf8(*decoded)) return bad();
  return *decoded;
}

}  // namespace halvane::updater
