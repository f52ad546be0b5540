/*
 * Lower-cases UTF-8 text on Windows, one code point at a time. ASCII is mapped directly, and the
 * rest goes through the system's mapping in UTF-16 and back.
 */
#include <windows.h>

#include "core/json/utf8.h"
#include "core/text/unicode_case.h"

namespace brannock::text {

namespace {

// The system's invariant lower-case mapping of one code point.
std::uint32_t lower_code_point(std::uint32_t cp) {
  wchar_t in[2];
  int units = 1;
  if (cp >= 0x10000) {
    // Beyond 16 bits a surrogate pair is needed: U+10400 leaves 0x400, which gives 0xD801 and
    // 0xDC00.
    in[0] = static_cast<wchar_t>(0xD800 + ((cp - 0x10000) >> 10));
    in[1] = static_cast<wchar_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
    units = 2;
  } else {
    in[0] = static_cast<wchar_t>(cp);
  }
  wchar_t out[4];
  int got = LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_LOWERCASE, in, units, out, 4, nullptr, nullptr, 0);
  // Just a lone unit or a well-formed pair is accepted. A failed call returns 0 and, like a longer
  // result, keeps the code point unchanged.
  if (got == 1 && (out[0] < 0xD800 || out[0] > 0xDFFF)) return out[0];
  if (got == 2 && out[0] >= 0xD800 && out[0] <= 0xDBFF && out[1] >= 0xDC00 && out[1] <= 0xDFFF) {
    // Joins the pair again: 0xD801 and 0xDC28 give 0x10000 + 0x400 + 0x28, which is U+10428.
    return 0x10000 + ((static_cast<std::uint32_t>(out[0]) - 0xD800) << 10) + (static_cast<std::uint32_t>(out[1]) - 0xDC00);
  }
  return cp;
}

}  // namespace

std::string to_lower(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    std::size_t width = utf8::sequence_length(text.substr(i));
    if (width == 0) {
      // A byte that starts no sequence is kept as it is.
      out += text[i++];
      continue;
    }
    std::size_t at = i;
    std::uint32_t cp = utf8::decode(text, i);
    std::uint32_t lower = cp;
    if (cp < 0x80) {
      if (cp >= 'A' && cp <= 'Z') lower = cp - 'A' + 'a';
    } else {
      lower = lower_code_point(cp);
    }
    if (lower == cp) {
      out.append(text.substr(at, width));
    } else {
      utf8::append(out, lower);
    }
  }
  return out;
}

}  // namespace brannock::text
