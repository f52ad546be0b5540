#include <locale.h>

#include <cwctype>

#include "text/system_case.h"

namespace brannock::text {

namespace {

// The C locale's tables only know ASCII; C.UTF-8 carries the Unicode mappings.
locale_t unicode_locale() {
  static locale_t locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
  return locale;
}

}  // namespace

std::uint32_t system_lower(std::uint32_t cp) {
  locale_t locale = unicode_locale();
  if (locale == static_cast<locale_t>(nullptr)) return cp;
  return static_cast<std::uint32_t>(towlower_l(static_cast<wint_t>(cp), locale));
}

}  // namespace brannock::text
