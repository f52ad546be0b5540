/*
 * Lower-cases one code point by writing it as one or two UTF-16 units, mapping those and decoding
 * the answer.
 */
#include <windows.h>

#include "text/system_case.h"

namespace brannock::text {

// The system's invariant lower-case mapping, over the code point's UTF-16 form.
std::uint32_t system_lower(std::uint32_t cp) {
  wchar_t in[2];
  int units = 1;
  if (cp >= 0x10000) {
    // U+10400 becomes 0xD801 0xDC00; its lower case, 0xD801 0xDC28, decodes below to U+10428.
    in[0] = static_cast<wchar_t>(0xD800 + ((cp - 0x10000) >> 10));
    in[1] = static_cast<wchar_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
    units = 2;
  } else {
    in[0] = static_cast<wchar_t>(cp);
  }
  wchar_t out[4];
  int got = LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_LOWERCASE, in, units, out, 4, nullptr, nullptr, 0);
  if (got == 1 && (out[0] < 0xD800 || out[0] > 0xDFFF)) return out[0];
  if (got == 2 && out[0] >= 0xD800 && out[0] <= 0xDBFF && out[1] >= 0xDC00 && out[1] <= 0xDFFF) {
    return 0x10000 + ((static_cast<std::uint32_t>(out[0]) - 0xD800) << 10) +
           (static_cast<std::uint32_t>(out[1]) - 0xDC00);
  }
  // A failed call, a lone surrogate or a longer mapping keeps the input.
  return cp;
}

}  // namespace brannock::text
