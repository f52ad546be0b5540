/*
 * Lower-cases UTF-8 text on Linux, one code point at a time, using the C library's wide-character
 * mapping for anything beyond ASCII.
 */
#include <locale.h>

#include <cwctype>

#include "core/json/utf8.h"
#include "core/text/unicode_case.h"

namespace brannock::text {

namespace {

// The C locale's tables only know ASCII; C.UTF-8 carries the Unicode mappings.
locale_t unicode_locale() {
  // Made once on first use and kept for the life of the process. If the system lacks this locale
  // the result is null, and to_lower then changes ASCII letters only.
  static locale_t locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
  return locale;
}

}  // namespace

std::string to_lower(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  locale_t locale = unicode_locale();
  std::size_t i = 0;
  while (i < text.size()) {
    std::size_t width = utf8::sequence_length(text.substr(i));
    // Bytes that do not form a sequence are copied as they are, one per turn, so the loop still
    // advances.
    if (width == 0) {
      out += text[i++];
      continue;
    }
    std::size_t at = i;
    std::uint32_t cp = utf8::decode(text, i);
    std::uint32_t lower = cp;
    if (cp < 0x80) {
      if (cp >= 'A' && cp <= 'Z') lower = cp - 'A' + 'a';
    } else if (locale != static_cast<locale_t>(nullptr)) {
      lower = static_cast<std::uint32_t>(towlower_l(static_cast<wint_t>(cp), locale));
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
